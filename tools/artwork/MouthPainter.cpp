/*
 * Draws one frame of the animated mouth. paint clips to the rounded window and fills the recess.
 * It then builds the lip paths for the given openness, paints the interior through the opening,
 * and draws both lips, the corners and the rim shadow over it. The two lips and the opening are
 * built from the same inner-edge control points, so the lips cover the opening's border at every
 * openness. opennessForFrame maps strip frames 0..127 linearly onto openness 0..1.
 */
#include "MouthPainter.h"

#include "PanelLayout.h"

namespace
{
struct Lips
{
    juce::Path upper, lower, opening;
    juce::Point<float> left, right;
    float openingTop = 0.0f, openingBottom = 0.0f, width = 0.0f;
};

Lips shapeLips (juce::Point<float> centre, float openness)
{
    Lips lips;
    const float h = 112.0f * openness;
    const float w = 192.0f - 30.0f * openness;
    const float cx = centre.x, cy = centre.y;
    // At openness 0, h is 0 and w is 192; at openness 1, h is 112 and w is 162. up + down always
    // equals h, split one third above the centre line and two thirds below. At openness 0, up is
    // 1.5 and down is -1.5, so both inner edges share control points at cy - 2 and the opening
    // collapses to a line.
    const float up = 0.34f * h + 1.5f;
    const float down = 0.66f * h - 1.5f;
    lips.width = w;
    lips.left = { cx - 0.5f * w, cy + 1.0f };
    lips.right = { cx + 0.5f * w, cy + 1.0f };
    lips.openingTop = cy - up;
    lips.openingBottom = cy + down;
    const auto l = lips.left, r = lips.right;

    // A cubic with both controls at 4/3 of the wanted height peaks exactly at that height.
    const float k = 4.0f / 3.0f;
    auto upperInner = [&] (juce::Path& p)
    { p.cubicTo (cx - 0.30f * w, cy - k * up, cx + 0.30f * w, cy - k * up, r.x, r.y); };
    auto lowerInner = [&] (juce::Path& p)
    { p.cubicTo (cx - 0.30f * w, cy + k * down, cx + 0.30f * w, cy + k * down, r.x, r.y); };

    const float bowTop = cy - up - 21.0f;
    const float bowDip = cy - up - 14.0f;
    // The outer edge climbs to the two bow peaks at bowTop, dips 7 units at the centre, and falls
    // to the right corner. It returns along upperInner's curve in reverse. Because the bow is
    // placed relative to up, the lip stays 14 to 21 units thick at any openness.
    lips.upper.startNewSubPath (l);
    lips.upper.cubicTo (l.x + 0.14f * w, cy - up * 0.7f - 5.0f, cx - 0.30f * w, bowTop, cx - 0.13f * w, bowTop);
    lips.upper.quadraticTo (cx - 0.05f * w, bowTop, cx, bowDip);
    lips.upper.quadraticTo (cx + 0.05f * w, bowTop, cx + 0.13f * w, bowTop);
    lips.upper.cubicTo (cx + 0.30f * w, bowTop, r.x - 0.14f * w, cy - up * 0.7f - 5.0f, r.x, r.y);
    lips.upper.cubicTo (cx + 0.30f * w, cy - k * up, cx - 0.30f * w, cy - k * up, l.x, l.y);
    lips.upper.closeSubPath();

    const float chin = cy + down + 27.0f;
    // The inner edge runs left to right, then the outer edge goes round through the chin, 27 below
    // the opening, and back.
    lips.lower.startNewSubPath (l);
    lowerInner (lips.lower);
    lips.lower.cubicTo (r.x - 0.10f * w, cy + down * 0.8f + 12.0f, cx + 0.22f * w, chin + 2.0f, cx, chin);
    lips.lower.cubicTo (cx - 0.22f * w, chin + 2.0f, l.x + 0.10f * w, cy + down * 0.8f + 12.0f, l.x, l.y);
    lips.lower.closeSubPath();

    // The upper inner edge runs forward and the lower inner edge runs reversed: these are exactly
    // the curves that bound the two lips.
    lips.opening.startNewSubPath (l);
    upperInner (lips.opening);
    lips.opening.cubicTo (cx + 0.30f * w, cy + k * down, cx - 0.30f * w, cy + k * down, l.x, l.y);
    lips.opening.closeSubPath();
    return lips;
}

void paintInterior (juce::Graphics& g, const Lips& lips, float openness)
{
    // At openness 0 the opening has no area, so nothing inside it would show.
    if (openness <= 0.0f)
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (lips.opening);
    const auto box = lips.opening.getBounds();
    const float cx = box.getCentreX();
    // openingBottom - openingTop is up + down, so this h equals shapeLips' h.
    const float h = lips.openingBottom - lips.openingTop;

    juce::ColourGradient throat (juce::Colour (0xff030102), cx, box.getCentreY(), juce::Colour (0xff3a0b12), cx, box.getBottom() + 10.0f, true);
    g.setGradientFill (throat);
    g.fillRect (box.expanded (2.0f));

    // Tongue, low in the mouth.
    g.setColour (juce::Colour (0xff9c2c3a));
    // The centre sits 0.02h above the opening's bottom, so the clip shows only the upper half. At
    // openness 1 the tongue is about 90.7 x 56.
    g.fillEllipse (juce::Rectangle<float> (0.56f * lips.width, 0.5f * h).withCentre ({ cx, lips.openingBottom - 0.02f * h }));
    juce::ColourGradient tongueLight (juce::Colours::white.withAlpha (0.12f), cx, lips.openingBottom - 0.22f * h, juce::Colours::transparentWhite, cx,
                                      lips.openingBottom, false);
    g.setGradientFill (tongueLight);
    g.fillEllipse (juce::Rectangle<float> (0.56f * lips.width, 0.5f * h).withCentre ({ cx, lips.openingBottom - 0.02f * h }));

    // The lips shade the inside just below them.
    juce::ColourGradient shade (juce::Colours::black.withAlpha (0.55f), cx, lips.openingTop, juce::Colours::transparentBlack, cx,
                                lips.openingTop + 0.35f * h + 4.0f, false);
    g.setGradientFill (shade);
    g.fillRect (box.expanded (2.0f));

    // Upper and lower teeth: ivory, parted into single teeth by faint seams.
    // The part of each row nearer the lip lies in its shadow.
    auto teeth = [&] (float top, float height, float halfWidth, int count, bool upper)
    {
        const juce::Rectangle<float> row (cx - halfWidth, top, 2.0f * halfWidth, height);
        const juce::Colour lit (0xfff4f0e6), shaded (0xffb4ad9f);
        juce::ColourGradient enamel (upper ? shaded : lit, cx, top, upper ? lit : shaded, cx, top + height, false);
        g.setGradientFill (enamel);
        g.fillRoundedRectangle (row, 3.0f);
        g.setColour (juce::Colour (0x50403020));
        // count - 1 seams split the row into count equal teeth.
        for (int i = 1; i < count; ++i)
        {
            const float x = row.getX() + row.getWidth() * (float) i / (float) count;
            g.drawLine (x, top, x, top + height, 0.8f);
        }
    };
    // The upper row starts 4 units above the opening, where the clip hides it, and its height
    // grows with h: h 28 gives 10.16, and h 112 is capped at 17. The lower row is min(10, 0.12h)
    // tall and ends 2 below the opening's bottom.
    teeth (lips.openingTop - 4.0f, juce::jmin (17.0f, 4.0f + 0.22f * h), 0.31f * lips.width, 8, true);
    const float lowerHeight = juce::jmin (10.0f, 0.12f * h);
    teeth (lips.openingBottom - lowerHeight + 2.0f, lowerHeight + 2.0f, 0.24f * lips.width, 6, false);
}

void paintLip (juce::Graphics& g, const juce::Path& lip, bool isUpper)
{
    const auto box = lip.getBounds();
    // Three stops: the upper lip darkens toward its top and the lower lip toward its bottom.
    juce::ColourGradient flesh (juce::Colour (isUpper ? 0xff8e1f2b : 0xffb02b35), box.getCentreX(), box.getY(), juce::Colour (isUpper ? 0xffc23a43 : 0xff6a1520),
                                box.getCentreX(), box.getBottom(), false);
    flesh.addColour (0.5, juce::Colour (isUpper ? 0xffb5323c : 0xffc8414a));
    g.setGradientFill (flesh);
    g.fillPath (lip);

    // The state is saved after the fill, so only the sheen and outline are clipped. Under the
    // clip, only the inner half of the 1.2 stroke shows.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (lip);
    // A sheen where the light falls: the upper half of the lower lip, the top rim of the upper lip.
    const auto sheenArea = isUpper ? box.withHeight (box.getHeight() * 0.45f).reduced (box.getWidth() * 0.2f, 0.0f)
                                   : box.withTrimmedTop (box.getHeight() * 0.12f).withHeight (box.getHeight() * 0.4f).reduced (box.getWidth() * 0.22f, 0.0f);
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (isUpper ? 0.14f : 0.30f), sheenArea.getCentreX(), sheenArea.getCentreY(),
                                juce::Colours::transparentWhite, sheenArea.getRight(), sheenArea.getCentreY(), true);
    g.setGradientFill (sheen);
    g.fillEllipse (sheenArea);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.strokePath (lip, juce::PathStrokeType (1.2f));
}
} // namespace

