/*
 * Paints the two full-size faceplate layers. paintBase fills the body pixel by pixel with a
 * brushed texture. It then draws, in a Graphics scaled to faceplate units, the screws, upper deck,
 * header, taskbar, lower deck and unlit lamps, so one scale factor serves every output resolution.
 * paintShadows builds a separate transparent layer: drop shadows of the plates and mouth bezel,
 * cut away where they would fall on the casting faces, then knob cap shadows on top. Positions
 * come from FaceplateLayout and PanelLayout, and colours and fonts from ArtworkStyle.
 */
#include "FaceplatePainter.h"

#include "ArtworkStyle.h"
#include "KnobPainter.h"
#include "LedPainter.h"
#include "PanelLayout.h"

namespace
{
using Rect = juce::Rectangle<float>;
namespace fl = FaceplateLayout;

// The case outline leaves a 3-unit margin on every side of a 1920 by 1080 face, since 3 + 1914 + 3
// = 1920 and 3 + 1074 + 3 = 1080.
const Rect device { 3.0f, 3.0f, 1914.0f, 1074.0f };
constexpr float deviceCorner = 18.0f;

juce::Image blank (float scale)
{
    // A transparent ARGB image of the layout's width and height times scale, rounded to whole
    // pixels.
    return { juce::Image::ARGB, juce::roundToInt (fl::width * scale), juce::roundToInt (fl::height * scale), true };
}

// A raised key of the taskbar, its icon drawn by the caller.
void paintKey (juce::Graphics& g, Rect cell)
{
    // The key sits 4 units inside its cell. Its face shades from light at the top to dark at the
    // bottom, and its outline runs from a faint white rim down to a dark one.
    const auto key = cell.reduced (4.0f);
    juce::ColourGradient face (juce::Colour (0xff41444b), key.getCentreX(), key.getY(), juce::Colour (0xff232529), key.getCentreX(), key.getBottom(), false);
    g.setGradientFill (face);
    g.fillRoundedRectangle (key, 5.0f);
    juce::ColourGradient edge (juce::Colours::white.withAlpha (0.22f), key.getCentreX(), key.getY(), juce::Colours::black.withAlpha (0.6f), key.getCentreX(),
                               key.getBottom(), false);
    g.setGradientFill (edge);
    g.drawRoundedRectangle (key.reduced (0.5f), 5.0f, 1.0f);
}

// The tip is the right-hand point and the base lies width units to its left. For example, tip
// (100, 50) with width 10 and height 13 gives a base at x 90 running from y 43.5 to 56.5.
void fillTriangle (juce::Graphics& g, juce::Point<float> tip, float width, float height)
{
    juce::Path p;
    p.addTriangle (tip, { tip.x - width, tip.y - 0.5f * height }, { tip.x - width, tip.y + 0.5f * height });
    g.fillPath (p);
}
} // namespace

juce::Image FaceplatePainter::paintBase (float scale)
{
    auto image = blank (scale);
    // The body's pixels are written before the Graphics below exists, so everything drawn after it
    // lands on top of the brushed texture.
    paintBody (image);

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    // One screw at each corner, 34 units in, each with its own slot angle in radians.
    for (const auto& [x, y, slot] : { std::tuple { 34.0f, 34.0f, 0.6f }, { 1886.0f, 34.0f, 2.1f }, { 34.0f, 1046.0f, 1.2f }, { 1886.0f, 1046.0f, 0.2f } })
        paintScrew (g, { x, y }, slot);

    paintUpperDeck (g);
    paintHeader (g);
    paintTaskbar (g);
    paintLowerDeck (g);

    // Unlit lamps are drawn last so they sit above the decks and plates.
    for (const auto& lamp : PanelLayout::lamps())
        LedPainter::paintUnlit (g, lamp);
    return image;
}

