#include "EditorTestSupport.h"

#include <thread>

namespace
{
namespace fl = FaceplateLayout;
using namespace EditorTest;
using FR = FaceplateRenderer;

// An editor at the design size whose repaint requests are recorded.
class EditorAnimation : public EditorFixture
{
protected:
    void SetUp() override
    {
        editor = openEditor();
        ASSERT_NE (editor, nullptr);
        recorder = new RepaintRecorder();
        editor->setCachedComponentImage (recorder); // owned by the editor from here
    }

    void TearDown() override { editor = nullptr; }

    // What the timer asks to repaint, each area once.
    std::vector<juce::Rectangle<int>> repaintsOf (float talkboxDb, float outputDb)
    {
        recorder->clear();
        editor->updateFaceplateFrames (talkboxDb, outputDb);
        EXPECT_FALSE (recorder->wholeComponent);
        return recorder->areas;
    }

    juce::Rectangle<int> areaOf (juce::Rectangle<float> r) const { return FR::roundToEven (r).getIntersection (editor->getLocalBounds()); }

    const FaceplateRenderer& renderer() const { return editor->getRenderer(); }

    std::unique_ptr<QZParlotronAudioProcessorEditor> editor;
    RepaintRecorder* recorder = nullptr;
};

using Areas = std::vector<juce::Rectangle<int>>;
} // namespace

TEST_F (EditorAnimation, MouthOpensWithTheTalkboxLevelAndRepaintsOnlyItself)
{
    const auto quietLeds = -60.0f;
    editor->updateFaceplateFrames (-60.0f, quietLeds); // settles the LEDs

    struct Case
    {
        float talkboxDb;
        int frame;
        bool repaints;
    };
    const Case cases[] {
        { -60.0f, 0, false },
        { -90.0f, 0, false },
        { -30.0f, 64, true }, // 63.5 rounds to even
        { -29.9f, 64, false },
        { 0.0f, 127, true },
        { 6.0f, 127, false },
        { -60.0f, 0, true },
    };
    for (const auto& c : cases)
    {
        const auto areas = repaintsOf (c.talkboxDb, quietLeds);
        EXPECT_EQ (renderer().mouthFrame, c.frame) << c.talkboxDb;
        EXPECT_EQ (areas, c.repaints ? Areas { areaOf (renderer().mouthBounds) } : Areas {}) << c.talkboxDb;
    }
}

TEST_F (EditorAnimation, LedsLightInSixtyFiveStepsAndRepaintOnlyOnANewStep)
{
    struct Case
    {
        float outputDb;
        float alpha;
        bool repaints;
    };
    const Case cases[] {
        { -60.0f, 0.0f, true }, // the first tick always draws
        { -30.0f, 0.0f, false },
        { -15.0f, 0.5f, true },
        { -14.8f, 0.5f, false }, // 64 x 15.2 / 30 = 32.43 is still step 32
        { 0.0f, 1.0f, true },
        { 3.0f, 1.0f, false },
        { -31.0f, 0.0f, true },
    };
    for (const auto& c : cases)
    {
        const auto areas = repaintsOf (-60.0f, c.outputDb);
        EXPECT_FLOAT_EQ (renderer().ledAlpha, c.alpha) << c.outputDb;
        EXPECT_EQ (areas, c.repaints ? Areas { areaOf (renderer().ledUnionBounds) } : Areas {}) << c.outputDb;
    }
}

TEST_F (EditorAnimation, HostAutomationMovesThePaintedKnobOnTheNextTick)
{
    setParameter (eqMixID, 0.0f);
    editor->timerCallback();
    ASSERT_EQ (renderer().knobFrames[0], 0);
    const auto before = snapshot (*editor);

    // Automation from the audio thread: the slider hears of it only through the message queue,
    // which does not run here, so only the timer can move the picture.
    std::thread automation ([this]
                            { setParameter (eqMixID, 1.0f); });
    automation.join();
    EXPECT_EQ (renderer().knobFrames[0], 0);

    recorder->clear();
    editor->timerCallback();
    EXPECT_EQ (renderer().knobFrames[0], 127);
    EXPECT_EQ (recorder->areas, Areas { areaOf (renderer().knobBounds[0]) });

    const auto after = snapshot (*editor);
    const auto knob = areaOf (renderer().knobBounds[0]);
    EXPECT_GT (differingPixels (before, after, knob), knob.getWidth() * knob.getHeight() / 20);
    // Nothing else on the faceplate moved.
    EXPECT_EQ (differingPixels (before, after, editor->getLocalBounds()), differingPixels (before, after, knob));

    // Half way: frame 64 (63.5 rounds to even).
    std::thread ([this]
                 { setParameter (eqMixID, 0.5f); })
        .join();
    editor->timerCallback();
    EXPECT_EQ (renderer().knobFrames[0], 64);
}

