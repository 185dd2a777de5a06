#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The taskbar's menu, save and arrow buttons: click areas over icons the faceplate paints, so nothing
// is drawn in any state.
class TaskbarButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
};
