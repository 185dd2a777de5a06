#pragma once

#include <juce_graphics/juce_graphics.h>

// The static pictures: the faceplate itself and the shadow layer laid over it.
class FaceplatePainter
{
public:
    // Both fill an image of 1920 x 1080 faceplate pixels times `scale`.
    static juce::Image paintBase (float scale);
    static juce::Image paintShadows (float scale);

private:
    static void paintBody (juce::Image& image);
    static void paintHeader (juce::Graphics& g);
    static void paintTaskbar (juce::Graphics& g);
    static void paintUpperDeck (juce::Graphics& g);
    static void paintLowerDeck (juce::Graphics& g);
    static void paintPlate (juce::Graphics& g, juce::Rectangle<float> area, const char* title);
    static void paintCaption (juce::Graphics& g, juce::Rectangle<float> knob, const char* text);
    static void paintScrew (juce::Graphics& g, juce::Point<float> centre, float slotAngle);
};