TEST_F (EditorAnimation, DraggingAnInvisibleKnobMovesItsPictureAtOnce)
{
    editor->timerCallback();
    for (int k = 0; k < fl::numEffectKnobs; ++k)
    {
        auto& knob = editor->getKnob (k);
        knob.setValue (knob.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
        for (const auto proportion : { 1.0, 0.0 })
        {
            recorder->clear();
            knob.setValue (knob.proportionOfLengthToValue (proportion), juce::sendNotificationSync);
            EXPECT_EQ (renderer().knobFrames[(size_t) k], proportion == 0.0 ? 0 : 127) << k;
            const auto expected = areaOf (renderer().knobBounds[(size_t) k]);
            EXPECT_NE (std::find (recorder->areas.begin(), recorder->areas.end(), expected), recorder->areas.end()) << k;
        }
    }

    // A drawn knob leaves the painted frames alone.
    const auto frames = renderer().knobFrames;
    recorder->clear();
    editor->getKnob (21).setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (renderer().knobFrames, frames);
    ASSERT_FALSE (recorder->areas.empty());
    for (const auto& area : recorder->areas)
        EXPECT_EQ (area, editor->getKnob (21).getBounds()); // the knob repaints itself
}

TEST_F (EditorAnimation, PaintedKnobsShowTheirValuesBeforeTheFirstTick)
{
    // eqGain and friends sit at a raw 0 in the middle of their range: attaching does not move their sliders.
    for (int k = 0; k < fl::numEffectKnobs; ++k)
    {
        const auto* parameter = processor.getParameterTree().getParameter (QZParlotronAudioProcessorEditor::knobIds()[(size_t) k]);
        EXPECT_EQ (renderer().knobFrames[(size_t) k], FR::roundToEven (127.0f * parameter->getValue())) << k;
    }
}

TEST_F (EditorAnimation, NothingChangedMeansNoRepaint)
{
    editor->timerCallback();
    recorder->clear();
    for (int i = 0; i < 5; ++i)
        editor->timerCallback();
    EXPECT_TRUE (recorder->areas.empty());
}

TEST_F (EditorAnimation, SnapshotsShowKnobFramesMouthAndDrawnKnobs)
{
    // Painted knob 0 at its minimum and maximum.
    setParameter (eqMixID, 0.0f);
    editor->timerCallback();
    const auto knobMin = snapshot (*editor);
    setParameter (eqMixID, 1.0f);
    editor->timerCallback();
    const auto knobMax = snapshot (*editor);
    const auto knob = areaOf (renderer().knobBounds[0]);
    EXPECT_GT (differingPixels (knobMin, knobMax, knob), knob.getWidth() * knob.getHeight() / 20);

    // The mouth closed and wide open.
    editor->updateFaceplateFrames (-60.0f, -60.0f);
    const auto closed = snapshot (*editor);
    editor->updateFaceplateFrames (0.0f, -60.0f);
    const auto open = snapshot (*editor);
    const auto mouth = areaOf (renderer().mouthBounds);
    EXPECT_GT (differingPixels (closed, open, mouth), mouth.getWidth() * mouth.getHeight() / 10);

    // The lit LEDs brighten their glow; the dark faceplate stays dark around them.
    editor->updateFaceplateFrames (0.0f, 0.0f);
    const auto lit = snapshot (*editor);
    const auto leds = areaOf (renderer().ledUnionBounds);
    const auto brighter = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
                count += a.getPixelAt (x, y).getBrightness() > b.getPixelAt (x, y).getBrightness() + 0.1f ? 1 : 0;
        return count;
    };
    EXPECT_GT (brighter (lit, open, leds), 200);
    EXPECT_EQ (brighter (open, lit, leds), 0);

    // Drawn knob 21 ("waveShape"): mostly grey ring at its minimum, mostly white at its maximum.
    auto& drawn = editor->getKnob (21);
    const auto isWhite = [] (juce::Colour c)
    { return c.getRed() > 220 && c.getGreen() > 220 && c.getBlue() > 220; };
    const auto isRingGrey = [] (juce::Colour c)
    { return std::abs (c.getRed() - 0x66) < 20 && std::abs (c.getGreen() - 0x66) < 20 && std::abs (c.getBlue() - 0x66) < 20; };
    drawn.setValue (drawn.getMinimum(), juce::sendNotificationSync);
    const auto atMin = snapshot (*editor);
    drawn.setValue (drawn.getMaximum(), juce::sendNotificationSync);
    const auto atMax = snapshot (*editor);
    const auto area = drawn.getBounds();
    EXPECT_GT (pixelsWhere (atMin, area, isRingGrey), pixelsWhere (atMax, area, isRingGrey) + 20);
    EXPECT_GT (pixelsWhere (atMax, area, isWhite), pixelsWhere (atMin, area, isWhite) + 20);
}
