/*
 * Checks how the faceplate design is scaled onto any editor size and how the editor's knobs sit on
 * it. The plain tests call FaceplateRenderer's static helpers: faceplateBoundsFor letterboxes at a
 * uniform scale, roundToEven and truncate turn float rectangles into pixels, and mapToEditor
 * scales a layout source rectangle onto the faceplate. The fixture tests open an editor, resize it
 * and compare the renderer's rectangles and each knob component with those helpers' results. The
 * last test checks that every knob is attached to its parameter in knob order, in both directions.
 */
#include "EditorTestSupport.h"

namespace
{
namespace fl = FaceplateLayout;
using EditorTest::EditorFixture;
using FR = FaceplateRenderer;

// Compares field by field within 0.001, so float error from scaling does not fail an otherwise
// equal rectangle; `what` labels the failure.
void expectRect (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const juce::String& what)
{
    constexpr float tolerance = 1.0e-3f;
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance) << what;
}

using EditorGeometry = EditorFixture;
} // namespace

TEST (FaceplateMapping, ScalesUniformlyAndCentres)
{
    struct Case
    {
        float width, height;
        juce::Rectangle<float> faceplate;
    };
    // The scale is the smaller of the two ratios to 1152 × 648. For 1000 × 1000 that is 1000/1152,
    // giving a height of 562.5 and a top of (1000 − 562.5) / 2 = 218.75. For 2000 × 1080 it is
    // 1080/648, giving a width of 1920 and a left edge of (2000 − 1920) / 2 = 40.
    const Case cases[] {
        { 1152, 648, { 0, 0, 1152, 648 } },
        { 480, 270, { 0, 0, 480, 270 } },
        { 1920, 1080, { 0, 0, 1920, 1080 } },
        { 1000, 1000, { 0, 218.75f, 1000, 562.5f } }, // black bands above and below
        { 2000, 1080, { 40, 0, 1920, 1080 } },        // and at the sides
    };
    for (const auto& c : cases)
        expectRect (FR::faceplateBoundsFor (c.width, c.height), c.faceplate, juce::String (c.width) + " x " + juce::String (c.height));
}

TEST (FaceplateMapping, RoundsEachValueToNearestWithTiesToEven)
{
    // Ties go to the even neighbour: 10.5 gives 10 and 11.5 gives 12. 10.51 is no tie and rounds
    // up.
    EXPECT_EQ (FR::roundToEven (10.5), 10);
    EXPECT_EQ (FR::roundToEven (11.5), 12);
    EXPECT_EQ (FR::roundToEven (63.5), 64);
    EXPECT_EQ (FR::roundToEven (10.51), 11);
    // Each field rounds on its own: 504.6 gives 505 and the tie 25.5 gives 26.
    EXPECT_EQ (FR::roundToEven (juce::Rectangle<float> (203.4f, 504.6f, 28.2f, 25.5f)), juce::Rectangle<int> (203, 505, 28, 26));
    // Truncation drops the fraction, so 218.75 gives 218 and 562.5 gives 562, unlike rounding.
    EXPECT_EQ (FR::truncate (juce::Rectangle<float> (0.0f, 218.75f, 1000.0f, 562.5f)), juce::Rectangle<int> (0, 218, 1000, 562));
}

TEST (FaceplateMapping, TaskbarRowAtTheDesignSize)
{
    const auto faceplate = FR::faceplateBoundsFor (1152, 648);
    const auto at = [&faceplate] (juce::Rectangle<float> r)
    { return FR::roundToEven (FR::mapToEditor (r, faceplate)); };
    // The 1920 × 1080 check in the next test compares knobs directly with their sources, so
    // sources are in that size's coordinates and scale here by 1152/1920 = 0.6. Each button's
    // right edge meets the next one's left edge.
    EXPECT_EQ (at (fl::burgerSrc), juce::Rectangle<int> (413, 53, 26, 26));
    EXPECT_EQ (at (fl::saveSrc), juce::Rectangle<int> (439, 53, 26, 26));
    EXPECT_EQ (at (fl::dropdownSrc), juce::Rectangle<int> (466, 53, 218, 26));
    EXPECT_EQ (at (fl::prevSrc), juce::Rectangle<int> (683, 53, 28, 26));
    EXPECT_EQ (at (fl::nextSrc), juce::Rectangle<int> (711, 53, 28, 26));
}