void FaceplatePainter::paintBody (juce::Image& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    // The scale is recovered from the image width, so paintBody needs only the image.
    const float scale = (float) w / fl::width;

    // Brushed along x: each row keeps one tint that drifts slowly, so the grain is fine
    // across and long along the panel.
    {
        // A fixed seed makes the grain the same on every render.
        juce::Random random (0x5a17);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        // Seventeen knots give sixteen spans of slow tint drift across the width of each row.
        std::vector<float> knots (17);
        for (int y = 0; y < h; ++y)
        {
            // fy runs from 0 on the top row to 1 on the bottom row, blending the body colour from
            // its top shade to its bottom shade.
            const float fy = (float) y / (float) (h - 1);
            const auto tint = ArtworkStyle::bodyTop.interpolatedWith (ArtworkStyle::bodyBottom, fy);
            // Each row gets an offset of up to plus or minus 2.5 levels, and each knot up to plus
            // or minus 1.5, so a channel moves by at most 4 levels.
            const float row = (random.nextFloat() - 0.5f) * 5.0f;
            for (auto& k : knots)
                k = (random.nextFloat() - 0.5f) * 3.0f;
            for (int x = 0; x < w; ++x)
            {
                // Straight-line blend between neighbouring knots. At x = w/2, pos is 8.0, so the
                // pixel takes knot 8 unchanged.
                const float pos = (float) x / (float) w * (float) (knots.size() - 1);
                const auto i = (size_t) pos;
                const float frac = pos - (float) i;
                const float grain = row + knots[i] + (knots[juce::jmin (i + 1, knots.size() - 1)] - knots[i]) * frac;
                auto shade = [&] (juce::uint8 c)
                { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c + grain)); };
                pixels.setPixelColour (x, y, juce::Colour (shade (tint.getRed()), shade (tint.getGreen()), shade (tint.getBlue())));
            }
        }
    }

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    // A broad sheen from the upper left, then the rounded outline of the case.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.05f), 300.0f, 0.0f, juce::Colours::transparentWhite, 1300.0f, 900.0f, false);
    g.setGradientFill (sheen);
    g.fillRect (device);

    // Even-odd filling of a rectangle larger than the image with the rounded case cut out of it
    // fills only the margin and the corners outside the case.
    juce::Path outside;
    outside.addRectangle (-10.0f, -10.0f, fl::width + 20.0f, fl::height + 20.0f);
    // The winding rule is switched before the inner shape is added, so the overlap counts as a
    // hole rather than being filled twice.
    outside.setUsingNonZeroWinding (false);
    outside.addRoundedRectangle (device, deviceCorner);
    g.setColour (juce::Colour (0xff050506));
    g.fillPath (outside);

    // The case rim shades from a light top edge to a dark bottom edge.
    juce::ColourGradient edge (juce::Colours::white.withAlpha (0.30f), 0.0f, device.getY(), juce::Colours::black.withAlpha (0.8f), 0.0f, device.getBottom(),
                               false);
    g.setGradientFill (edge);
    g.drawRoundedRectangle (device.reduced (1.0f), deviceCorner, 2.0f);
}

void FaceplatePainter::paintScrew (juce::Graphics& g, juce::Point<float> centre, float slotAngle)
{
    // First a dark disc 3 units wider and 0.8 lower as the screw's shadow, then the shaded head,
    // then a cross slot.
    const float r = 8.0f;
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillEllipse (Rect (2.0f * r + 3.0f, 2.0f * r + 3.0f).withCentre (centre.translated (0.0f, 0.8f)));
    juce::ColourGradient head (juce::Colour (0xff8d9098), centre.x - r * 0.5f, centre.y - r, juce::Colour (0xff2c2e33), centre.x + r * 0.4f, centre.y + r,
                               false);
    g.setGradientFill (head);
    g.fillEllipse (Rect (2.0f * r, 2.0f * r).withCentre (centre));

    // Slot half-length is 0.72 times the radius. Angle 0 makes along horizontal, and across is
    // that vector turned a quarter turn.
    const auto along = juce::Point<float> (std::cos (slotAngle), std::sin (slotAngle)) * (r * 0.72f);
    const auto across = juce::Point<float> (-along.y, along.x);
    for (const auto& dir : { along, across })
    {
        g.setColour (juce::Colour (0xff17181b));
        g.drawLine ({ centre - dir, centre + dir }, 2.2f);
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.drawLine ({ centre - dir + juce::Point<float> (0.0f, 1.2f), centre + dir + juce::Point<float> (0.0f, 1.2f) }, 0.6f);
    }
}

