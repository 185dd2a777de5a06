#include "EditorTestSupport.h"

// A knob turned by the mouse, as a player turns it: a short drag moves a frequency knob by a musical
// interval wherever it starts, and the time knobs by a step that suits their value.
namespace
{
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false };
}

class KnobTravel : public testing::Test
{
protected:
    int knobIndexOf (const juce::String& id)
    {
        const auto& ids = QZParlotronAudioProcessorEditor::knobIds();
        return (int) std::distance (ids.begin(), std::find (ids.begin(), ids.end(), id));
    }

    float raw (const juce::String& id) { return processor.getParameterTree().getRawParameterValue (id)->load(); }

    // Presses the knob's centre and drags it upwards by pixels (downwards when negative), then lets go.
    void drag (const juce::String& id, float pixels)
    {
        auto& knob = editor->getKnob (knobIndexOf (id));
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        knob.mouseDown (mouseAt (knob, centre, juce::ModifierKeys::leftButtonModifier));
        knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -pixels), juce::ModifierKeys::leftButtonModifier));
        knob.mouseUp (mouseAt (knob, centre.translated (0.0f, -pixels), {}));
    }

    void setRaw (const juce::String& id, float value)
    {
        auto* parameter = processor.getParameterTree().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    QZParlotronAudioProcessor processor;
    std::unique_ptr<QZParlotronAudioProcessorEditor> editor { std::make_unique<QZParlotronAudioProcessorEditor> (processor) };
};
} // namespace

TEST_F (KnobTravel, TenPixelsMoveAFrequencyKnobByTheSameIntervalAnywhere)
{
    // JUCE's drag covers the whole turn in 250 pixels: 10 pixels are 4 % of it, 0.4 octave of 9.97.
    struct Case
    {
        const char* id;
        float from;
        float pixels;
    };
    const Case cases[] {
        { "eqBellFreq", 1000.0f, 10.0f },
        { "eqBellFreq", 1000.0f, -10.0f },
        { "eqBellFreq", 100.0f, 10.0f },
        { "eqBellFreq", 8000.0f, -10.0f },
    };
    for (const auto& c : cases)
    {
        setRaw (c.id, c.from);
        drag (c.id, c.pixels);
        const auto octaves = std::log2 (raw (c.id) / c.from);
        EXPECT_NEAR (octaves, 0.4 * std::copysign (1.0, c.pixels), 0.03) << c.id << " from " << c.from << " to " << raw (c.id);
    }
}

TEST_F (KnobTravel, TenPixelsMoveATimeKnobByAStepThatSuitsItsValue)
{
    // Around the middle of the turn a short drag changes a time by about a quarter of itself.
    struct Case
    {
        const char* id;
        float from;
        float lowest, highest;
    };
    const Case cases[] {
        { "compressAttack", 10.0f, 12.0f, 13.5f },
        { "compressAttack", 2.0f, 2.3f, 2.9f },
        { "compressRelease", 100.0f, 120.0f, 135.0f },
        { "spaceTail", 1.0f, 1.1f, 1.25f },
        { "glideSpeed", 50.0f, 60.0f, 70.0f },
    };
    for (const auto& c : cases)
    {
        setRaw (c.id, c.from);
        drag (c.id, 10.0f);
        EXPECT_GE (raw (c.id), c.lowest) << c.id << " from " << c.from;
        EXPECT_LE (raw (c.id), c.highest) << c.id << " from " << c.from;
    }
}

// A double-click returns a knob to its default, wherever it stands and whatever its travel.
TEST_F (KnobTravel, ADoubleClickReturnsAKnobToItsDefault)
{
    for (const auto* id : { "eqBellFreq", "compressAttack", "spaceTail", "compressGain", "unison", "pitch" })
    {
        auto* parameter = processor.getParameterTree().getParameter (id);
        parameter->setValueNotifyingHost (0.9f);
        auto& knob = editor->getKnob (knobIndexOf (id));
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        auto click = mouseAt (knob, centre, juce::ModifierKeys::leftButtonModifier);
        knob.mouseDoubleClick (click);
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }
}

// The EQ's low-pass and high-pass knobs change nothing: they cannot be turned and are drawn dimmed; every
// other knob can.
TEST_F (KnobTravel, OnlyTheControlsThatChangeNothingAreDimmedAndCannotBeTurned)
{
    for (int k = 0; k < QZParlotronAudioProcessorEditor::numKnobs; ++k)
    {
        const auto& id = QZParlotronAudioProcessorEditor::knobIds()[(size_t) k];
        const bool inactive = juce::String (id) == "eqLopassFreq" || juce::String (id) == "eqHighpassFreq";
        EXPECT_EQ (Parameters::isInactive (id), inactive) << id;
        EXPECT_EQ (editor->getKnob (k).isEnabled(), ! inactive) << id;
    }

    for (int k = 0; k < FaceplateLayout::numEffectKnobs; ++k)
        EXPECT_EQ (editor->getRenderer().isKnobDimmed (k), ! editor->getKnob (k).isEnabled()) << k;
}
