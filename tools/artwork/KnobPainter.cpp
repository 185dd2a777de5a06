/*
 * Renders the effect knob as a strip of frames. The constructor paints the parts that never move
 * (skirt, machined top, chamfer) once into a cached image at the artwork's pixel density.
 * paintFrame then blits that image into one frame and draws the knurling and pointer turned to the
 * frame's angle. angleForFrame and paintSocket's scale dots share one 288-degree travel, so the
 * pointer and the printed scale line up. The static socket painters draw straight onto the
 * faceplate in faceplate units and use no scale of their own.
 */
#include "KnobPainter.h"

#include "ArtworkStyle.h"

namespace
{
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return centre.getPointOnCircumference (radius, angle);
}
} // namespace

float KnobPainter::capRadius (juce::Rectangle<float> knobArea)
{
    // Half the shorter side less half a unit: a 40 x 40 area gives 19.5, so the cap's outline
    // stays inside the area.
    return 0.5f * juce::jmin (knobArea.getWidth(), knobArea.getHeight()) - 0.5f;
}

float KnobPainter::angleForFrame (int frame)
{
    // Linear over 128 frames: frame 0 gives startAngle and 127 gives endAngle. Twelve o'clock (2π)
    // falls at frame 63.5, so no frame points exactly straight up.
    return startAngle + (endAngle - startAngle) * (float) frame / 127.0f;
}

KnobPainter::KnobPainter (juce::Rectangle<float> knobArea, float pixelScale)
    : area (knobArea.withZeroOrigin())
    , scale (pixelScale)
{
    // The image is ARGB and cleared, so everything outside the round skirt stays transparent when
    // it is blitted into a frame. The scale transform below lets every later coordinate be given
    // in faceplate units.
    body = juce::Image (juce::Image::ARGB, juce::roundToInt (area.getWidth() * scale), juce::roundToInt (area.getHeight() * scale), true);
    juce::Graphics g (body);
    g.addTransform (juce::AffineTransform::scale (scale));

    const auto centre = area.getCentre();
    const float r = capRadius (area);

    // Skirt: dark anodised, brighter towards the light.
    juce::ColourGradient skirt (juce::Colour (0xff3a3d44), centre.x, centre.y - r, juce::Colour (0xff111215), centre.x, centre.y + r, false);
    g.setGradientFill (skirt);
    g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre));

    // Machined top: an anisotropic sheen made of thin wedges, brightest facing the light.
    const float top = r * 0.72f;
    constexpr int wedges = 96;
    for (int i = 0; i < wedges; ++i)
    {
        // Each wedge spans 1/96 of a turn. The extra 0.01 rad makes neighbours overlap, so their
        // antialiased edges leave no hairline gaps.
        const float a0 = juce::MathConstants<float>::twoPi * (float) i / (float) wedges;
        const float a1 = juce::MathConstants<float>::twoPi * (float) (i + 1) / (float) wedges + 0.01f;
        const float mid = 0.5f * (a0 + a1);
        // Doubling the angle repeats the band every half turn, giving two bright bands on opposite
        // sides that peak at mid = -0.6 and π - 0.6. Lift runs from 0 at angle 0 to 1 at π. The
        // final mix toward the light grey therefore ranges from 0 to 0.65.
        const float sheen = 0.5f + 0.5f * std::cos (2.0f * (mid + 0.6f));
        const float lift = 0.5f + 0.5f * -std::cos (mid);
        const auto shade = juce::Colour (0xff2a2c31).interpolatedWith (juce::Colour (0xff767a82), 0.65f * sheen * (0.45f + 0.55f * lift));
        juce::Path wedge;
        wedge.addPieSegment (juce::Rectangle<float> (2.0f * top, 2.0f * top).withCentre (centre), a0, a1, 0.0f);
        g.setColour (shade);
        g.fillPath (wedge);
    }
    // Soft dome light and the chamfer between top and skirt.
    juce::ColourGradient dome (juce::Colours::white.withAlpha (0.10f), centre.x - top * 0.3f, centre.y - top * 0.5f,
                               juce::Colours::transparentWhite, centre.x, centre.y + top, true);
    g.setGradientFill (dome);
    g.fillEllipse (juce::Rectangle<float> (2.0f * top, 2.0f * top).withCentre (centre));
    juce::ColourGradient chamfer (juce::Colours::white.withAlpha (0.45f), centre.x, centre.y - top, juce::Colours::black.withAlpha (0.6f),
                                  centre.x, centre.y + top, false);
    g.setGradientFill (chamfer);
    g.drawEllipse (juce::Rectangle<float> (2.0f * top, 2.0f * top).withCentre (centre), 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    // The diameter and the stroke are both reduced by 0.6, so this dark ring lies just inside the
    // skirt's edge, between r - 0.6 and r.
    g.drawEllipse (juce::Rectangle<float> (2.0f * r - 0.6f, 2.0f * r - 0.6f).withCentre (centre), 0.6f);
}

