#include "KnobLabel.h"
#include "Parameters.h"

#include <cmath>

namespace
{
// Ties go to even, as everywhere a pixel or a shown number is rounded.
int roundToEven (double value)
{
    return (int) std::nearbyint (value);
}
} // namespace

KnobLabel::KnobLabel (juce::AudioProcessorValueTreeState& tree, const juce::String& id, int placementOfLabel,
                      juce::Justification justification)
    : parameterTree (tree)
    , parameterId (id)
    , placement (placementOfLabel)
{
    label.setColour (juce::Label::textColourId, juce::Colour (0xd9ffffff));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff1e1e1e));
    label.setEditable (false, true, false);
    label.setJustificationType (justification);
    label.addListener (this);
    addAndMakeVisible (label);

    // The text fills the whole component, so hover over it arrives as the child's events.
    addMouseListener (this, true);
    setVisible (false);

    if (auto* parameter = parameterTree.getParameter (parameterId))
    {
        const float value = parameter->convertFrom0to1 (parameter->getValue());
        latestValue.store (value);
        updateLabelText (value);
    }

    parameterTree.addParameterListener (parameterId, this);
}

KnobLabel::~KnobLabel()
{
    parameterTree.removeParameterListener (parameterId, this);

    if (knob != nullptr)
        knob->removeMouseListener (&knobMouseListener);

    removeMouseListener (this);
    label.removeListener (this);
}

void KnobLabel::attachToKnob (juce::Slider& newKnob)
{
    if (knob != nullptr && knob != &newKnob)
        knob->removeMouseListener (&knobMouseListener);

    knob = &newKnob;
    newKnob.addMouseListener (&knobMouseListener, false); // adds nothing when already registered
}

void KnobLabel::parameterChanged (const juce::String&, float newValue)
{
    // May run on the audio thread: two atomic stores, nothing that allocates, locks or posts.
    latestValue.store (newValue, std::memory_order_relaxed);
    stale.store (true, std::memory_order_release);
}

void KnobLabel::refreshFromParameter()
{
    if (stale.exchange (false, std::memory_order_acquire))
        updateLabelText (latestValue.load (std::memory_order_relaxed));
}

void KnobLabel::updateLabelText (float rawValue)
{
    const juce::ScopedValueSetter<bool> writingOwnText (updatingText, true);
    label.setText (formatValue (parameterTree.getParameter (parameterId), rawValue), juce::dontSendNotification);
}

juce::String KnobLabel::formatValue (const juce::RangedAudioParameter* parameter, float rawValue)
{
    if (parameter == nullptr)
        return {};

    // Between two entries the nearer one, ties to even, where the parameter would round up.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (parameter))
        return choice->choices[juce::jlimit (0, juce::jmax (0, choice->choices.size() - 1), roundToEven (rawValue))];

    return parameter->getText (parameter->convertTo0to1 (rawValue), 0);
}

void KnobLabel::labelTextChanged (juce::Label*)
{
    if (updatingText)
        return;

    auto* parameter = parameterTree.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    if (const auto value = Parameters::valueForText (*parameter, label.getText()))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (*value));

    // Text that names no value changes nothing; either way the label shows the value again.
    updateLabelText (parameter->convertFrom0to1 (parameter->getValue()));
}

void KnobLabel::placeAround (juce::Rectangle<float> knobBounds)
{
    setBounds (roundedPlacementFor (knobBounds, placement));
}

juce::Rectangle<float> KnobLabel::placementFor (juce::Rectangle<float> knobBounds, int placementOfLabel)
{
    const auto x = knobBounds.getX();
    const auto y = knobBounds.getY();
    const auto w = knobBounds.getWidth();
    const auto h = knobBounds.getHeight();

    // Tall enough to read at the editor's smallest usual size; a side label as wide as "-60.0 dB".
    switch (placementOfLabel)
    {
        case above: return { x - 0.8f * w, y - 0.7f * h, 2.6f * w, 0.65f * h };
        case below: return { x - 0.8f * w, y + 1.05f * h, 2.6f * w, 0.65f * h };
        case left: return { x - 2.4f * w - 0.12f * h, y + 0.175f * h, 2.4f * w, 0.65f * h };
        case right: return { x + w + 0.12f * h, y + 0.175f * h, 2.4f * w, 0.65f * h };
        default: return {};
    }
}

juce::Rectangle<int> KnobLabel::roundedPlacementFor (juce::Rectangle<float> knobBounds, int placementOfLabel)
{
    const auto r = placementFor (knobBounds, placementOfLabel);
    return { roundToEven (r.getX()), roundToEven (r.getY()), roundToEven (r.getWidth()), roundToEven (r.getHeight()) };
}

void KnobLabel::resized()
{
    label.setBounds (getLocalBounds());
    label.setFont (juce::Font (juce::jmax (0.85f * (float) getHeight(), 6.0f), juce::Font::plain));
}

void KnobLabel::updateVisibility()
{
    setVisible (hoverKnob || hoverLabel || dragging);
}

void KnobLabel::mouseEnter (const juce::MouseEvent&)
{
    hoverLabel = true;
    updateVisibility();
}

void KnobLabel::mouseExit (const juce::MouseEvent&)
{
    // Moving between the text and its editor leaves one part of the label for another.
    hoverLabel = isMouseOver (true);
    updateVisibility();
}

void KnobLabel::KnobMouseListener::mouseEnter (const juce::MouseEvent&)
{
    owner.hoverKnob = true;
    owner.updateVisibility();
}

void KnobLabel::KnobMouseListener::mouseExit (const juce::MouseEvent&)
{
    owner.hoverKnob = false;
    owner.updateVisibility();
}

void KnobLabel::KnobMouseListener::mouseDown (const juce::MouseEvent&)
{
    owner.dragging = true;
    owner.updateVisibility();
}

void KnobLabel::KnobMouseListener::mouseUp (const juce::MouseEvent&)
{
    owner.dragging = false;
    owner.updateVisibility();
}
