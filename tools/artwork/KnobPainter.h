#pragma once

#include <juce_graphics/juce_graphics.h>

// The effect knobs: a static body (skirt and machined top, lit from above) drawn once per knob
// size, then per frame the parts that turn with the knob. All sizes are in faceplate pixels;
// `scale` is the artwork's pixel density.
class KnobPainter
{
public:
    KnobPainter (juce::Rectangle<float> knobArea, float scale);

    // One frame of the strip into `frame` (pixels), the knob turned to `angle` radians clockwise from twelve.
    void paintFrame (juce::Graphics& g, juce::Rectangle<int> frame, float angle) const;

    static float angleForFrame (int frame);

    // The recess and scale printed on the faceplate around an effect knob.
    static void paintSocket (juce::Graphics& g, juce::Rectangle<float> knobArea);

    // The dark disc under a drawn synth or voice knob: thin grey and white rings read well over it.
    static void paintSynthSocket (juce::Graphics& g, juce::Rectangle<float> knobArea);

    static float capRadius (juce::Rectangle<float> knobArea);

private:
    juce::Rectangle<float> area;
    float scale;
    juce::Image body;
};