void KnobPainter::paintFrame (juce::Graphics& g, juce::Rectangle<int> frame, float angle) const
{
    // The saved state restores clip and transform on return. The clip keeps ridges and pointer
    // from spilling into neighbouring frames of the strip.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (frame);
    // This blit comes before the transform is added, because body is already at pixel density and
    // would otherwise be scaled twice.
    g.drawImageAt (body, frame.getX(), frame.getY());
    // The transform scales first and then translates by the frame's pixel origin, so the rest
    // draws in faceplate units inside this frame.
    g.addTransform (juce::AffineTransform::scale (scale).translated ((float) frame.getX(), (float) frame.getY()));

    const auto centre = area.getCentre();
    const float r = capRadius (area);
    const float top = r * 0.72f;

    // Knurling on the skirt turns with the knob.
    constexpr int ridges = 40;
    for (int i = 0; i < ridges; ++i)
    {
        const float a = angle + juce::MathConstants<float>::twoPi * (float) i / (float) ridges;
        const float facing = 0.5f + 0.5f * -std::cos (a);
        g.setColour (juce::Colours::white.withAlpha (0.05f + 0.13f * facing));
        g.drawLine ({ polar (centre, top + 1.2f, a), polar (centre, r - 0.8f, a) }, 0.7f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawLine ({ polar (centre, top + 1.2f, a + 0.06f), polar (centre, r - 0.8f, a + 0.06f) }, 0.6f);
    }

    // Pointer: an ivory line across the top and a notch through the skirt.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // This wider black copy, 0.8 units lower, is the ivory line's drop shadow, so it has to be
    // drawn first.
    g.drawLine ({ polar (centre, r * 0.22f, angle).translated (0.0f, 0.8f), polar (centre, top - 1.0f, angle).translated (0.0f, 0.8f) }, 2.6f);
    g.setColour (juce::Colour (0xfff6f2e6));
    g.drawLine ({ polar (centre, r * 0.22f, angle), polar (centre, top - 1.0f, angle) }, 2.2f);
    g.setColour (ArtworkStyle::accent);
    g.drawLine ({ polar (centre, top + 1.5f, angle), polar (centre, r - 1.0f, angle) }, 2.0f);
}

void KnobPainter::paintSocket (juce::Graphics& g, juce::Rectangle<float> knobArea)
{
    const auto centre = knobArea.getCentre();
    const float r = capRadius (knobArea);

    // Recess: darker than the plate, its lower lip catching the light.
    const auto hole = juce::Rectangle<float> (2.0f * r + 5.0f, 2.0f * r + 5.0f).withCentre (centre);
    // The recess radius is r + 2.5, so a dark ring shows around the cap.
    g.setColour (ArtworkStyle::recess);
    g.fillEllipse (hole);
    juce::ColourGradient lip (juce::Colours::black.withAlpha (0.8f), centre.x, hole.getY(), juce::Colours::white.withAlpha (0.28f), centre.x,
                              hole.getBottom(), false);
    g.setGradientFill (lip);
    g.drawEllipse (hole, 1.0f);

    // Scale: eleven dots over the travel, the ends a little larger.
    for (int i = 0; i <= 10; ++i)
    {
        // The dots use the same sweep as angleForFrame, so dot i lies where frame 12.7·i points.
        // They sit at r + 6, outside the recess edge.
        const float a = startAngle + (endAngle - startAngle) * (float) i / 10.0f;
        const float size = (i == 0 || i == 10) ? 2.6f : 1.7f;
        g.setColour (i == 0 || i == 10 ? ArtworkStyle::print : ArtworkStyle::printDim);
        g.fillEllipse (juce::Rectangle<float> (size, size).withCentre (polar (centre, r + 6.0f, a)));
    }
}

void KnobPainter::paintSynthSocket (juce::Graphics& g, juce::Rectangle<float> knobArea)
{
    const auto centre = knobArea.getCentre();
    // Unlike capRadius, this adds 1.5 to the radius, so the disc reaches beyond the knob area.
    const float r = 0.5f * juce::jmin (knobArea.getWidth(), knobArea.getHeight()) + 1.5f;

    const auto disc = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre);
    juce::ColourGradient well (juce::Colour (0xff060708), centre.x, centre.y, juce::Colour (0xff17191d), centre.x + r, centre.y, true);
    g.setGradientFill (well);
    g.fillEllipse (disc);
    juce::ColourGradient lip (juce::Colours::black.withAlpha (0.9f), centre.x, disc.getY(), juce::Colours::white.withAlpha (0.3f), centre.x,
                              disc.getBottom(), false);
    g.setGradientFill (lip);
    // The reduction keeps the 1.2-wide ring centred half a unit inside the disc's edge.
    g.drawEllipse (disc.reduced (0.5f), 1.2f);

    // A small domed hub for the pointer to start from.
    const float hub = r * 0.3f;
    juce::ColourGradient dome (juce::Colour (0xff4a4d54), centre.x, centre.y - hub, juce::Colour (0xff141518), centre.x, centre.y + hub, false);
    g.setGradientFill (dome);
    g.fillEllipse (juce::Rectangle<float> (2.0f * hub, 2.0f * hub).withCentre (centre));
}
