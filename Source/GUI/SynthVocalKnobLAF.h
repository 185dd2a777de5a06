#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The synth and vocal knobs: a thin ring, white up to the value and grey beyond it, and a white
// pointer; no body, so the faceplate shows through.
class SynthVocalKnobLAF : public juce::LookAndFeel_V4
{
public:
    static constexpr juce::uint32 ringColour = 0xff666666; // the travel not yet reached
    static constexpr float arcThickness = 1.5f;

    struct Geometry
    {
        juce::Point<float> centre;
        float radius = 0.0f;
        float angle = 0.0f; // of the current value, clockwise from twelve o'clock
        juce::Point<float> pointerStart, pointerEnd;
        float pointerThickness = 0.0f;
    };

    static Geometry geometryFor (juce::Rectangle<float> area, float sliderPos, float startAngle, float endAngle) noexcept;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
};