TEST_F (EditorGeometry, OpensAtTheDesignSizeAndKeepsSixteenByNineWithinItsLimits)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1152);
    EXPECT_EQ (editor->getHeight(), 648);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The ratio is 16:9, the same as both limits.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1152.0 / 648.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 480);
    EXPECT_EQ (constrainer->getMinimumHeight(), 270);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1920);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1080);

    // What a host's resize request becomes.
    struct Case
    {
        juce::Rectangle<int> asked, given;
    };
    // 3000 × 2000 is clamped to the maximum and 100 × 100 to the minimum; 1600 × 900 is already
    // 16:9 and within range, so it is kept.
    const Case cases[] { { { 0, 0, 3000, 2000 }, { 0, 0, 1920, 1080 } },
                         { { 0, 0, 100, 100 }, { 0, 0, 480, 270 } },
                         { { 0, 0, 1600, 900 }, { 0, 0, 1600, 900 } } };
    for (const auto& c : cases)
    {
        editor->setBoundsConstrained (c.asked);
        EXPECT_EQ (editor->getBounds(), c.given) << c.asked.toString();
    }
}

TEST_F (EditorGeometry, ElementsAndKnobsFollowTheEditorSize)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    // Every size: painted knobs, mouth and LEDs at the mapped rectangles, each knob component at the
    // rounded mapped rectangle of its faceplate position.
    for (const auto size : { juce::Point<int> (1152, 648), juce::Point<int> (480, 270), juce::Point<int> (1920, 1080), juce::Point<int> (1000, 1000) })
    {
        editor->setSize (size.x, size.y);
        // Read right after setSize, so resizing alone must have laid out the renderer and the
        // knobs again.
        const auto& r = editor->getRenderer();
        const auto faceplate = FR::faceplateBoundsFor ((float) size.x, (float) size.y);
        const auto what = size.toString();
        expectRect (r.faceplateBounds, faceplate, what);
        expectRect (r.mouthBounds, FR::mapToEditor (fl::mouthSrc, faceplate), what + " mouth");

        // Seeded with the first LED so the union starts from a real rectangle; the loop includes
        // that LED again, which leaves the union unchanged.
        auto ledUnion = FR::mapToEditor (fl::ledSrc[0], faceplate);
        for (size_t i = 0; i < fl::ledSrc.size(); ++i)
        {
            expectRect (r.ledBounds[i], FR::mapToEditor (fl::ledSrc[i], faceplate), what + " LED " + juce::String ((int) i));
            ledUnion = ledUnion.getUnion (FR::mapToEditor (fl::ledSrc[i], faceplate));
        }
        expectRect (r.ledUnionBounds, ledUnion, what + " LED union");

        for (int k = 0; k < QZParlotronAudioProcessorEditor::numKnobs; ++k)
        {
            // Knobs below numEffectKnobs are painted ones from knobSrc and have renderer
            // rectangles; the rest come from synthKnobSrc, offset by that count.
            const auto source = k < fl::numEffectKnobs ? fl::knobSrc[(size_t) k] : fl::synthKnobSrc[(size_t) (k - fl::numEffectKnobs)];
            const auto mapped = FR::mapToEditor (source, faceplate);
            if (k < fl::numEffectKnobs)
                expectRect (r.knobBounds[(size_t) k], mapped, what + " knob " + juce::String (k));
            expectRect (editor->getSliderBounds (k), mapped, what + " slider " + juce::String (k));
            // Component bounds use ties-to-even rounding, not truncation.
            EXPECT_EQ (editor->getKnob (k).getBounds(), FR::roundToEven (mapped)) << what << " knob " << k;
        }
    }

    // The figures a reader can check by hand.
    editor->setSize (1152, 648);
    expectRect (editor->getRenderer().knobBounds[0], { 171.0f, 493.2f, 28.2f, 25.2f }, "eqMix at 1152 x 648");
    // 493.2 rounds to 493 and 25.2 to 25.
    EXPECT_EQ (editor->getKnob (0).getBounds(), juce::Rectangle<int> (171, 493, 28, 25));

    editor->setSize (480, 270);
    EXPECT_EQ (editor->getKnob (3).getBounds(), juce::Rectangle<int> (84, 232, 12, 11)); // 231.5 to even
    // The scale here is 480/1920 = 0.25, and the 10.5 height is a tie.
    EXPECT_FLOAT_EQ (editor->getRenderer().knobBounds[0].getHeight(), 10.5f);
    EXPECT_EQ (editor->getKnob (0).getHeight(), 10); // ties to even

    editor->setSize (1920, 1080);
    // At scale 1 each knob sits on its source rectangle rounded.
    for (size_t k = 0; k < fl::knobSrc.size(); ++k)
        EXPECT_EQ (editor->getKnob ((int) k).getBounds(), fl::knobSrc[k].toNearestInt()) << k;
}