void FaceplatePainter::paintPlate (juce::Graphics& g, Rect area, const char* title)
{
    constexpr float corner = 10.0f;
    // The plate face is 85% opaque, so the brushed body shows faintly through it.
    juce::ColourGradient face (ArtworkStyle::plateFace.withAlpha (0.85f), area.getX(), area.getY(), ArtworkStyle::plateFace.darker (0.35f).withAlpha (0.85f),
                               area.getX(), area.getBottom(), false);
    g.setGradientFill (face);
    g.fillRoundedRectangle (area, corner);

    juce::ColourGradient bevel (ArtworkStyle::plateEdgeLight, area.getX(), area.getY(), ArtworkStyle::plateEdgeDark, area.getX(), area.getBottom(), false);
    g.setGradientFill (bevel);
    g.drawRoundedRectangle (area.reduced (0.75f), corner, 1.5f);

    // Title beside the section lamp, and a rule that runs from it to the plate's right edge.
    const Rect titleBox { area.getX() + 32.0f, area.getY() + 7.0f, area.getWidth() - 48.0f, 22.0f };
    const auto font = ArtworkStyle::condensed (20.0f, true, 0.14f);
    g.setFont (font);
    g.setColour (ArtworkStyle::print);
    g.drawText (title, titleBox, juce::Justification::centredLeft, false);
    // The rule begins 12 units after the measured title width and stops 16 units short of the
    // plate's right edge.
    const float ruleX = titleBox.getX() + font.getStringWidthFloat (title) + 12.0f;
    g.setColour (ArtworkStyle::accent.withAlpha (0.55f));
    g.fillRect (Rect (ruleX, titleBox.getCentreY() - 0.75f, area.getRight() - 16.0f - ruleX, 1.5f));
}

void FaceplatePainter::paintCaption (juce::Graphics& g, Rect knob, const char* text)
{
    g.setFont (ArtworkStyle::condensed (fl::knobNameFontHeight, false, 0.02f));
    g.setColour (ArtworkStyle::print);
    // The caption is limited to one line and may be squeezed to 80% of its width to fit the
    // caption area given by knobNameFor.
    g.drawFittedText (text, fl::knobNameFor (knob).toNearestInt(), juce::Justification::centred, 1, 0.8f);
}

void FaceplatePainter::paintHeader (juce::Graphics& g)
{
    const Rect brand { 160.0f, 56.0f, 500.0f, 58.0f };
    g.setFont (ArtworkStyle::font (50.0f, true, 0.22f));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The brand name is drawn twice: first in dark ink 2 units lower as a shadow, then in print
    // colour on top.
    g.drawText ("PARLOTRON", brand.translated (0.0f, 2.0f), juce::Justification::centredLeft, false);
    g.setColour (ArtworkStyle::print);
    g.drawText ("PARLOTRON", brand, juce::Justification::centredLeft, false);

    g.setFont (ArtworkStyle::condensed (14.0f, false, 0.42f));
    g.setColour (ArtworkStyle::accent);
    g.drawText ("ANALOG TALKBOX EMULATOR", Rect (163.0f, 116.0f, 500.0f, 18.0f), juce::Justification::centredLeft, false);

    g.setFont (ArtworkStyle::font (24.0f, true, 0.3f));
    g.setColour (ArtworkStyle::print);
    g.drawText ("QZ AUDIO", Rect (1360.0f, 66.0f, 400.0f, 30.0f), juce::Justification::centredRight, false);
    g.setFont (ArtworkStyle::condensed (13.0f, false, 0.35f));
    g.setColour (ArtworkStyle::printDim);
    g.drawText ("MODEL PT-1  /  VOICE + MIDI", Rect (1360.0f, 100.0f, 400.0f, 18.0f), juce::Justification::centredRight, false);
}