float MouthPainter::opennessForFrame (int frame)
{
    // Frame 0 is closed, 127 is fully open and 64 gives about 0.504. Frames outside 0..127 clamp
    // to the ends.
    return juce::jlimit (0.0f, 1.0f, (float) frame / 127.0f);
}

void MouthPainter::paint (juce::Graphics& g, juce::Rectangle<float> window, float openness)
{
    juce::Graphics::ScopedSaveState state (g);
    juce::Path frame;
    frame.addRoundedRectangle (window, PanelLayout::mouthWindowCorner);
    g.reduceClipRegion (frame);

    // A dark recess with a warm light from below, where the speaker is.
    const auto centre = window.getCentre();
    juce::ColourGradient back (juce::Colour (0xff4a3832), centre.x, centre.y + 10.0f, juce::Colour (0xff1b1718), centre.x,
                               window.getBottom() + 70.0f, true);
    g.setGradientFill (back);
    g.fillRect (window);

    const auto lips = shapeLips (centre.translated (0.0f, -8.0f), openness);
    paintInterior (g, lips, openness);
    // The lips are painted after the interior so their edges cover the opening's border.
    paintLip (g, lips.upper, true);
    paintLip (g, lips.lower, false);

    // Where the lips meet: a dark seam and corners.
    g.setColour (juce::Colour (0xff1a0406).withAlpha (0.85f));
    for (const auto& corner : { lips.left, lips.right })
        g.fillEllipse (juce::Rectangle<float> (5.0f, 4.0f).withCentre (corner));
    // Below 0.02 the opening is at most about 2.2 units tall, so a 2-unit stroke along it draws
    // the line between closed lips.
    if (openness < 0.02f)
        g.strokePath (lips.opening, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Inner shadow of the window's rim.
    juce::ColourGradient rim (juce::Colours::black.withAlpha (0.7f), centre.x, window.getY(), juce::Colours::transparentBlack, centre.x, window.getY() + 26.0f,
                              false);
    // Drawn last, this shadow also darkens the lips near the window's top edge.
    g.setGradientFill (rim);
    g.fillRect (window);
}