TEST_F (EditorGeometry, ThirtyKnobsAttachedToTheirParametersInKnobOrder)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (editor->areControlsBuilt());
    ASSERT_GE (editor->getNumChildComponents(), QZParlotronAudioProcessorEditor::numKnobs);

    auto& tree = processor.getParameterTree();
    for (int k = 0; k < QZParlotronAudioProcessorEditor::numKnobs; ++k)
    {
        auto& knob = editor->getKnob (k);
        const auto& id = QZParlotronAudioProcessorEditor::knobIds()[(size_t) k];
        auto* parameter = tree.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const auto what = juce::String (k) + " " + id;

        // The knobs are the first children, so the child index equals the knob index.
        EXPECT_EQ (editor->getChildComponent (k), &knob) << what; // knobs are the first children, in knob order
        EXPECT_EQ (knob.getComponentID(), id) << what;
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag) << what;
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox) << what;
        EXPECT_TRUE (knob.isVisible()) << what;
        EXPECT_FALSE (knob.isOpaque()) << what;
        // Painted effect knobs are invisible sliders over the renderer's picture and use the
        // editor's LookAndFeel; the drawn synth knobs are opaque to the eye and use a different
        // one.
        EXPECT_EQ (knob.getAlpha(), k < fl::numEffectKnobs ? 0.0f : 1.0f) << what;
        EXPECT_EQ (&knob.getLookAndFeel() == &editor->getLookAndFeel(), k < fl::numEffectKnobs) << what;

        const auto& range = parameter->getNormalisableRange();
        EXPECT_DOUBLE_EQ (knob.getMinimum(), range.start) << what;
        EXPECT_DOUBLE_EQ (knob.getMaximum(), range.end) << what;
        // The double-click value is the parameter's default, converted from normalised to the
        // slider's plain range.
        EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), parameter->convertFrom0to1 (parameter->getDefaultValue())) << what;
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled()) << what;

        // Invisible or not, a click at its centre lands on the knob.
        EXPECT_EQ (editor->getComponentAt (knob.getBounds().getCentre()), &knob) << what;

        // The knob drives its parameter and follows it.
        knob.setValue (knob.getMaximum(), juce::sendNotificationSync);
        // Moving the knob to its maximum must set the normalised value to 1 straight away, and the
        // reverse write must move the knob at once.
        EXPECT_FLOAT_EQ (parameter->getValue(), 1.0f) << what;
        parameter->setValueNotifyingHost (0.0f);
        EXPECT_DOUBLE_EQ (knob.getValue(), knob.getMinimum()) << what;
    }
}