void FaceplatePainter::paintTaskbar (juce::Graphics& g)
{
    const auto bezel = PanelLayout::taskbarBezel;
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (bezel, 10.0f);
    juce::ColourGradient lip (juce::Colours::black.withAlpha (0.8f), 0.0f, bezel.getY(), juce::Colours::white.withAlpha (0.18f), 0.0f, bezel.getBottom(), false);
    g.setGradientFill (lip);
    g.drawRoundedRectangle (bezel.reduced (0.5f), 10.0f, 1.2f);

    for (const auto& cell : { fl::burgerSrc, fl::saveSrc, fl::prevSrc, fl::nextSrc })
        paintKey (g, cell);

    g.setColour (ArtworkStyle::print);
    const auto burger = fl::burgerSrc.getCentre();
    // Three menu bars, 6 units apart, centred on the burger key.
    for (int i = -1; i <= 1; ++i)
        g.fillRoundedRectangle (Rect (18.0f, 2.4f).withCentre (burger.translated (0.0f, 6.0f * (float) i)), 1.2f);

    // A floppy disk: body, shutter and label.
    const auto disk = Rect (18.0f, 18.0f).withCentre (fl::saveSrc.getCentre());
    juce::Path body;
    // The disk body is a square whose top-right corner is cut off 4 units along each edge.
    body.startNewSubPath (disk.getX(), disk.getY());
    body.lineTo (disk.getRight() - 4.0f, disk.getY());
    body.lineTo (disk.getRight(), disk.getY() + 4.0f);
    body.lineTo (disk.getRight(), disk.getBottom());
    body.lineTo (disk.getX(), disk.getBottom());
    body.closeSubPath();
    g.fillPath (body);
    g.setColour (juce::Colour (0xff2e3035));
    // Dark shutter near the top and label area near the bottom, with a light slot painted into the
    // shutter after them.
    g.fillRect (Rect (disk.getX() + 4.0f, disk.getY() + 1.5f, 8.5f, 5.0f));
    g.fillRoundedRectangle (Rect (disk.getX() + 3.0f, disk.getY() + 10.0f, 12.0f, 6.5f), 1.0f);
    g.setColour (ArtworkStyle::print);
    g.fillRect (Rect (disk.getX() + 9.0f, disk.getY() + 2.5f, 2.0f, 3.0f));

    const auto prev = fl::prevSrc.getCentre(), next = fl::nextSrc.getCentre();
    // Rotating half a turn about the previous key's centre turns the right-pointing triangle into
    // a left-pointing one. Saving and restoring the state limits the rotation to that triangle.
    g.saveState();
    g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi, prev.x, prev.y));
    fillTriangle (g, prev.translated (5.0f, 0.0f), 10.0f, 13.0f);
    g.restoreState();
    fillTriangle (g, next.translated (5.0f, 0.0f), 10.0f, 13.0f);

    // The preset field: a light label strip the dropdown writes black text on.
    const auto field = fl::dropdownSrc.reduced (3.0f, 4.0f);
    juce::ColourGradient paper (ArtworkStyle::presetField.brighter (0.08f), 0.0f, field.getY(), ArtworkStyle::presetField.darker (0.12f), 0.0f,
                                field.getBottom(), false);
    g.setGradientFill (paper);
    g.fillRoundedRectangle (field, 5.0f);
    // An inner shadow fades from the top edge of the field to clear 6 units down.
    juce::ColourGradient inner (juce::Colours::black.withAlpha (0.35f), 0.0f, field.getY(), juce::Colours::transparentBlack, 0.0f, field.getY() + 6.0f, false);
    g.setGradientFill (inner);
    g.fillRoundedRectangle (field, 5.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (field, 5.0f, 1.0f);

    juce::Path chevron;
    // The chevron's point sits 16 units in from the field's right edge, just below centre. Both
    // arms rise 3 units from it, so it points down.
    const auto c = juce::Point<float> (field.getRight() - 16.0f, field.getCentreY() + 2.0f);
    chevron.startNewSubPath (c.translated (-5.0f, -3.0f));
    chevron.lineTo (c);
    chevron.lineTo (c.translated (5.0f, -3.0f));
    g.setColour (juce::Colour (0xff5a5850));
    g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void FaceplatePainter::paintUpperDeck (juce::Graphics& g)
{
    const auto deck = PanelLayout::upperDeck;
    g.setColour (juce::Colours::black.withAlpha (0.10f));
    g.fillRoundedRectangle (deck, PanelLayout::upperDeckCorner);

    paintPlate (g, PanelLayout::synthPlate.area, PanelLayout::synthPlate.title);
    paintPlate (g, PanelLayout::voicePlate.area, PanelLayout::voicePlate.title);
    for (int i = 0; i < fl::numSynthKnobs; ++i)
    {
        // Only sockets and captions are painted here, with no knob caps drawn for the synth knobs.
        KnobPainter::paintSynthSocket (g, fl::synthKnobSrc[(size_t) i]);
        paintCaption (g, fl::synthKnobSrc[(size_t) i], PanelLayout::synthCaptions[(size_t) i]);
    }

    // Mouth bezel: a raised, turned ring around the window.
    const auto bezel = PanelLayout::mouthBezel;
    juce::ColourGradient ring (juce::Colour (0xff5b5f67), 0.0f, bezel.getY(), juce::Colour (0xff1c1d21), 0.0f, bezel.getBottom(), false);
    g.setGradientFill (ring);
    g.fillRoundedRectangle (bezel, 28.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (bezel, 28.0f, 1.0f);
    g.setColour (ArtworkStyle::recess);
    // The recess extends 1.5 units past the mouth window, and its corner radius grows by the same
    // amount so the curves stay concentric.
    g.fillRoundedRectangle (fl::mouthSrc.expanded (1.5f), PanelLayout::mouthWindowCorner + 1.5f);

    // Speaker grille below the mouth.
    const Rect grille { 640.0f, 470.0f, 640.0f, 100.0f };
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRoundedRectangle (grille.expanded (8.0f), 12.0f);
    for (int row = 0; row < 10; ++row)
    {
        // Ten rows 10 units apart. Odd rows shift 5 units, which staggers the holes.
        const float y = grille.getY() + 5.0f + (float) row * 10.0f;
        const float shift = (row % 2) * 5.0f;
        for (float x = grille.getX() + 5.0f + shift; x < grille.getRight() - 3.0f; x += 10.0f)
        {
            // A faint highlight 0.8 units below each hole shows as a lit lower rim once the dark
            // hole is drawn over it.
            g.setColour (juce::Colours::white.withAlpha (0.09f));
            g.fillEllipse (Rect (5.0f, 5.0f).withCentre ({ x, y + 0.8f }));
            g.setColour (juce::Colour (0xff060607));
            g.fillEllipse (Rect (5.0f, 5.0f).withCentre ({ x, y }));
        }
    }

    // Milled vents under the synth and voice plates.
    for (const auto* plate : { &PanelLayout::synthPlate, &PanelLayout::voicePlate })
        for (int i = 0; i < 8; ++i)
        {
            // Eight slots 26 units apart from y 456, each 280 units wide and centred on its plate.
            const auto slot = Rect (280.0f, 5.0f).withCentre ({ plate->area.getCentreX(), 456.0f + (float) i * 26.0f });
            g.setColour (juce::Colour (0xff0a0b0d).withAlpha (0.65f));
            g.fillRoundedRectangle (slot, 3.0f);
            g.setColour (juce::Colours::white.withAlpha (0.07f));
            g.drawLine (slot.getX() + 3.0f, slot.getBottom() + 0.6f, slot.getRight() - 3.0f, slot.getBottom() + 0.6f, 1.0f);
        }
}

void FaceplatePainter::paintLowerDeck (juce::Graphics& g)
{
    // The effects share one sunken deck, titled in the gap above the plates.
    const auto deck = PanelLayout::lowerDeck;
    g.setColour (juce::Colours::black.withAlpha (0.12f));
    g.fillRoundedRectangle (deck, PanelLayout::upperDeckCorner);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (deck, PanelLayout::upperDeckCorner, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle (deck.translated (0.0f, 1.5f), PanelLayout::upperDeckCorner, 1.0f);
    const auto titleFont = ArtworkStyle::condensed (13.0f, true, 0.5f);
    // The title box is the measured text width plus 8 units, centred 30 units below the top of the
    // deck.
    const Rect effectsTitle = Rect (titleFont.getStringWidthFloat ("EFFECTS") + 8.0f, 16.0f).withCentre ({ deck.getCentreX(), deck.getY() + 30.0f });
    g.setFont (titleFont);
    g.setColour (ArtworkStyle::printDim);
    g.drawText ("EFFECTS", effectsTitle, juce::Justification::centred, false);
    for (const float side : { -1.0f, 1.0f })
    {
        // Each rule starts 16 units beyond the title box and ends 640 units from the deck's
        // centre. On the left side inner lies right of outer, so jmin and jmax put the edges in
        // order.
        const float inner = deck.getCentreX() + side * (effectsTitle.getWidth() * 0.5f + 16.0f);
        const float outer = deck.getCentreX() + side * 640.0f;
        g.fillRect (Rect::leftTopRightBottom (juce::jmin (inner, outer), effectsTitle.getCentreY() - 0.5f, juce::jmax (inner, outer), effectsTitle.getCentreY() + 0.5f));
    }

    for (size_t i = 0; i < PanelLayout::effectPlates.size(); ++i)
        paintPlate (g, PanelLayout::effectPlates[i].area, PanelLayout::effectPlates[i].title);

    for (int i = 0; i < fl::numEffectKnobs; ++i)
    {
        const auto r = fl::knobSrc[(size_t) i];
        KnobPainter::paintSocket (g, r);
        paintCaption (g, r, PanelLayout::knobCaptions[(size_t) i]);
    }

    // Signal flow from one section to the next.
    g.setColour (ArtworkStyle::printDim);
    // One arrow for each pair of neighbouring effect plates. It sits midway in the gap between
    // them, with its tip 5 units right of the midpoint, level with the next plate's centre.
    for (size_t i = 0; i + 1 < PanelLayout::effectPlates.size(); ++i)
    {
        const float x = 0.5f * (PanelLayout::effectPlates[i].area.getRight() + PanelLayout::effectPlates[i + 1].area.getX());
        fillTriangle (g, { x + 5.0f, PanelLayout::effectPlates[i + 1].area.getCentreY() }, 9.0f, 12.0f);
    }

    g.setFont (ArtworkStyle::condensed (13.0f, false, 0.45f));
    g.setColour (ArtworkStyle::printDim);
    // Footer line centred across the full width, 12 units below the deck.
    g.drawText ("QZ AUDIO  /  PARLOTRON PT-1  /  ANALOG TALKBOX EMULATOR", Rect (0.0f, deck.getBottom() + 12.0f, fl::width, 20.0f), juce::Justification::centred, false);
}

juce::Image FaceplatePainter::paintShadows (float scale)
{
    auto image = blank (scale);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));

        // Raised parts cast a shadow down and slightly right.
        auto castBy = [&] (Rect area, float corner, int blur, juce::Point<int> offset, float alpha)
        {
            juce::Path shape;
            shape.addRoundedRectangle (area, corner);
            // Each shadow is the blurred shape, moved by the offset, at the given darkness.
            juce::DropShadow (juce::Colours::black.withAlpha (alpha), blur, offset).drawForPath (g, shape);
        };
        castBy (PanelLayout::synthPlate.area, 10.0f, 14, { 2, 6 }, 0.6f);
        castBy (PanelLayout::voicePlate.area, 10.0f, 14, { 2, 6 }, 0.6f);
        for (const auto& plate : PanelLayout::effectPlates)
            castBy (plate.area, 10.0f, 14, { 2, 6 }, 0.6f);
        castBy (PanelLayout::mouthBezel, 28.0f, 22, { 3, 9 }, 0.75f);
    }

    // A shadow never falls on the face of the part that casts it.
    juce::Image faces (juce::Image::SingleChannel, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (faces);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (PanelLayout::synthPlate.area, 10.0f);
        g.fillRoundedRectangle (PanelLayout::voicePlate.area, 10.0f);
        for (const auto& plate : PanelLayout::effectPlates)
            g.fillRoundedRectangle (plate.area, 10.0f);
        g.fillRoundedRectangle (PanelLayout::mouthBezel, 28.0f);
    }
    {
        juce::Image::BitmapData shadowPixels (image, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData facePixels (faces, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto cover = facePixels.getPixelColour (x, y).getAlpha(); cover > 0)
                {
                    const auto c = shadowPixels.getPixelColour (x, y);
                    // Shadow alpha is scaled by the uncovered share. Full cover 255 clears it; an
                    // anti-aliased edge with cover 128 turns alpha 200 into 200 * 127 / 255 = 99.
                    shadowPixels.setPixelColour (x, y, c.withAlpha ((juce::uint8) (c.getAlpha() * (255 - cover) / 255)));
                }
    }

    // Knobs last: their shadows fall on the plates.
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // Cap shadows are added after the masking step, so they stay visible on the plate faces.
    for (const auto& knob : fl::knobSrc)
    {
        juce::Path cap;
        // The cap radius comes from KnobPainter, so each shadow matches the drawn cap.
        const float r = KnobPainter::capRadius (knob);
        cap.addEllipse (Rect (2.0f * r, 2.0f * r).withCentre (knob.getCentre()));
        juce::DropShadow (juce::Colours::black.withAlpha (0.85f), 7, { 1, 4 }).drawForPath (g, cap);
    }
    return image;
}
