#pragma once

#include "FaceplateLayout.h"
#include <juce_graphics/juce_graphics.h>
#include <array>

// The bitmap faceplate: its pictures, where each element sits in editor pixels, the animation frames
// shown, and the drawing of it all. The editor reads and writes the rectangle and frame fields.
class FaceplateRenderer
{
public:
    using Strips = std::array<juce::Image, FaceplateLayout::stripsPerAnimation>;

    // Which strip and which column of it show one frame of a four-strip animation.
    struct StripFrame
    {
        int strip = 0;
        int column = 0;
    };

    FaceplateRenderer() = default;

    // Decodes every picture from the resources folder of the running binary, then builds the composite.
    void load();

    // The same from a given resources folder. A missing or undecodable file leaves its image null.
    void load (const juce::File& resourcesFolder);

    // Shares the pictures of another renderer (reference-counted, no pixels are copied).
    void copyImagesFrom (const FaceplateRenderer& other);

    // Fills faceplateBounds and the element rectangles for an editor of width x height pixels.
    void layOut (int width, int height);

    // Composite, lit LEDs, effect knobs and mouth, each drawn only where it meets the clip region.
    // Draws nothing without a composite; the caller has filled the background.
    void paint (juce::Graphics& g) const;

    // An effect knob that changes nothing is drawn under a dark veil, its printed name too.
    void setKnobDimmed (int knobIndex, bool dimmed) noexcept { knobDimmed[(size_t) knobIndex] = dimmed; }
    bool isKnobDimmed (int knobIndex) const noexcept { return knobDimmed[(size_t) knobIndex]; }
    static constexpr float dimmedVeilAlpha = 0.6f;

    // Draws one frame of a four-strip animation so that it exactly fills dest.
    static void drawQ (juce::Graphics& g, const Strips& strips, int frame, juce::Rectangle<float> dest);

    static StripFrame stripFrameFor (int frame) noexcept;

    // The faceplate as large as fits in width x height and centred.
    static juce::Rectangle<float> faceplateBoundsFor (float width, float height) noexcept;

    // A faceplate-space rectangle in editor pixels, for a faceplate drawn at faceplateBounds.
    static juce::Rectangle<float> mapToEditor (juce::Rectangle<float> faceplateRect, juce::Rectangle<float> faceplateBounds) noexcept;

    // Nearest integer, a tie going to the even one (10.5 -> 10, 63.5 -> 64).
    static int roundToEven (double value) noexcept;

    // Each of x, y, width and height rounded to the nearest integer, ties to even.
    static juce::Rectangle<int> roundToEven (juce::Rectangle<float> r) noexcept;

    // Each of x, y, width and height truncated toward zero.
    static juce::Rectangle<int> truncate (juce::Rectangle<float> r) noexcept;

    bool hasComposite() const noexcept { return composite.isValid(); }

    juce::Image base;
    juce::Image shadows;
    juce::Image composite; // base with shadows over it: the only background that is painted
    std::array<Strips, FaceplateLayout::numEffectKnobs> knobStrips;
    Strips mouthStrips;
    std::array<juce::Image, FaceplateLayout::numLeds> leds;

    juce::Rectangle<float> faceplateBounds;
    std::array<juce::Rectangle<float>, FaceplateLayout::numEffectKnobs> knobBounds;
    juce::Rectangle<float> mouthBounds;
    std::array<juce::Rectangle<float>, FaceplateLayout::numLeds> ledBounds;
    juce::Rectangle<float> ledUnionBounds; // repainted when the LED brightness changes

    std::array<int, FaceplateLayout::numEffectKnobs> knobFrames {};
    std::array<bool, FaceplateLayout::numEffectKnobs> knobDimmed {};
    int mouthFrame = 0;
    float ledAlpha = 0.0f;

    // At or below this brightness the LEDs are not drawn at all.
    static constexpr float ledAlphaThreshold = 0.001f;

private:
    JUCE_LEAK_DETECTOR (FaceplateRenderer)
};
