/*
 * Checks the editor's lifetime against a picture cache shared by all instances. The tests confirm
 * that a processor with no editor decodes nothing, that repeated opens decode once and release
 * their image shares on close, and that two processors share one decode. They also check that a
 * missing base or shadow file degrades the faceplate, with each open retrying until the file
 * returns. Resident memory comes from /proc/self/statm. Artwork is copied into a temporary folder
 * minus chosen files, and the cache is pointed at that folder.
 */
#include "EditorTestSupport.h"

#include <unistd.h>

namespace
{
namespace fl = FaceplateLayout;
using namespace EditorTest;

// The second statm field is resident pages; multiplied by the page size, it gives bytes. It is
// read on Linux only.
std::int64_t residentBytes()
{
    juce::StringArray fields;
    fields.addTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", {});
    return fields[1].getLargeIntValue() * (std::int64_t) sysconf (_SC_PAGESIZE);
}

// The built artwork copied into a temporary folder, without the files named.
void copyArtwork (const juce::File& destination, const juce::StringArray& leaveOut)
{
    const auto source = builtArtwork();
    // The base and shadow files can be left out, while the three strip and LED folders are always
    // copied.
    for (const auto* name : { fl::baseFile, fl::shadowsFile })
    {
        if (! leaveOut.contains (name))
        {
            ASSERT_TRUE (source.getChildFile (name).copyFileTo (destination.getChildFile (name))) << name;
        }
    }
    for (const auto* folder : { fl::knobStripFolder, fl::mouthStripFolder, fl::ledFolder })
        ASSERT_TRUE (source.getChildFile (folder).copyDirectoryTo (destination.getChildFile (folder))) << folder;
}

bool inAnyKnob (QZParlotronAudioProcessorEditor& editor, juce::Point<int> p)
{
    // Only drawn knobs are checked, from numEffectKnobs upward; painted ones are invisible and
    // show nothing without the base picture.
    for (int k = fl::numEffectKnobs; k < QZParlotronAudioProcessorEditor::numKnobs; ++k)
        if (editor.getKnob (k).getBounds().contains (p))
            return true;
    return false;
}

using EditorLifecycle = EditorFixture;
} // namespace

TEST_F (EditorLifecycle, AProcessorWithoutAnEditorDecodesNoPictures)
{
    QZParlotronAudioProcessor another;
    another.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    another.processBlock (buffer, midi);
    EXPECT_EQ (cache->getLoadCount(), 0);
}

TEST_F (EditorLifecycle, OpensAndClosesAHundredTimesOnOneProcessorDecodingOnce)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    // The first editor triggers the single decode.
    ASSERT_EQ (cache->getLoadCount(), 1);

    // Shares of the pictures: the cache's, and this test's own copies below.
    const auto composite = cache->getImages().composite;
    const auto strip = cache->getImages().knobStrips[0][0];
    ASSERT_TRUE (composite.isValid());
    ASSERT_TRUE (strip.isValid());
    EXPECT_EQ (editor->getRenderer().composite.getPixelData(), composite.getPixelData()); // shared, not copied
    editor = nullptr;
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    // Taken after the first editor closes, so the baseline counts the cache's share and this
    // test's two copies.
    const int compositeShares = composite.getReferenceCount(), stripShares = strip.getReferenceCount();

    const auto residentAfterFirst = residentBytes();
    for (int i = 0; i < 100; ++i)
    {
        // Alternating sizes make each open resize, and every tenth pass also paints.
        editor = openEditor (i % 2 == 0 ? 1152 : 1920, i % 2 == 0 ? 648 : 1080);
        ASSERT_NE (editor, nullptr);
        editor->updateFaceplateFrames ((float) -i * 0.5f, (float) -i * 0.3f);
        if (i % 10 == 0)
            snapshot (*editor);
        EXPECT_EQ (editor->getRenderer().composite.getPixelData(), composite.getPixelData());
        editor = nullptr;
        ASSERT_EQ (processor.getActiveEditor(), nullptr);
    }
    // Measured from after the first decode, so only what the hundred editors add is counted.
    const auto growth = residentBytes() - residentAfterFirst;

    EXPECT_EQ (cache->getLoadCount(), 1);
    // Equal counts mean every closed editor released its shares.
    EXPECT_EQ (composite.getReferenceCount(), compositeShares); // no closed editor still holds a share
    EXPECT_EQ (strip.getReferenceCount(), stripShares);
    // One decode of the pictures is about 84 MB; a hundred editors must not add up to a fraction of it.
    EXPECT_LT (growth, 16 * 1024 * 1024) << growth / 1024 << " kB";
}

