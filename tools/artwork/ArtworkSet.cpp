/*
 * Renders every faceplate picture once, in the constructor: the base and shadow layers from
 * FaceplatePainter, a set of strip images for each effect knob and for the mouth, and one lit
 * image per LED. paintStrips lays consecutive animation frames side by side, framesPerStrip
 * columns per image and stripsPerAnimation images per animation. writeTo saves the images as PNG
 * files in a fixed folder layout, stopping at the first failure. preview composes the same images
 * into one faceplate picture at the layout's own size, and decodedBytes adds up their pixel
 * memory. Every image is drawn at scale times the layout's coordinates.
 */
#include "ArtworkSet.h"

#include "FaceplatePainter.h"
#include "KnobPainter.h"
#include "LedPainter.h"
#include "MouthPainter.h"

namespace
{
namespace fl = FaceplateLayout;

// Creates the parent folder first. On any failure it writes a message naming the folder or file
// into error and returns false, leaving earlier files in place.
bool writePng (const juce::Image& image, const juce::File& file, juce::String& error)
{
    if (! file.getParentDirectory().createDirectory())
    {
        error = "cannot create " + file.getParentDirectory().getFullPathName();
        return false;
    }
    // The old file is removed because a FileOutputStream writes after any existing content, so
    // without this a shorter PNG would leave stale bytes behind.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}

// Strip numbers in file names start at 1: strip 0 of a knob named "gain" becomes "gain_q1.png",
// and strip 2 becomes "gain_q3.png".
juce::String stripName (const char* name, int strip)
{
    return juce::String (name) + "_q" + juce::String (strip + 1) + ".png";
}

// Frames the preview shows: values a session might start from.
constexpr std::array<int, fl::numEffectKnobs> previewKnobFrames { 127, 64, 96, 64, 30, 90, 64, 40, 70, 64, 110, 64, 80, 30, 60, 45, 64, 90, 55, 100 };
// Knob positions from 0 to 1, one for each synth knob slot, in the same order as synthKnobSrc.
constexpr std::array<float, fl::numSynthKnobs> previewSynthValues { 0.25f, 0.5f, 0.0f, 0.2f, 0.33f, 0.6f, 0.5f, 0.5f, 0.35f, 0.3f };

// The drawn synth and voice knobs as the editor paints them over the faceplate.
void paintSynthKnob (juce::Graphics& g, juce::Rectangle<float> area, float value)
{
    // The dial sweeps 1.6 pi (288 degrees) clockwise from 12 o'clock angles, so value 0 sits at
    // 1.2 pi, value 1 at 2.8 pi, and value 0.5 lands on 2 pi, pointing straight up.
    constexpr float start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
    const auto c = area.getCentre();
    const float r = 0.5f * juce::jmin (area.getWidth(), area.getHeight()) - 2.0f;
    const float a = start + value * (end - start);
    const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path rest, reached;
    // The grey arc covers the part not yet reached, from the pointer to the end; the white arc
    // covers the part from the start to the pointer.
    rest.addCentredArc (c.x, c.y, r, r, 0.0f, a, end, true);
    reached.addCentredArc (c.x, c.y, r, r, 0.0f, start, a, true);
    g.setColour (juce::Colour (0xff666666));
    g.strokePath (rest, stroke);
    g.setColour (juce::Colours::white);
    g.strokePath (reached, stroke);
    // The pointer runs from 18% of the radius out to the rim, with a thickness of a tenth of the
    // radius but never below 1.2.
    g.drawLine ({ c.getPointOnCircumference (0.18f * r, a), c.getPointOnCircumference (r, a) }, juce::jmax (0.1f * r, 1.2f));
}
} // namespace

// Every image is painted here, so writeTo, preview and decodedBytes only read finished images.
ArtworkSet::ArtworkSet (float pixelScale)
    : scale (pixelScale)
{
    base = FaceplatePainter::paintBase (scale);
    shadows = FaceplatePainter::paintShadows (scale);

    for (size_t k = 0; k < knobStrips.size(); ++k)
    {
        // The painter is captured by reference. This works because paintStrips calls the lambda
        // straight away, before the painter goes out of scope.
        const KnobPainter knob (fl::knobSrc[k], scale);
        // The overall frame number f, not the column, picks the knob angle, so the rotation runs
        // on from one strip into the next.
        knobStrips[k] = paintStrips (fl::knobSrc[k], [&] (juce::Graphics& g, juce::Rectangle<int> frame, int f)
                                     { knob.paintFrame (g, frame, KnobPainter::angleForFrame (f)); });
    }

    mouthStrips = paintStrips (fl::mouthSrc, [&] (juce::Graphics& g, juce::Rectangle<int> frame, int f)
                               {
                                   // All frames share one Graphics. The saved state undoes this
                                   // frame's clip and transform, so they do not build up across
                                   // frames.
                                   juce::Graphics::ScopedSaveState state (g);
                                   // Clipping to the frame keeps the mouth drawing out of the
                                   // neighbouring columns.
                                   g.reduceClipRegion (frame);
                                   // Scale first, then translate: a mouth point p lands at p times
                                   // scale plus the frame's pixel origin, because the mouth is
                                   // painted in zero-origin coordinates.
                                   g.addTransform (juce::AffineTransform::scale (scale).translated (frame.getPosition().toFloat()));
                                   MouthPainter::paint (g, fl::mouthSrc.withZeroOrigin(), MouthPainter::opennessForFrame (f)); });

    for (size_t i = 0; i < leds.size(); ++i)
    {
        const auto area = fl::ledSrc[i];
        // Each LED image covers only that LED's scaled area and starts fully transparent.
        leds[i] = juce::Image (juce::Image::ARGB, juce::roundToInt (area.getWidth() * scale), juce::roundToInt (area.getHeight() * scale), true);
        juce::Graphics g (leds[i]);
        // Shifting by minus the area's origin before scaling maps faceplate coordinates into the
        // small image, so the area's top-left corner becomes pixel 0,0.
        g.addTransform (juce::AffineTransform::translation (-area.getPosition()).scaled (scale));
        // Every lamp whose led index matches i is painted lit into the same image.
        for (const auto& lamp : PanelLayout::lamps())
            if (lamp.led == (int) i)
                LedPainter::paintLit (g, lamp);
    }
}

// Frame size is the frame area times scale, rounded to whole pixels. Strip s, column c holds
// overall frame s times framesPerStrip plus c, so column 0 of strip 1 holds frame framesPerStrip.
template <typename PaintFrame>
std::array<juce::Image, FaceplateLayout::stripsPerAnimation> ArtworkSet::paintStrips (juce::Rectangle<float> frameArea, PaintFrame&& paintFrame) const
{
    const int fw = juce::roundToInt (frameArea.getWidth() * scale), fh = juce::roundToInt (frameArea.getHeight() * scale);
    std::array<juce::Image, fl::stripsPerAnimation> strips;
    for (int s = 0; s < fl::stripsPerAnimation; ++s)
    {
        strips[(size_t) s] = juce::Image (juce::Image::ARGB, fw * fl::framesPerStrip, fh, true);
        juce::Graphics g (strips[(size_t) s]);
        for (int c = 0; c < fl::framesPerStrip; ++c)
            paintFrame (g, { c * fw, 0, fw, fh }, s * fl::framesPerStrip + c);
    }
    return strips;
}

// Writes in a fixed order: base, shadows, knob strips, mouth strips, then LEDs. The first failed
// write returns at once, and error names that file.
bool ArtworkSet::writeTo (const juce::File& folder, juce::String& error) const
{
    // The shadows file is tried only if the base file was written.
    if (! writePng (base, folder.getChildFile (fl::baseFile), error) || ! writePng (shadows, folder.getChildFile (fl::shadowsFile), error))
        return false;

    const auto knobFolder = folder.getChildFile (fl::knobStripFolder);
    // Each knob's strips are named after its entry in knobNames, in the knob strip folder.
    for (size_t k = 0; k < knobStrips.size(); ++k)
        for (int s = 0; s < fl::stripsPerAnimation; ++s)
            if (! writePng (knobStrips[k][(size_t) s], knobFolder.getChildFile (stripName (fl::knobNames[k], s)), error))
                return false;

    const auto mouthFolder = folder.getChildFile (fl::mouthStripFolder);
    for (int s = 0; s < fl::stripsPerAnimation; ++s)
        if (! writePng (mouthStrips[(size_t) s], mouthFolder.getChildFile (stripName (fl::mouthName, s)), error))
            return false;

    const auto ledFolder = folder.getChildFile (fl::ledFolder);
    // LED files take their names from ledNames, with ".png" added.
    for (size_t i = 0; i < leds.size(); ++i)
        if (! writePng (leds[i], ledFolder.getChildFile (juce::String (fl::ledNames[i]) + ".png"), error))
            return false;
    return true;
}

juce::Image ArtworkSet::preview() const
{
    const juce::Rectangle<float> face { 0.0f, 0.0f, fl::width, fl::height };
    // The preview is made at the layout's own size, so the scaled images are resampled down, which
    // is why high-quality resampling is set first.
    juce::Image image (juce::Image::ARGB, (int) fl::width, (int) fl::height, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.fillAll (juce::Colours::black);
    g.drawImage (base, face);
    g.drawImage (shadows, face);

    // The lit LED images are laid over the base at half opacity, and opacity is restored before
    // the knobs are drawn.
    g.setOpacity (0.5f);
    for (size_t i = 0; i < leds.size(); ++i)
        g.drawImage (leds[i], fl::ledSrc[i]);
    g.setOpacity (1.0f);

    // Picks strip frame / framesPerStrip, capped at the last strip, and column frame %
    // framesPerStrip. It slides that column to x 0, scales one frame to the size of dest, and
    // moves it onto dest; the clip hides the other columns.
    auto drawFrame = [&] (const std::array<juce::Image, fl::stripsPerAnimation>& strips, int frame, juce::Rectangle<float> dest)
    {
        const auto& strip = strips[(size_t) juce::jmin (frame / fl::framesPerStrip, fl::stripsPerAnimation - 1)];
        const float fw = (float) strip.getWidth() / (float) fl::framesPerStrip, fh = (float) strip.getHeight();
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (dest.toNearestInt());
        g.drawImageTransformed (strip, juce::AffineTransform::translation (-(float) (frame % fl::framesPerStrip) * fw, 0.0f)
                                           .scaled (dest.getWidth() / fw, dest.getHeight() / fh)
                                           .translated (dest.getPosition()));
    };
    for (size_t k = 0; k < knobStrips.size(); ++k)
        drawFrame (knobStrips[k], previewKnobFrames[k], fl::knobSrc[k]);
    // The mouth preview always shows frame 40.
    drawFrame (mouthStrips, 40, fl::mouthSrc);

    for (size_t i = 0; i < fl::synthKnobSrc.size(); ++i)
        paintSynthKnob (g, fl::synthKnobSrc[i], previewSynthValues[i]);

    // Where the editor writes the preset name.
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (20.0f));
    // Sample text for the preset name, inset inside the dropdown area.
    g.drawText ("Init", fl::dropdownSrc.withTrimmedLeft (5.0f).withTrimmedTop (6.0f).withTrimmedRight (5.0f), juce::Justification::centredLeft, false);
    return image;
}

// Counts pixels of every image and assumes 4 bytes each, the ARGB layout.
juce::int64 ArtworkSet::decodedBytes() const
{
    juce::int64 pixels = 0;
    auto add = [&] (const juce::Image& image)
    { pixels += (juce::int64) image.getWidth() * image.getHeight(); };
    add (base);
    add (shadows);
    // base is counted twice because the renderer's composite is the same size as base.
    add (base); // the composite
    for (const auto& strips : knobStrips)
        for (const auto& strip : strips)
            add (strip);
    for (const auto& strip : mouthStrips)
        add (strip);
    for (const auto& led : leds)
        add (led);
    return pixels * 4;
}
