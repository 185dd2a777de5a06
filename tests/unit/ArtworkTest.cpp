/*
 * Checks the pictures the artwork tool staged into the build's resources against the faceplate
 * layout: which files exist, their sizes, that a second run writes the same bytes, and what they
 * show (knob pointers move, the mouth opens, LEDs glow on transparency, knob names are tall and
 * bright). The expected paths come from the layout's name tables, strips are cut into frames by
 * column, and the checks count pixels by exact colour, alpha or perceived brightness. The fixture
 * reads everything from the staged folder.
 */
#include <GUI/FaceplateLayout.h>
#include <gtest/gtest.h>

namespace
{
namespace fl = FaceplateLayout;

juce::File makeTempFolder (const juce::String& name)
{
    // The random 64-bit suffix keeps separate runs from writing into the same folder.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("parlotron-artwork-" + name + "-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    folder.createDirectory();
    return folder;
}

bool runArtworkTool (const juce::StringArray& args, juce::String& output)
{
    juce::StringArray command { PARLOTRON_ARTWORK_TOOL };
    command.addArray (args);
    juce::ChildProcess process;
    // A tool that fails to launch counts as failing, the same as a non-zero exit; stdout and
    // stderr both go into the output for the failure message.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    output = process.readAllProcessOutput();
    // Waits up to 120 s for the tool to finish before reading its exit code.
    process.waitForProcessToFinish (120000);
    return process.getExitCode() == 0;
}

juce::StringArray expectedFiles()
{
    // One base and one shadows picture, each knob's strips numbered from q1 up to
    // stripsPerAnimation, the mouth's strips in its own folder, and one picture per LED.
    juce::StringArray files { fl::baseFile, fl::shadowsFile };
    for (const auto* knob : fl::knobNames)
        for (int q = 1; q <= fl::stripsPerAnimation; ++q)
            files.add (juce::String (fl::knobStripFolder) + "/" + knob + "_q" + juce::String (q) + ".png");
    for (int q = 1; q <= fl::stripsPerAnimation; ++q)
        files.add (juce::String (fl::mouthStripFolder) + "/" + fl::mouthName + "_q" + juce::String (q) + ".png");
    for (const auto* led : fl::ledNames)
        files.add (juce::String (fl::ledFolder) + "/" + led + ".png");
    return files;
}

juce::Image frameOf (const juce::Image& strip, int column)
{
    // Frames sit side by side at equal widths: a hypothetical strip of 10 frames 1000 px wide
    // gives 100 px frames, and column 3 starts at x 300.
    const int fw = strip.getWidth() / fl::framesPerStrip;
    return strip.getClippedImage ({ column * fw, 0, fw, strip.getHeight() });
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    // Walks a's size and reads b at the same positions, so callers pass two frames of equal size.
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}

// Opaque and nearly black: the inside of the mouth.
int darkPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() == 255 && c.getPerceivedBrightness() < 0.08f)
                ++count;
    return count;
}

// The pictures the build staged are the tool's first run; one test runs it again to compare bytes.
class ArtworkTool : public testing::Test
{
protected:
    // Paths are relative to the staged folder; a missing or unreadable file loads as an invalid
    // image, which the size test reports.
    static juce::Image load (const juce::String& relativePath) { return juce::ImageFileFormat::loadFrom (staged().getChildFile (relativePath)); }

    static juce::File staged() { return juce::File (PARLOTRON_STAGED_RESOURCES); }

    static juce::String stripPath (const char* folder, const char* name, int q)
    {
        return juce::String (folder) + "/" + name + "_q" + juce::String (q) + ".png";
    }
};
} // namespace