TEST_F (EditorLifecycle, TwoInstancesShareOneDecodeOfThePictures)
{
    auto editor = openEditor();
    QZParlotronAudioProcessor second;
    std::unique_ptr<juce::AudioProcessorEditor> other (second.createEditorIfNeeded());
    auto* secondEditor = dynamic_cast<QZParlotronAudioProcessorEditor*> (other.get());
    ASSERT_NE (secondEditor, nullptr);
    EXPECT_EQ (cache->getLoadCount(), 1);
    EXPECT_EQ (secondEditor->getRenderer().composite.getPixelData(), editor->getRenderer().composite.getPixelData());
    EXPECT_EQ (secondEditor->getRenderer().mouthStrips[3].getPixelData(), editor->getRenderer().mouthStrips[3].getPixelData());
}

TEST_F (EditorLifecycle, WithoutTheBasePictureOnlyBlackAndTheDrawnControlsShowAndEachOpenTriesAgain)
{
    TempFolder artwork;
    copyArtwork (artwork.folder, { fl::baseFile });
    useArtwork (artwork.folder);

    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    // With the base missing, the composite stays null.
    EXPECT_TRUE (editor->getRenderer().composite.isNull());
    editor->updateFaceplateFrames (0.0f, 0.0f);

    const auto image = snapshot (*editor);
    // Pixels inside drawn knobs must show some colour; every other pixel outside the live-mode
    // button must be black.
    int strayPixels = 0, ringPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const bool black = isBlack (image.getPixelAt (x, y));
            if (editor->getLiveModeButton().getBounds().contains (x, y))
                continue; // drawn, like the ring knobs
            if (inAnyKnob (*editor, { x, y }))
                ringPixels += black ? 0 : 1;
            else
                strayPixels += black ? 0 : 1;
        }
    EXPECT_EQ (strayPixels, 0);
    EXPECT_GT (ringPixels, 10 * 40);
    EXPECT_EQ (cache->getLoadCount(), 1);

    editor = nullptr;
    editor = openEditor();
    // A failed decode is not kept, so the next open loads again.
    EXPECT_EQ (cache->getLoadCount(), 2);

    // Once the picture is back, the next editor finds it and later ones decode nothing more.
    ASSERT_TRUE (builtArtwork().getChildFile (fl::baseFile).copyFileTo (artwork.folder.getChildFile (fl::baseFile)));
    editor = nullptr;
    editor = openEditor();
    EXPECT_TRUE (editor->getRenderer().composite.isValid());
    editor = nullptr;
    editor = openEditor();
    // After the base returns, the third load succeeds and the following open reuses it, so the
    // count stays at 3.
    EXPECT_EQ (cache->getLoadCount(), 3);
}

TEST_F (EditorLifecycle, WithoutTheShadowLayerTheFaceplateShowsWithoutShadows)
{
    auto editor = openEditor();
    const auto withShadows = snapshot (*editor);
    editor = nullptr;

    TempFolder artwork;
    copyArtwork (artwork.folder, { fl::shadowsFile });
    useArtwork (artwork.folder);
    editor = openEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (editor->getRenderer().composite.isValid());
    EXPECT_TRUE (editor->getRenderer().shadows.isNull());
    const auto withoutShadows = snapshot (*editor);

    const auto area = editor->getLocalBounds();
    // More than 1% of pixels change without shadows, yet fewer than 1% turn black, so the
    // faceplate itself still shows.
    EXPECT_GT (differingPixels (withShadows, withoutShadows, area, 4), area.getWidth() * area.getHeight() / 100);
    EXPECT_LT (pixelsWhere (withoutShadows, area, isBlack), area.getWidth() * area.getHeight() / 100);
}
