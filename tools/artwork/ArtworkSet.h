#pragma once

#include <GUI/FaceplateLayout.h>

// The 93 pictures of the faceplate, drawn at `scale` times the faceplate's pixel grid.
class ArtworkSet
{
public:
    explicit ArtworkSet (float scale);

    // Writes every picture under `folder` (its own files and folders only); false and a message on failure.
    bool writeTo (const juce::File& folder, juce::String& error) const;

    // The faceplate as an editor would show it at 1920 x 1080, for review.
    juce::Image preview() const;

    // Decoded size of the whole set in memory, including the composite the renderer builds.
    juce::int64 decodedBytes() const;

    juce::Image base, shadows;
    std::array<std::array<juce::Image, FaceplateLayout::stripsPerAnimation>, FaceplateLayout::numEffectKnobs> knobStrips;
    std::array<juce::Image, FaceplateLayout::stripsPerAnimation> mouthStrips;
    std::array<juce::Image, FaceplateLayout::numLeds> leds;

private:
    float scale;

    template <typename PaintFrame>
    std::array<juce::Image, FaceplateLayout::stripsPerAnimation> paintStrips (juce::Rectangle<float> frameArea, PaintFrame&& paintFrame) const;
};
