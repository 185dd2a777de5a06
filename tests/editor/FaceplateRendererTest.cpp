/*
 * Checks the faceplate renderer against pictures made in the test itself, so every expected colour
 * is known: strips whose frames each carry a colour of their own, solid images written as PNGs
 * into a temporary folder, and renderer fields filled by hand. Frame selection is tested as plain
 * arithmetic, drawQ by painting single frames into small canvases, load by reading a folder named
 * by the layout and then removing or spoiling files, and paint by rendering the whole 1152 x 648
 * area at several LED strengths.
 */
#include "EditorTestSupport.h"

namespace
{
namespace fl = FaceplateLayout;
using EditorTest::TempFolder;
using FR = FaceplateRenderer;

// Each fake animation frame is 10 x 6 pixels; the drawQ test draws it at twice that size.
constexpr int frameWidth = 10, frameHeight = 6;

// Every frame of the animation in a colour of its own: red tells the strip, green the column.
juce::Colour frameColour (int strip, int column)
{
    // Red steps by 50 per strip and green by 8 per column, so with four strips of 32 columns the
    // extremes are red 190 and green 248: every frame differs, fits in a byte and is opaque.
    return juce::Colour ((juce::uint8) (40 + strip * 50), (juce::uint8) (column * 8), (juce::uint8) 200);
}

// Each strip is a row of solid frames laid left to right, so column c covers x from c * frameWidth
// to (c + 1) * frameWidth.
FR::Strips makeStrips()
{
    FR::Strips strips;
    for (int q = 0; q < fl::stripsPerAnimation; ++q)
    {
        juce::Image strip (juce::Image::ARGB, frameWidth * fl::framesPerStrip, frameHeight, true);
        juce::Graphics g (strip);
        for (int c = 0; c < fl::framesPerStrip; ++c)
        {
            g.setColour (frameColour (q, c));
            g.fillRect (c * frameWidth, 0, frameWidth, frameHeight);
        }
        strips[(size_t) q] = strip;
    }
    return strips;
}

juce::Image solid (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// The old file is deleted first because a JUCE FileOutputStream on an existing file writes at its
// end; a failed assertion returns only from this helper, and the test goes on.
void writePng (const juce::File& file, const juce::Image& image)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}

// Exact colours, alpha included, for every pixel; images of different sizes never match.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (FaceplateRenderer, FrameSelectsStripAndColumn)
{
    struct Case
    {
        int frame, strip, column;
    };
    // The cases assume 32 frames per strip and four strips; frames past 127 keep the last strip
    // while the column still follows the frame, so 200 gives strip 3 (200 / 32 = 6, held at 3) and
    // column 8 (200 - 6 * 32).
    const Case cases[] { { 0, 0, 0 }, { 31, 0, 31 }, { 32, 1, 0 }, { 64, 2, 0 }, { 127, 3, 31 }, { 200, 3, 8 } };
    for (const auto& c : cases)
    {
        const auto selected = FR::stripFrameFor (c.frame);
        EXPECT_EQ (selected.strip, c.strip) << c.frame;
        EXPECT_EQ (selected.column, c.column) << c.frame;
    }
}

TEST (FaceplateRenderer, DrawQFillsTheRoundedDestinationWithExactlyThatFrame)
{
    const auto strips = makeStrips();
    struct Case
    {
        int frame, strip, column;
    };
    const Case cases[] { { 0, 0, 0 }, { 31, 0, 31 }, { 32, 1, 0 }, { 127, 3, 31 }, { 200, 3, 8 } };

    // Twice the frame size, at half-pixel offsets: the clip is (6, 6, 20, 12) after rounding to even.
    const juce::Rectangle<float> dest (5.5f, 5.5f, 20.0f, 12.0f);
    for (const auto& c : cases)
    {
        juce::Image canvas (juce::Image::ARGB, 40, 30, true);
        {
            juce::Graphics g (canvas);
            FR::drawQ (g, strips, c.frame, dest);
        }
        // Neighbouring columns have other greens, so a source rectangle off by a frame, or scaling
        // that blends columns, changes this centre pixel; the two corner checks show the frame
        // reaches both rounded edges.
        EXPECT_EQ (canvas.getPixelAt (16, 12), frameColour (c.strip, c.column)) << "frame " << c.frame;
        EXPECT_EQ (canvas.getPixelAt (6, 6).getAlpha(), 255) << "frame " << c.frame;
        EXPECT_EQ (canvas.getPixelAt (24, 16).getAlpha(), 255) << "frame " << c.frame;
        // One pixel past each edge of the rounded clip stays clear, so the half-pixel destination
        // is neither spilled over nor drawn unrounded.
        for (const auto outside : { juce::Point<int> (5, 10), juce::Point<int> (26, 10), juce::Point<int> (16, 5), juce::Point<int> (16, 18) })
            EXPECT_EQ (canvas.getPixelAt (outside.x, outside.y).getAlpha(), 0) << "frame " << c.frame << " at " << outside.toString();
    }
}

TEST (FaceplateRenderer, DrawQWithoutItsStripDrawsNothing)
{
    auto strips = makeStrips();
    // An empty image in slot 2, which frame 70 (70 / 32 = 2) must skip rather than draw.
    strips[2] = {};
    juce::Image canvas (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (canvas);
        FR::drawQ (g, strips, 70, { 5.0f, 5.0f, 20.0f, 12.0f }); // strip 2
        FR::drawQ (g, strips, 10, {});                           // an empty destination
    }
    EXPECT_TRUE (samePixels (canvas, juce::Image (juce::Image::ARGB, 40, 30, true)));
}

TEST (FaceplateRenderer, LoadsEveryPictureFromItsFileAndComposesShadowsOverBase)
{
    TempFolder artwork;
    const auto& folder = artwork.folder;
    writePng (folder.getChildFile (fl::baseFile), solid (64, 36, juce::Colour (200, 0, 0)));
    // Shadows: the left half half-transparent black, the right half clear.
    auto shadows = solid (64, 36, juce::Colours::transparentBlack);
    // Alpha 128 over red 200 leaves about 200 * (1 - 128 / 255) = 100, the value checked for the
    // left half below, while the composite stays opaque.
    shadows.clear ({ 0, 0, 32, 36 }, juce::Colours::black.withAlpha ((juce::uint8) 128));
    writePng (folder.getChildFile (fl::shadowsFile), shadows);
    // One strip of one knob, the mouth's last strip, one LED: each must land in its own slot.
    writePng (folder.getChildFile (fl::knobStripFolder).getChildFile ("Knob_EQ_Gain_q3.png"), solid (64, 2, juce::Colours::white));
    writePng (folder.getChildFile (fl::mouthStripFolder).getChildFile ("Mouth_q4.png"), solid (96, 3, juce::Colours::white));
    writePng (folder.getChildFile (fl::ledFolder).getChildFile ("LED_COMP.png"), solid (5, 4, juce::Colours::white));

    FaceplateRenderer renderer;
    renderer.load (folder);

    ASSERT_TRUE (renderer.base.isValid());
    ASSERT_TRUE (renderer.composite.isValid());
    EXPECT_EQ (renderer.composite.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (renderer.composite.getBounds(), renderer.base.getBounds());
    const auto shaded = renderer.composite.getPixelAt (10, 10), clear = renderer.composite.getPixelAt (50, 10);
    EXPECT_EQ (clear, juce::Colour (200, 0, 0));
    EXPECT_NEAR (shaded.getRed(), 100, 2);
    EXPECT_EQ (shaded.getAlpha(), 255);

    // Only the written files may yield valid images; every other slot must stay null rather than
    // take a neighbour's picture.
    for (size_t k = 0; k < renderer.knobStrips.size(); ++k)
        for (size_t q = 0; q < 4; ++q)
            EXPECT_EQ (renderer.knobStrips[k][q].isValid(), k == 1 && q == 2) << k << " " << q;
    EXPECT_EQ (renderer.knobStrips[1][2].getWidth(), 64);
    for (size_t q = 0; q < 4; ++q)
        EXPECT_EQ (renderer.mouthStrips[q].isValid(), q == 3) << q;
    for (size_t i = 0; i < renderer.leds.size(); ++i)
        EXPECT_EQ (renderer.leds[i].isValid(), i == 5) << i;

    // Without the shadow layer the composite is the base alone.
    folder.getChildFile (fl::shadowsFile).deleteFile();
    // Loading again into the same renderer must drop the shadow layer read by the first load.
    renderer.load (folder);
    ASSERT_TRUE (renderer.composite.isValid());
    EXPECT_TRUE (renderer.shadows.isNull());
    EXPECT_EQ (renderer.composite.getPixelAt (10, 10), juce::Colour (200, 0, 0));

    // Without the base there is no composite at all; the rest still loads.
    folder.getChildFile (fl::baseFile).deleteFile();
    renderer.load (folder);
    EXPECT_TRUE (renderer.base.isNull());
    EXPECT_TRUE (renderer.composite.isNull());
    // A missing base still lets the LED from the same folder load.
    EXPECT_TRUE (renderer.leds[5].isValid());

    // An unreadable file is a missing one.
    folder.getChildFile (fl::baseFile).replaceWithText ("not a picture");
    renderer.load (folder);
    EXPECT_TRUE (renderer.base.isNull());
    EXPECT_TRUE (renderer.composite.isNull());
}

TEST (FaceplateRenderer, PaintsCompositeLedsKnobsAndMouthInThatOrder)
{
    FaceplateRenderer renderer;
    // The pixel size of the pictures is free: everything is scaled to its rectangle.
    renderer.base = solid (192, 108, juce::Colour (30, 30, 30));
    renderer.composite = renderer.base;
    for (auto& led : renderer.leds)
        led = solid (8, 8, juce::Colours::white);
    for (auto& knob : renderer.knobStrips)
        knob = makeStrips();
    renderer.mouthStrips = makeStrips();
    renderer.layOut (1152, 648);
    // Frame 33 of knob 4 is strip 1, column 1 (33 - 32), and mouth frame 127 is the last column of
    // the last strip; both are checked at their centres below.
    renderer.knobFrames[4] = 33;
    renderer.mouthFrame = 127;

    const auto paint = [&renderer] (float ledAlpha)
    {
        renderer.ledAlpha = ledAlpha;
        juce::Image canvas (juce::Image::RGB, 1152, 648, true);
        juce::Graphics g (canvas);
        g.fillAll (juce::Colours::black);
        renderer.paint (g);
        return canvas;
    };

    // Four renders of the one renderer that differ only in ledAlpha.
    const auto dark = paint (0.0f), threshold = paint (FR::ledAlphaThreshold), half = paint (0.5f), lit = paint (1.0f);

    // A point of LED_2 (which spans most of the upper faceplate) away from every knob and the mouth.
    const auto ledPoint = FR::roundToEven (renderer.ledBounds[1]).getTopLeft() + juce::Point<int> (20, 20);
    EXPECT_EQ (dark.getPixelAt (ledPoint.x, ledPoint.y), juce::Colour (30, 30, 30));
    EXPECT_TRUE (samePixels (dark, threshold)); // exactly 0.001 draws no LED
    // Half-alpha white over grey 30 gives (30 + 255) / 2 = 142, with 2 allowed for rounding.
    EXPECT_NEAR (half.getPixelAt (ledPoint.x, ledPoint.y).getRed(), (30 + 255) / 2, 2);
    EXPECT_EQ (lit.getPixelAt (ledPoint.x, ledPoint.y), juce::Colours::white);

    // Knobs and mouth lie over the LEDs.
    const auto knobCentre = renderer.knobBounds[4].getCentre().toInt();
    EXPECT_EQ (lit.getPixelAt (knobCentre.x, knobCentre.y), frameColour (1, 1));
    const auto mouthCentre = renderer.mouthBounds.getCentre().toInt();
    EXPECT_EQ (lit.getPixelAt (mouthCentre.x, mouthCentre.y), frameColour (3, 31));

    // Without a composite nothing at all is painted.
    renderer.composite = {};
    juce::Image canvas (juce::Image::RGB, 1152, 648, true);
    {
        juce::Graphics g (canvas);
        g.fillAll (juce::Colours::black);
        renderer.ledAlpha = 1.0f;
        renderer.paint (g);
    }
    // Even with ledAlpha at 1, a missing composite must leave every pixel of the black canvas
    // black.
    EXPECT_EQ (EditorTest::pixelsWhere (canvas, canvas.getBounds(), [] (juce::Colour c)
                                        { return ! EditorTest::isBlack (c); }),
               0);
}
