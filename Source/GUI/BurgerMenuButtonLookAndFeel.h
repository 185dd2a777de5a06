#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The burger button: a click area over an icon painted in the faceplate, so nothing is drawn in any state.
class BurgerMenuButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;

    float scale = 1.0f; // the editor's UI scale, set on every resize
};
