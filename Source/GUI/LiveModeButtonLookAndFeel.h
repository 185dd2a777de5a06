#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The LIVE switch beside the taskbar: a dark key with a lamp that glows red while live mode is on.
class LiveModeButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;

    float scale = 1.0f; // the editor's UI scale, set on every resize

    static inline const juce::Colour litColour { 0xffff3b30 };
    static inline const juce::Colour unlitColour { 0xff4a2422 };
};
