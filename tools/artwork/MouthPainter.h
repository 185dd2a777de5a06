#pragma once

#include <juce_graphics/juce_graphics.h>

// The mouth window: lips in a dark recess, closed at openness 0 and wide open at 1.
class MouthPainter
{
public:
    // `window` is the mouth rectangle in the graphics context's units; outside its rounded corners nothing is drawn.
    static void paint (juce::Graphics& g, juce::Rectangle<float> window, float openness);

    static float opennessForFrame (int frame);
};
