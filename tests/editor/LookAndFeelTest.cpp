/*
 * Tests three look-and-feels by drawing them into images and sampling pixels: the synth knob's
 * geometry numbers and the arcs and pointer it paints, a taskbar button style that paints nothing
 * in any state, and the preset dropdown, whose box shows only scaled black text and whose popup
 * menu is a framed white list. Helpers sample the knob ring at an angle, compare colours within
 * small tolerances and count pixels that match a predicate over a region, so the expectations hold
 * despite antialiasing.
 */
#include "EditorTestSupport.h"

namespace
{
using namespace EditorTest;

// Angles run clockwise from twelve o'clock: 1.2π (216°) is about seven o'clock and 2.8π, one turn
// plus 144°, about five, so the 1.6π travel leaves a gap at the bottom and its midpoint, 2π,
// points straight up.
constexpr float startAngle = 1.2f * juce::MathConstants<float>::pi;
constexpr float endAngle = 2.8f * juce::MathConstants<float>::pi;

// A synth knob drawn alone on transparent pixels, magnified so the arcs are wide enough to sample.
juce::Image drawKnob (float sliderPos, int size)
{
    SynthVocalKnobLAF lookAndFeel;
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    lookAndFeel.drawRotarySlider (g, 0, 0, size, size, sliderPos, startAngle, endAngle, slider);
    return image;
}

juce::Colour onRing (const juce::Image& image, float angle)
{
    // Position 0 is enough here: only the centre and radius are used to find the point on the
    // ring.
    const auto g = SynthVocalKnobLAF::geometryFor (image.getBounds().toFloat(), 0.0f, startAngle, endAngle);
    const auto p = (g.centre + juce::Point<float> (g.radius * std::sin (angle), -g.radius * std::cos (angle))).toInt();

    // The most covered pixel of the 1.5-pixel stroke near that point.
    juce::Colour best;
    // A default Colour is transparent black, so any covered pixel beats it; the 5 x 5 window
    // absorbs rounding of the ring position.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (const auto c = image.getPixelAt (p.x + dx, p.y + dy); c.getAlpha() > best.getAlpha())
                best = c;
    return best;
}

bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 && std::abs (a.getBlue() - b.getBlue()) <= 2;
}

bool isOpaqueGrey (juce::Colour c, int level)
{
    // Equal channels and alpha over 200 reject tinted and antialiased edge pixels; the level may
    // be off by up to 11.
    return c.getAlpha() > 200 && std::abs (c.getRed() - level) < 12 && c.getRed() == c.getGreen() && c.getGreen() == c.getBlue();
}

template <typename LookAndFeel>
bool buttonDrawsNothing()
{
    LookAndFeel lookAndFeel;
    juce::TextButton button ("Preset");
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 44, 44);
    bool nothing = true;
    for (const bool over : { false, true })
        for (const bool down : { false, true })
        {
            // Pressed wins over hover, so the four combinations give the normal, over and down
            // states.
            button.setState (down ? juce::Button::buttonDown : over ? juce::Button::buttonOver
                                                                    : juce::Button::buttonNormal);
            const auto image = snapshot (button);
            // One pixel with any alpha, in any state, fails the whole check.
            nothing = nothing && pixelsWhere (image, image.getBounds(), [] (juce::Colour c)
                                              { return c.getAlpha() != 0; })
                                     == 0;
        }
    button.setLookAndFeel (nullptr);
    return nothing;
}
} // namespace

TEST (SynthVocalKnobLAF, RingAndPointerFollowTheKnobSize)
{
    struct Case
    {
        float width, height, radius, pointerFrom, thickness;
    };
    // The expected numbers fit a radius of half the shorter side less 2 (41 / 2 - 2 = 18.5), a
    // pointer from 0.18 of the radius (3.33) out to the ring, and a thickness of a tenth of the
    // radius but not below 1.2, which the 16 x 16 knob (radius 6) reaches.
    const Case cases[] { { 47, 41, 18.5f, 3.33f, 1.85f }, { 16, 16, 6.0f, 1.08f, 1.2f }, { 48, 40, 18.0f, 3.24f, 1.8f } };
    for (const auto& c : cases)
    {
        // The area starts at (10, 20), so the centre must follow the area rather than the origin.
        const juce::Rectangle<float> area (10, 20, c.width, c.height);
        for (const auto pos : { 0.0f, 0.3f, 1.0f })
        {
            const auto g = SynthVocalKnobLAF::geometryFor (area, pos, startAngle, endAngle);
            const auto what = juce::String (c.width) + " x " + juce::String (c.height) + " at " + juce::String (pos);
            EXPECT_EQ (g.centre, area.getCentre()) << what;
            EXPECT_FLOAT_EQ (g.radius, c.radius) << what;
            EXPECT_FLOAT_EQ (g.angle, startAngle + pos * (endAngle - startAngle)) << what;
            EXPECT_NEAR (g.centre.getDistanceFrom (g.pointerStart), c.pointerFrom, 1.0e-4f) << what;
            EXPECT_NEAR (g.centre.getDistanceFrom (g.pointerEnd), c.radius, 1.0e-4f) << what;
            EXPECT_FLOAT_EQ (g.pointerThickness, c.thickness) << what;
            // Clockwise from twelve o'clock: x grows with sin, y shrinks with cos.
            EXPECT_NEAR (g.pointerEnd.x - g.centre.x, c.radius * std::sin (g.angle), 1.0e-4f) << what;
            EXPECT_NEAR (g.pointerEnd.y - g.centre.y, -c.radius * std::cos (g.angle), 1.0e-4f) << what;
        }
    }
    // At the minimum the pointer is at about seven o'clock, at the maximum at about five.
    const auto atMin = SynthVocalKnobLAF::geometryFor ({ 0, 0, 47, 41 }, 0.0f, startAngle, endAngle);
    const auto atMax = SynthVocalKnobLAF::geometryFor ({ 0, 0, 47, 41 }, 1.0f, startAngle, endAngle);
    EXPECT_LT (atMin.pointerEnd.x, atMin.centre.x);
    EXPECT_GT (atMin.pointerEnd.y, atMin.centre.y);
    EXPECT_GT (atMax.pointerEnd.x, atMax.centre.x);
    EXPECT_GT (atMax.pointerEnd.y, atMax.centre.y);
}

