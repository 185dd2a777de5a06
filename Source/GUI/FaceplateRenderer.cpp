/*
 * Loads the faceplate pictures, maps the 1920 x 1080 artwork layout onto editor pixels, and paints
 * the faceplate with its animated knobs, mouth, lit LEDs and dimming veils. load decodes the files
 * and builds the composite. layOut must run for the current editor size before paint, because
 * paint only reads the bounds it stores, together with the frame, dimming and LED fields the
 * editor sets. Each animation is four strips of 32 columns: stripFrameFor picks the strip and
 * column, and drawQ clips and scales that column into its rectangle.
 */
#include "FaceplateRenderer.h"
#include "ResourcesFolder.h"

#include <cmath>

namespace fl = FaceplateLayout;

namespace
{
// A missing file gives a null image, which paint and drawQ skip as nothing to draw.
juce::Image loadPicture (const juce::File& file)
{
    return file.existsAsFile() ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
}

juce::String stripFileName (const juce::String& name, int strip)
{
    // Strips are numbered from 1 on disk: strip 0 of Knob_EQ_Mix is Knob_EQ_Mix_q1.png.
    return name + "_q" + juce::String (strip + 1) + ".png";
}

void loadStrips (FaceplateRenderer::Strips& strips, const juce::File& folder, const juce::String& name)
{
    for (int q = 0; q < fl::stripsPerAnimation; ++q)
        strips[(size_t) q] = loadPicture (folder.getChildFile (stripFileName (name, q)));
}
} // namespace

void FaceplateRenderer::load()
{
    load (ResourcesFolder::locate());
}

void FaceplateRenderer::load (const juce::File& resourcesFolder)
{
    base = loadPicture (resourcesFolder.getChildFile (fl::baseFile));
    shadows = loadPicture (resourcesFolder.getChildFile (fl::shadowsFile));

    const auto knobFolder = resourcesFolder.getChildFile (fl::knobStripFolder);
    for (size_t k = 0; k < knobStrips.size(); ++k)
        loadStrips (knobStrips[k], knobFolder, fl::knobNames[k]);

    loadStrips (mouthStrips, resourcesFolder.getChildFile (fl::mouthStripFolder), fl::mouthName);

    const auto ledFolder = resourcesFolder.getChildFile (fl::ledFolder);
    for (size_t i = 0; i < leds.size(); ++i)
        leds[i] = loadPicture (ledFolder.getChildFile (juce::String (fl::ledNames[i]) + ".png"));

    // The composite is cleared first, so a load without a base leaves hasComposite false and the
    // image cache tries again.
    composite = {};
    if (base.isNull())
        return;

    // A transparent ARGB image at the base's pixel size; shadows are drawn over it unscaled at the
    // origin.
    composite = juce::Image (juce::Image::ARGB, base.getWidth(), base.getHeight(), true);
    juce::Graphics g (composite);
    g.drawImageAt (base, 0, 0);
    if (shadows.isValid())
        g.drawImageAt (shadows, 0, 0);
}

void FaceplateRenderer::copyImagesFrom (const FaceplateRenderer& other)
{
    base = other.base;
    shadows = other.shadows;
    composite = other.composite;
    knobStrips = other.knobStrips;
    mouthStrips = other.mouthStrips;
    leds = other.leds;
}

void FaceplateRenderer::layOut (int width, int height)
{
    faceplateBounds = faceplateBoundsFor ((float) width, (float) height);

    for (size_t k = 0; k < knobBounds.size(); ++k)
        knobBounds[k] = mapToEditor (fl::knobSrc[k], faceplateBounds);

    mouthBounds = mapToEditor (fl::mouthSrc, faceplateBounds);

    // The union restarts empty on each layout, and empty LED rectangles are kept out of it.
    ledUnionBounds = {};
    for (size_t i = 0; i < ledBounds.size(); ++i)
    {
        ledBounds[i] = mapToEditor (fl::ledSrc[i], faceplateBounds);
        if (! ledBounds[i].isEmpty())
            ledUnionBounds = ledUnionBounds.isEmpty() ? ledBounds[i] : ledUnionBounds.getUnion (ledBounds[i]);
    }
}