TEST_F (ArtworkTool, WritesAllNinetyThreePicturesAndNothingElse)
{
    const auto expected = expectedFiles();
    // An assertion, so a wrong list stops the test before 93 file checks run against it.
    ASSERT_EQ (expected.size(), 93);
    for (const auto& path : expected)
        EXPECT_TRUE (staged().getChildFile (path).existsAsFile()) << path;
    // The recursive count of every PNG catches stray files the list does not name.
    EXPECT_EQ (staged().findChildFiles (juce::File::findFiles, true, "*.png").size(), 93);
}

TEST_F (ArtworkTool, PicturesHaveTheirLayoutSizes)
{
    auto expectSize = [] (const juce::Image& image, int w, int h, const juce::String& what)
    {
        ASSERT_TRUE (image.isValid()) << what;
        EXPECT_EQ (image.getWidth(), w) << what;
        EXPECT_EQ (image.getHeight(), h) << what;
    };
    expectSize (load (fl::baseFile), 1920, 1080, fl::baseFile);
    expectSize (load (fl::shadowsFile), 1920, 1080, fl::shadowsFile);
    // Each strip is framesPerStrip copies of the knob's source rectangle laid out in a row, so a
    // frame matches that rectangle's width and height.
    for (size_t k = 0; k < fl::knobNames.size(); ++k)
        for (int q = 1; q <= fl::stripsPerAnimation; ++q)
            expectSize (load (stripPath (fl::knobStripFolder, fl::knobNames[k], q)), fl::framesPerStrip * (int) fl::knobSrc[k].getWidth(),
                        (int) fl::knobSrc[k].getHeight(), fl::knobNames[k]);
    for (int q = 1; q <= fl::stripsPerAnimation; ++q)
        expectSize (load (stripPath (fl::mouthStripFolder, fl::mouthName, q)), fl::framesPerStrip * (int) fl::mouthSrc.getWidth(),
                    (int) fl::mouthSrc.getHeight(), fl::mouthName);
    for (size_t i = 0; i < fl::ledNames.size(); ++i)
        expectSize (load (juce::String (fl::ledFolder) + "/" + fl::ledNames[i] + ".png"), (int) fl::ledSrc[i].getWidth(), (int) fl::ledSrc[i].getHeight(),
                    fl::ledNames[i]);
}

TEST_F (ArtworkTool, TwoRunsWriteIdenticalBytes)
{
    const auto again = makeTempFolder ("again");
    const auto preview = again.getChildFile ("preview.png");
    const auto output = again.getChildFile ("pictures");
    juce::String log;
    // Writes to a fresh temp folder with a preview image; the tool's log is shown if it fails.
    ASSERT_TRUE (runArtworkTool ({ output.getFullPathName(), "--preview", preview.getFullPathName() }, log)) << log;

    EXPECT_EQ (output.findChildFiles (juce::File::findFiles, true).size(), 93);
    for (const auto& path : expectedFiles())
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (staged().getChildFile (path).loadFileAsData (a)) << path;
        ASSERT_TRUE (output.getChildFile (path).loadFileAsData (b)) << path;
        // Equal bytes on both runs show the tool writes the same output every time.
        EXPECT_TRUE (a == b) << path;
    }
    const auto previewImage = juce::ImageFileFormat::loadFrom (preview);
    EXPECT_EQ (previewImage.getBounds(), juce::Rectangle<int> (0, 0, 1920, 1080));
    again.deleteRecursively();
}

TEST_F (ArtworkTool, EveryKnobPointsElsewhereAtItsMaximum)
{
    for (const auto* knob : fl::knobNames)
    {
        const auto minimum = frameOf (load (stripPath (fl::knobStripFolder, knob, 1)), 0);
        // The first frame of strip 1 and the last frame of strip 4 are the two ends of the knob's
        // travel.
        const auto maximum = frameOf (load (stripPath (fl::knobStripFolder, knob, 4)), fl::framesPerStrip - 1);
        // The pointer alone covers well over 20 pixels at either end of the travel.
        EXPECT_GT (differingPixels (minimum, maximum), 40) << knob;
        // Corners stay transparent so the faceplate shows around the round knob.
        EXPECT_EQ (minimum.getPixelAt (0, 0).getAlpha(), 0) << knob;
    }
}