TEST (SynthVocalKnobLAF, WhiteArcUpToTheValueGreyBeyondAndNothingElse)
{
    // At 200 pixels the ring radius comes to 98 (half the side less 2), wide enough to sample the
    // arcs.
    constexpr int size = 200;
    const auto quarter = startAngle + 0.25f * (endAngle - startAngle);
    const auto threeQuarters = startAngle + 0.75f * (endAngle - startAngle);

    const auto half = drawKnob (0.5f, size);
    EXPECT_TRUE (isOpaqueGrey (onRing (half, quarter), 255)) << onRing (half, quarter).toString();
    // 0x66 is the grey of the ring beyond the value.
    EXPECT_TRUE (isOpaqueGrey (onRing (half, threeQuarters), 0x66)) << onRing (half, threeQuarters).toString();

    // The quarter and three-quarter points sample both halves of the ring: all grey at the
    // minimum, all white at the maximum.
    const auto minimum = drawKnob (0.0f, size);
    EXPECT_TRUE (isOpaqueGrey (onRing (minimum, quarter), 0x66));
    EXPECT_TRUE (isOpaqueGrey (onRing (minimum, threeQuarters), 0x66));

    const auto maximum = drawKnob (1.0f, size);
    EXPECT_TRUE (isOpaqueGrey (onRing (maximum, quarter), 255));
    EXPECT_TRUE (isOpaqueGrey (onRing (maximum, threeQuarters), 255));

    // The pointer of the half-way knob points straight up; no body, the centre and the gap at the bottom stay clear.
    EXPECT_TRUE (isOpaqueGrey (half.getPixelAt (size / 2, size / 2 - 60), 255));
    // The pointer starts about 0.18 * 98 = 17.6 pixels out, so the point 60 above the centre lies
    // on it while the centre pixel stays clear.
    EXPECT_EQ (half.getPixelAt (size / 2, size / 2).getAlpha(), 0);
    // The bottom of the ring (180°) falls in the gap between end and start angle, so nothing is
    // drawn there.
    EXPECT_EQ (half.getPixelAt (size / 2, size - 3).getAlpha(), 0);
    // A point inside the ring away from the pointer: a filled knob body would cover it.
    EXPECT_EQ (half.getPixelAt (size / 2 + 40, size / 2 + 10).getAlpha(), 0);
}

TEST (TaskbarButtonLookAndFeel, ButtonsDrawNothingInAnyState)
{
    EXPECT_TRUE (buttonDrawsNothing<TaskbarButtonLookAndFeel>());
}

