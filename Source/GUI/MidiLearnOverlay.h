#pragma once

#include "MidiLearnManager.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// The veil and guidance panel shown over the whole editor while MIDI learn runs: it shows the
// manager's state and forwards the click on a knob; the learning itself is the manager's.
// Owner: refresh() (or delete when Idle) only in a step posted by onStateChanged; on teardown clear onStateChanged, cancel a waiting learn, then delete.
class MidiLearnOverlay : public juce::Component
{
public:
    // Parameter ID of the knob under a point in the owner's coordinates, or an empty string.
    using ControlAt = std::function<juce::String (juce::Point<int>)>;
    // Display name of a parameter ID, or an empty string.
    using DisplayNameOf = std::function<juce::String (const juce::String&)>;

    struct Geometry
    {
        juce::Rectangle<int> panel;
        juce::Rectangle<int> buttons; // both buttons share these bounds; only one is ever shown
        juce::Rectangle<int> messageBox;
        float fontHeight = 0.0f;
    };

    MidiLearnOverlay (MidiLearnManager& manager, ControlAt controlAt, DisplayNameOf displayNameOf);

    // The panel's place in the faceplate's 1920 x 1080 grid.
    static inline const juce::Rectangle<float> panelSrc { 420.0f, 462.0f, 1080.0f, 300.0f };

    static Geometry geometryFor (int width, int height);

    // Shows the button that fits the manager's state, lays out and repaints.
    void refresh();

    // The guidance line for the manager's current state.
    juce::String getMessage() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    MidiLearnManager& manager;
    ControlAt controlAt;
    DisplayNameOf displayNameOf;
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };
    juce::Font font { 18.0f, juce::Font::plain };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnOverlay)
};