TEST_F (ArtworkTool, MouthOpensFromFirstToLastFrame)
{
    const auto closed = frameOf (load (stripPath (fl::mouthStripFolder, fl::mouthName, 1)), 0);
    const auto halfOpen = frameOf (load (stripPath (fl::mouthStripFolder, fl::mouthName, 3)), 0);
    const auto open = frameOf (load (stripPath (fl::mouthStripFolder, fl::mouthName, 4)), fl::framesPerStrip - 1);
    // The central half of the frame each way: a 200 x 100 frame gives a 100 x 50 box starting at
    // (50, 25).
    const auto lips = closed.getBounds().reduced (closed.getWidth() / 4, closed.getHeight() / 4);

    const int darkClosed = darkPixels (closed, lips), darkHalf = darkPixels (halfOpen, lips), darkOpen = darkPixels (open, lips);
    // With that 100 x 50 box, more than 1250 pixels must change between closed and open, and the
    // open mouth needs over 500 more dark pixels than the closed one.
    EXPECT_GT (differingPixels (closed, open), lips.getWidth() * lips.getHeight() / 4);
    EXPECT_LT (darkClosed, darkHalf);
    EXPECT_LT (darkHalf, darkOpen);
    EXPECT_GT (darkOpen - darkClosed, lips.getWidth() * lips.getHeight() / 10);
}

TEST_F (ArtworkTool, LedOverlaysAreLitGlowsOnTransparency)
{
    for (const auto* led : fl::ledNames)
    {
        const auto image = load (juce::String (fl::ledFolder) + "/" + led + ".png");
        int clear = 0, lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // A pixel counts as clear only at alpha 0, and as lit above alpha 200 and
                // brightness 0.6; over a quarter must be clear and more than 20 lit.
                clear += c.getAlpha() == 0 ? 1 : 0;
                lit += (c.getAlpha() > 200 && c.getPerceivedBrightness() > 0.6f) ? 1 : 0;
            }
        EXPECT_GT (clear, image.getWidth() * image.getHeight() / 4) << led;
        EXPECT_GT (lit, 20) << led;
    }
}

TEST_F (ArtworkTool, KnobNamesAreLargeAndBrightEnoughToReadAtTheSmallestUsualSize)
{
    // In a 1152 x 648 window (0.6 of the faceplate) capitals of 9 px: 15 px on the faceplate, where every
    // name's first letter is a capital. The print is light on a dark plate.
    const auto base = load (fl::baseFile);
    ASSERT_TRUE (base.isValid());
    // Names under both the knob table and the synth knob table are checked.
    std::vector<juce::Rectangle<float>> knobs (fl::knobSrc.begin(), fl::knobSrc.end());
    knobs.insert (knobs.end(), fl::synthKnobSrc.begin(), fl::synthKnobSrc.end());

    for (const auto& knob : knobs)
    {
        const auto box = fl::knobNameFor (knob).toNearestInt();
        // top and bottom start reversed, so a box with no bright pixel has a negative height and
        // fails: a box from y 500 to 520 gives 499 - 520 + 1 = -20.
        int top = box.getBottom(), bottom = box.getY() - 1;
        float brightest = 0.0f, darkest = 1.0f;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                const auto brightness = base.getPixelAt (x, y).getPerceivedBrightness();
                brightest = juce::jmax (brightest, brightness);
                darkest = juce::jmin (darkest, brightness);
                if (brightness > 0.6f)
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
            }
        EXPECT_GE (bottom - top + 1, 15) << "the name under " << knob.toString();
        // The brightest and darkest readings over the whole box show light print on a dark plate.
        EXPECT_GT (brightest, 0.8f) << knob.toString();
        EXPECT_LT (darkest, 0.25f) << knob.toString();
    }
}
