/*
 * Draws rotary sliders as a thin two-colour arc and a pointer line, with no knob body. geometryFor
 * is static and works out the centre, radius, value angle and pointer ends from the bounds and
 * slider position. drawRotarySlider uses that geometry to stroke the unreached travel in ring
 * colour and the reached travel in white, then draws the pointer on top.
 */
#include "SynthVocalKnobLAF.h"

#include <cmath>

SynthVocalKnobLAF::Geometry SynthVocalKnobLAF::geometryFor (juce::Rectangle<float> area, float sliderPos, float startAngle,
                                                            float endAngle) noexcept
{
    Geometry geometry;
    geometry.centre = { area.getX() + 0.5f * area.getWidth(), area.getY() + 0.5f * area.getHeight() };
    // The radius keeps 2 pixels clear of the shorter side so the stroke fits inside the area. For
    // example, 40 by 50 gives 18.
    geometry.radius = 0.5f * juce::jmin (area.getWidth(), area.getHeight()) - 2.0f;
    // Linear interpolation between the end angles. For example, sliderPos 0.5 with angles -2.5 and
    // 2.5 gives 0.
    geometry.angle = startAngle + sliderPos * (endAngle - startAngle);

    const auto along = [&geometry] (float distance)
    {
        // Using sin for x and -cos for y puts angle 0 straight up, since screen y grows downwards.
        // Larger angles then turn clockwise.
        return geometry.centre + juce::Point<float> (distance * std::sin (geometry.angle), -distance * std::cos (geometry.angle));
    };
    // The pointer runs from 18% of the radius out to the rim. With radius 18 it starts 3.24 pixels
    // from the centre.
    geometry.pointerStart = along (0.18f * geometry.radius);
    geometry.pointerEnd = along (geometry.radius);
    // Pointer thickness is 10% of the radius but never below 1.2. Radius 10 gives 1.2 rather than
    // 1.0.
    geometry.pointerThickness = juce::jmax (0.1f * geometry.radius, 1.2f);
    return geometry;
}

void SynthVocalKnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                                          float rotaryEndAngle, juce::Slider&)
{
    const auto knob = geometryFor (juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPos, rotaryStartAngle, rotaryEndAngle);
    // An area whose shorter side is 4 pixels or less gives a radius of 0 or below, and nothing is
    // drawn.
    if (knob.radius <= 0.0f)
        return;

    const juce::PathStrokeType stroke (arcThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const auto strokeArc = [&] (float from, float to, juce::Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (knob.centre.x, knob.centre.y, knob.radius, knob.radius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, stroke);
    };
    // The two arcs meet at the value angle: grey covers the value angle to the end, white covers
    // the start to the value angle.
    strokeArc (knob.angle, rotaryEndAngle, juce::Colour (ringColour));
    strokeArc (rotaryStartAngle, knob.angle, juce::Colours::white);

    g.setColour (juce::Colours::white);
    g.drawLine ({ knob.pointerStart, knob.pointerEnd }, knob.pointerThickness);
}
