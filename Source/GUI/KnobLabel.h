#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>

// The value of one knob's parameter beside the knob, shown while the knob is hovered or dragged;
// double-click to type a value, read as the parameter reads a host's text. Parameter changes from any
// thread only mark the label stale: the owner's message-thread timer calls refreshFromParameter() to show them.
class KnobLabel : public juce::Component,
                  public juce::Label::Listener,
                  public juce::AudioProcessorValueTreeState::Listener
{
public:
    enum Placement
    {
        above = 0,
        below = 1,
        left = 2,
        right = 3
    };

    KnobLabel (juce::AudioProcessorValueTreeState& parameterTree, const juce::String& parameterId, int placement,
               juce::Justification justification);
    ~KnobLabel() override;

    // Shows the label while the knob is hovered or pressed; the knob is not owned.
    void attachToKnob (juce::Slider& knob);

    // Message thread: shows the newest value if the parameter changed since the last call.
    void refreshFromParameter();

    // Message thread: shows rawValue as the parameter writes it, without a change notification.
    void updateLabelText (float rawValue);

    juce::String getText() const { return label.getText(); }
    int getPlacement() const noexcept { return placement; }

    // Sets this label's bounds around a knob with the given float bounds.
    void placeAround (juce::Rectangle<float> knobBounds);

    // Where a label sits around a knob, before and after rounding each value to the nearest (ties to even).
    static juce::Rectangle<float> placementFor (juce::Rectangle<float> knobBounds, int placement);
    static juce::Rectangle<int> roundedPlacementFor (juce::Rectangle<float> knobBounds, int placement);

    // The text shown for a raw value of parameter (nullptr: none).
    static juce::String formatValue (const juce::RangedAudioParameter* parameter, float rawValue);

    void labelTextChanged (juce::Label*) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    struct KnobMouseListener : public juce::MouseListener
    {
        explicit KnobMouseListener (KnobLabel& o)
            : owner (o)
        {
        }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        KnobLabel& owner;
    };

    void updateVisibility();

    juce::Label label;
    juce::AudioProcessorValueTreeState& parameterTree;
    const juce::String parameterId;
    const int placement;
    juce::Component::SafePointer<juce::Slider> knob;
    bool hoverLabel = false;
    bool hoverKnob = false;
    bool dragging = false;
    bool updatingText = false;
    KnobMouseListener knobMouseListener { *this };

    // Written by parameterChanged on whatever thread changes the parameter.
    std::atomic<float> latestValue { 0.0f };
    std::atomic<bool> stale { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLabel)
};
