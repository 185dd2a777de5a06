/*
 * Draws the live-mode toggle as a rounded dark key with a round lamp near its left edge.
 * drawButtonBackground paints the face, border, halo and lamp from the toggle state, and
 * drawButtonText centres the label in the space to the right of the lamp. Every size is a constant
 * at UI scale 1 multiplied by scale, so the owner must set scale before the button paints for the
 * sizes to match the editor.
 */
#include "LiveModeButtonLookAndFeel.h"

namespace
{
// Sizes at a UI scale of 1 (the editor at 1152 x 648).
constexpr float cornerRadius = 4.0f;
constexpr float lampDiameter = 7.0f;
constexpr float lampInset = 8.0f;
constexpr float fontHeight = 12.0f;
} // namespace

void LiveModeButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool isHighlighted, bool isDown)
{
    // Inset by half a pixel so that a one-pixel border stroked along the edge stays inside the
    // button.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    const bool on = button.getToggleState();

    auto face = juce::Colour (0xff1c1d21);
    if (isDown)
        face = face.darker (0.3f);
    else if (isHighlighted)
        face = face.brighter (0.15f);

    g.setColour (face);
    g.fillRoundedRectangle (bounds, cornerRadius * scale);
    g.setColour (on ? litColour.withAlpha (0.8f) : juce::Colour (0xff3a3c42));
    // The border stays at least one pixel wide when scale drops below 1.
    g.drawRoundedRectangle (bounds, cornerRadius * scale, juce::jmax (1.0f, scale));

    const float d = lampDiameter * scale;
    // The lamp's centre sits lampInset plus half a diameter in from the face; at scale 1 that is
    // 0.5 + 8 + 3.5 = 12 px from the button's left edge.
    const auto lamp = juce::Rectangle<float> (d, d).withCentre ({ bounds.getX() + lampInset * scale + 0.5f * d, bounds.getCentreY() });
    if (on)
    {
        // A soft halo around the lamp reads as light, not as paint.
        const auto halo = lamp.expanded (d);
        // The halo is the lamp grown by one diameter on each side, three diameters across (21 px
        // at scale 1), fading from 55% alpha at the centre to transparent at its rim.
        g.setGradientFill (juce::ColourGradient (litColour.withAlpha (0.55f), halo.getCentre(), litColour.withAlpha (0.0f),
                                                 { halo.getRight(), halo.getCentreY() }, true));
        g.fillEllipse (halo);
    }
    g.setColour (on ? litColour : unlitColour);
    g.fillEllipse (lamp);
}

void LiveModeButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const bool on = button.getToggleState();
    auto area = button.getLocalBounds().toFloat();
    // The text starts after the inset and the lamp, (8 + 7) * scale = 15 px at scale 1.
    area.removeFromLeft ((lampInset + lampDiameter) * scale);

    g.setColour (on ? juce::Colour (0xfff2f2f2) : juce::Colour (0xff8a8d96));
    g.setFont (juce::Font (fontHeight * scale, juce::Font::bold).withExtraKerningFactor (0.15f));
    g.drawText (button.getButtonText(), area, juce::Justification::centred, false);
}