TEST (PresetDropdownLookAndFeel, ShowsOnlyItsTextScaledWithTheEditor)
{
    struct Case
    {
        float scale;
        juce::Rectangle<int> box;
        float fontHeight;
        juce::Rectangle<int> text;
    };
    // The dropdown at 1152 x 648 and at 1920 x 1080.
    const Case cases[] { { 1.0f, { 466, 53, 218, 26 }, 12.0f, { 5, 4, 208, 22 } },
                         { 1920.0f / 1152.0f, { 776, 89, 363, 44 }, 20.0f, { 5, 6, 353, 38 } } };
    // Font height scales from 12 (12 * 1920 / 1152 = 20) and the label keeps a 5-pixel inset on
    // each side (218 - 10 = 208, 363 - 10 = 353).
    for (const auto& c : cases)
    {
        PresetDropdownLookAndFeel lookAndFeel;
        lookAndFeel.scale = c.scale;
        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        box.setBounds (c.box);
        box.addItem ("Funk Talkbox Lead", 2);
        // The selected item's text goes into the box's label, its first child, which the checks
        // below read.
        box.setSelectedId (2, juce::dontSendNotification);

        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), c.fontHeight);
        EXPECT_EQ (label->getBounds(), c.text);
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::black);
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft);

        // No frame, background or arrow: only the black text on transparent pixels.
        const auto image = snapshot (box);
        // Any light pixel would mean a frame, background or arrow; black text alone passes.
        EXPECT_EQ (pixelsWhere (image, image.getBounds(), [] (juce::Colour p)
                                { return p.getAlpha() > 0 && p.getBrightness() > 0.3f; }),
                   0);
        // More than 20 nearly opaque pixels show the text was drawn at all.
        EXPECT_GT (pixelsWhere (image, image.getBounds(), [] (juce::Colour p)
                                { return p.getAlpha() > 200; }),
                   20);
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
        // Near the right edge at mid-height, where an arrow would sit, the box stays clear.
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 3, image.getHeight() / 2).getAlpha(), 0);
        box.setLookAndFeel (nullptr);
    }
}

TEST (PresetDropdownLookAndFeel, PopupMenusAreAWhiteListWithAFrameHighlightAndSeparators)
{
    PresetDropdownLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuBackground (g, 120, 80);
        // The flags follow JUCE's order (separator, active, highlighted, ticked, has sub-menu) and
        // come before the text and shortcut; this item is active and highlighted.
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 120, 25 }, false, true, true, false, false, "Reset", {}, nullptr, nullptr);
        // A separator 9 pixels high from y 25, so its line is expected at 25 + 9 / 2 = 29.
        lookAndFeel.drawPopupMenuItem (g, { 0, 25, 120, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, { 0, 34, 120, 25 }, false, false, false, true, true, "Save Preset", "Ctrl+S", nullptr, nullptr);
    }
    EXPECT_EQ (image.getPixelAt (0, 40), juce::Colours::black); // frame
    EXPECT_EQ (image.getPixelAt (119, 79), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (60, 70), juce::Colours::white); // background
    // The highlight is laid over white, so it need not be opaque; 2 levels per channel allow for
    // rounding.
    EXPECT_TRUE (near (image.getPixelAt (110, 12), juce::Colours::white.overlaidWith (juce::Colour (PresetDropdownLookAndFeel::highlightColour))));
    EXPECT_EQ (image.getPixelAt (60, 29), juce::Colours::grey); // separator at y + 9 / 2
    EXPECT_EQ (image.getPixelAt (60, 28), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (1, 29), juce::Colours::white); // two pixels short of each side
    EXPECT_EQ (image.getPixelAt (118, 29), juce::Colours::white);

    // The item text is black from x + 5; an inactive, ticked item with a sub-menu and a shortcut looks like any other.
    const auto dark = [] (juce::Colour c)
    { return c.getBrightness() < 0.5f; };
    EXPECT_GT (pixelsWhere (image, { 5, 2, 60, 21 }, dark), 10);
    EXPECT_EQ (pixelsWhere (image, { 1, 1, 4, 23 }, dark), 0);
    EXPECT_GT (pixelsWhere (image, { 5, 36, 80, 21 }, dark), 10);
    // Nothing dark right of x 90: neither the shortcut text nor a sub-menu arrow is drawn.
    EXPECT_EQ (pixelsWhere (image, { 90, 35, 29, 23 }, dark), 0);

    // Text scales with the editor: twice the scale, more ink.
    const auto ink = [&lookAndFeel, &dark] (float scale)
    {
        lookAndFeel.scale = scale;
        juce::Image item (juce::Image::ARGB, 200, 40, true);
        juce::Graphics g (item);
        g.fillAll (juce::Colours::white);
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 40 }, false, true, false, false, false, "Load Preset", {}, nullptr, nullptr);
        return pixelsWhere (item, item.getBounds(), dark);
    };
    // Doubling the scale roughly quadruples the text's area, so more than twice the ink is a loose
    // bound.
    EXPECT_GT (ink (2.0f), 2 * ink (1.0f));

    // An item of width 8 has no room for text but still highlights.
    juce::Image narrow (juce::Image::ARGB, 8, 25, true);
    {
        juce::Graphics g (narrow);
        g.fillAll (juce::Colours::white);
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 8, 25 }, false, true, true, false, false, "Reset", {}, nullptr, nullptr);
    }
    // Width 8 less the 5-pixel text inset leaves no room for text, yet the highlight fill must
    // still appear.
    EXPECT_EQ (pixelsWhere (narrow, narrow.getBounds(), dark), 0);
    EXPECT_TRUE (near (narrow.getPixelAt (4, 12), juce::Colours::white.overlaidWith (juce::Colour (PresetDropdownLookAndFeel::highlightColour))));
}
