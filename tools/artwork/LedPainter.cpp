/*
 * Draws one PanelLayout lamp either dark, as baked into the faceplate, or glowing, as on its LED
 * overlay. Both paths start from lensOf, which turns the lamp's shape into a fillable path. The
 * seam is handled separately in each: it gets a groove or stroked glow instead of a bezel or halo.
 */
#include "LedPainter.h"

using Shape = PanelLayout::Lamp::Shape;

juce::Path LedPainter::lensOf (const PanelLayout::Lamp& lamp)
{
    juce::Path lens;
    switch (lamp.shape)
    {
        case Shape::dot:
            lens.addEllipse (lamp.area);
            break;
        case Shape::segment:
            lens.addRoundedRectangle (lamp.area, 1.5f);
            break;
        case Shape::seam:
        {
            juce::Path outline;
            outline.addRoundedRectangle (lamp.area, PanelLayout::upperDeckCorner);
            // The seam lens is the 2-unit stroke of the deck outline, turned into a filled shape,
            // so fillPath paints a ring rather than the whole rectangle.
            juce::PathStrokeType (2.0f).createStrokedPath (lens, outline);
            break;
        }
    }
    return lens;
}

void LedPainter::paintUnlit (juce::Graphics& g, const PanelLayout::Lamp& lamp)
{
    const auto lens = lensOf (lamp);
    const auto box = lamp.area;
    if (lamp.shape == Shape::seam)
    {
        // A light pipe sunk in a groove: dark, with the lower edge of the groove catching light.
        juce::Path outline;
        outline.addRoundedRectangle (box, PanelLayout::upperDeckCorner);
        g.setColour (juce::Colours::black.withAlpha (0.75f));
        g.strokePath (outline, juce::PathStrokeType (4.0f));
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        // The same outline, 1 unit wide and shifted 2.5 down, lights the groove's lower edge.
        g.strokePath (outline, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.0f, 2.5f));
        g.setColour (lamp.colour.withMultipliedBrightness (0.28f).withMultipliedSaturation (0.6f));
        g.fillPath (lens);
        return;
    }

    // A tinted lens in a black bezel, with a speck of reflected light.
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    // Scaling about the centre by 1 + 3/size makes the bezel 3 units larger in each dimension: a 9
    // x 9 dot gets a 12 x 12 bezel.
    g.fillPath (lens, juce::AffineTransform::scale (1.0f + 3.0f / box.getWidth(), 1.0f + 3.0f / box.getHeight(), box.getCentreX(), box.getCentreY()));
    juce::ColourGradient glass (lamp.colour.withMultipliedBrightness (0.42f).withMultipliedSaturation (0.75f), box.getCentreX(), box.getY(),
                                lamp.colour.withMultipliedBrightness (0.16f), box.getCentreX(), box.getBottom(), false);
    g.setGradientFill (glass);
    g.fillPath (lens);
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.fillEllipse (box.getX() + box.getWidth() * 0.25f, box.getY() + box.getHeight() * 0.15f, box.getWidth() * 0.3f, box.getHeight() * 0.25f);
}

void LedPainter::paintLit (juce::Graphics& g, const PanelLayout::Lamp& lamp)
{
    const auto lens = lensOf (lamp);
    const auto box = lamp.area;
    const bool seam = lamp.shape == Shape::seam;

    // The glow spilling over the panel, then the lens itself, white-hot at its core.
    if (seam)
    {
        juce::Path outline;
        outline.addRoundedRectangle (box, PanelLayout::upperDeckCorner);
        // Four strokes run from wide and faint to narrow and strong, and their overlap builds
        // alpha toward the seam line.
        for (const auto& [width, alpha] : { std::pair { 16.0f, 0.05f }, { 10.0f, 0.08f }, { 6.0f, 0.14f }, { 3.5f, 0.3f } })
        {
            g.setColour (lamp.colour.withAlpha (alpha));
            g.strokePath (outline, juce::PathStrokeType (width));
        }
    }
    else
    {
        // The halo grows each side by 1.1 times the larger dimension, so a 9 x 9 dot gives a 28.8
        // x 28.8 halo that fades to zero alpha at its edge.
        const auto halo = box.expanded (juce::jmax (box.getWidth(), box.getHeight()) * 1.1f);
        juce::ColourGradient glow (lamp.colour.withAlpha (0.5f), halo.getCentreX(), halo.getCentreY(), lamp.colour.withAlpha (0.0f), halo.getRight(),
                                   halo.getCentreY(), true);
        glow.addColour (0.35, lamp.colour.withAlpha (0.22f));
        g.setGradientFill (glow);
        g.fillEllipse (halo);
        juce::DropShadow (lamp.colour.brighter (0.3f).withAlpha (0.9f), 3, {}).drawForPath (g, lens);
    }

    juce::ColourGradient glass (lamp.colour.brighter (0.9f), box.getCentreX(), box.getCentreY(), lamp.colour, box.getRight(), box.getBottom(), true);
    // The seam gets a flat bright colour. Other lenses get a radial gradient from a near-white
    // centre to the lamp colour at the box's corner.
    if (seam)
        g.setColour (lamp.colour.brighter (0.6f));
    else
        g.setGradientFill (glass);
    g.fillPath (lens);
    if (! seam)
    {
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.fillEllipse (box.getX() + box.getWidth() * 0.25f, box.getY() + box.getHeight() * 0.15f, box.getWidth() * 0.3f, box.getHeight() * 0.25f);
    }
}