void FaceplateRenderer::paint (juce::Graphics& g) const
{
    if (composite.isNull())
        return;

    const auto area = g.getClipBounds();
    const auto drawn = [&area] (juce::Rectangle<float> bounds)
    {
        // Culling uses the rounded rectangle: one whose width or height rounds to zero is skipped,
        // as is one outside the clip.
        const auto r = roundToEven (bounds);
        return r.getWidth() > 0 && r.getHeight() > 0 && r.intersects (area);
    };
    const auto drawWhole = [&g] (const juce::Image& image, juce::Rectangle<float> bounds)
    {
        const auto r = truncate (bounds);
        g.drawImage (image, r.getX(), r.getY(), r.getWidth(), r.getHeight(), 0, 0, image.getWidth(), image.getHeight());
    };

    drawWhole (composite, faceplateBounds);

    if (ledAlpha > ledAlphaThreshold)
    {
        for (size_t i = 0; i < leds.size(); ++i)
        {
            if (leds[i].isNull() || ! drawn (ledBounds[i]))
                continue;
            juce::Graphics::ScopedSaveState state (g);
            g.setOpacity (ledAlpha);
            drawWhole (leds[i], ledBounds[i]);
        }
    }

    // Knobs are drawn after the LEDs so lit areas never cover them, and the veils come after the
    // knobs so they darken the frame shown.
    for (size_t k = 0; k < knobStrips.size(); ++k)
        if (drawn (knobBounds[k]))
            drawQ (g, knobStrips[k], knobFrames[k], knobBounds[k]);

    for (size_t k = 0; k < knobStrips.size(); ++k)
    {
        if (! knobDimmed[k])
            continue;
        // The name fades into the plate around it, the knob into shadow.
        const auto nameSrc = fl::knobNameFor (fl::knobSrc[k]);
        const auto scale = (float) composite.getWidth() / fl::width;
        // The veil takes the composite's colour at the left edge of the name box, on the row of
        // the knob's bottom edge (the box starts 2 units lower), converted from faceplate units to
        // composite pixels.
        const auto plate = composite.getPixelAt ((int) (nameSrc.getX() * scale), (int) ((nameSrc.getY() - 2.0f) * scale));
        g.setColour (plate.withAlpha (dimmedVeilAlpha));
        g.fillRect (mapToEditor (nameSrc, faceplateBounds));
        g.setColour (juce::Colours::black.withAlpha (dimmedVeilAlpha));
        g.fillEllipse (knobBounds[k]);
    }

    // The mouth is drawn last, over everything else.
    if (drawn (mouthBounds))
        drawQ (g, mouthStrips, mouthFrame, mouthBounds);
}

FaceplateRenderer::StripFrame FaceplateRenderer::stripFrameFor (int frame) noexcept
{
    frame = juce::jmax (0, frame);
    // Frame 70 gives strip 2, column 6. Frames past 127 stay on the last strip, so 200 gives strip
    // 3, column 8, and a negative frame shows frame 0.
    return { juce::jmin (frame / fl::framesPerStrip, fl::stripsPerAnimation - 1), frame % fl::framesPerStrip };
}

void FaceplateRenderer::drawQ (juce::Graphics& g, const Strips& strips, int frame, juce::Rectangle<float> dest)
{
    const auto [q, column] = stripFrameFor (frame);
    const auto& strip = strips[(size_t) q];
    if (strip.isNull())
        return;

    const auto fw = (float) strip.getWidth() / (float) fl::framesPerStrip;
    const auto fh = (float) strip.getHeight();
    if (fw <= 0.0f || fh <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState state (g);
    // The clip keeps the neighbouring columns of the scaled strip out of dest; an empty clip
    // leaves nothing to draw.
    if (! g.reduceClipRegion (roundToEven (dest)))
        return;

    // Shifts the chosen column to the origin, scales one column to dest's size, then moves it to
    // dest.
    g.drawImageTransformed (strip, juce::AffineTransform::translation (-(float) column * fw, 0.0f)
                                       .scaled (dest.getWidth() / fw, dest.getHeight() / fh)
                                       .translated (dest.getX(), dest.getY()));
}

juce::Rectangle<float> FaceplateRenderer::faceplateBoundsFor (float width, float height) noexcept
{
    // Scale min (width / 1920, height / 1080), written so that the limiting side comes out exactly
    // (1000 / 1920 * 1920 is 999.99994 in float, which would leave a black column once truncated).
    const bool widthLimits = width * fl::height <= height * fl::width;
    // For 1000 x 1000: 1000 * 1080 <= 1000 * 1920, so width limits, w = 1000, h = 562.5 and the y
    // offset is 218.75.
    const auto w = widthLimits ? width : height * fl::width / fl::height;
    const auto h = widthLimits ? width * fl::height / fl::width : height;
    return { (width - w) / 2.0f, (height - h) / 2.0f, w, h };
}

juce::Rectangle<float> FaceplateRenderer::mapToEditor (juce::Rectangle<float> r, juce::Rectangle<float> fb) noexcept
{
    // Knob_EQ_Mix {285, 822, 47, 42} on a faceplate at {0, 0, 960, 540} maps to {142.5, 411, 23.5,
    // 21}.
    return { r.getX() / fl::width * fb.getWidth() + fb.getX(),
             r.getY() / fl::height * fb.getHeight() + fb.getY(),
             r.getWidth() / fl::width * fb.getWidth(),
             r.getHeight() / fl::height * fb.getHeight() };
}

int FaceplateRenderer::roundToEven (double value) noexcept
{
    // The default floating-point rounding mode is to nearest, ties to even.
    return (int) std::nearbyint (value);
}

juce::Rectangle<int> FaceplateRenderer::roundToEven (juce::Rectangle<float> r) noexcept
{
    return { roundToEven (r.getX()), roundToEven (r.getY()), roundToEven (r.getWidth()), roundToEven (r.getHeight()) };
}

juce::Rectangle<int> FaceplateRenderer::truncate (juce::Rectangle<float> r) noexcept
{
    return { (int) r.getX(), (int) r.getY(), (int) r.getWidth(), (int) r.getHeight() };
}
