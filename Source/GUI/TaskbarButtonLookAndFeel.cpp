/*
 * Overrides button background and text painting with empty bodies, so these buttons draw nothing
 * themselves.
 */
#include "TaskbarButtonLookAndFeel.h"

void TaskbarButtonLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void TaskbarButtonLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool)
{
}
