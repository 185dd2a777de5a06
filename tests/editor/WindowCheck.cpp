// Checks a screenshot of the Standalone's window: below its title bar the editor fills a 16:9 area
// with the faceplate exactly as the editor paints it, and the knobs and the mouth are there.
//
//   parlotron-window-check SCREENSHOT X Y WIDTH HEIGHT RESOURCES [EXPECTED_OUT]
//   parlotron-window-check --menu SCREENSHOT BURGER_X BURGER_Y
//   parlotron-window-check --label BEFORE AFTER X Y W H
//
// X, Y, WIDTH and HEIGHT are the window's rectangle in the screenshot; RESOURCES is the folder the
// Standalone reads its artwork from. Exit code 0 when every check passes.

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <iostream>

namespace
{
namespace fl = FaceplateLayout;

struct Candidate
{
    juce::Rectangle<int> editorArea; // in window coordinates
    double meanDifference = 1.0e9;   // per channel, 0 to 255
};

// The editor as it paints itself at a size, with the levels of a silent Standalone.
juce::Image expectedEditor (QZParlotronAudioProcessor& processor, int width, int height)
{
    std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<QZParlotronAudioProcessorEditor*> (base.get());
    if (editor == nullptr)
        return {};
    editor->setVisible (true);
    editor->setSize (width, height);
    editor->updateFaceplateFrames (-60.0f, -60.0f);
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
}

double meanDifference (const juce::Image& window, juce::Point<int> origin, const juce::Image& expected, juce::Rectangle<int> area, int step)
{
    double sum = 0.0;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); y += step)
        for (int x = area.getX(); x < area.getRight(); x += step)
        {
            const auto a = window.getPixelAt (origin.x + x, origin.y + y), b = expected.getPixelAt (x, y);
            sum += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
            count += 3;
        }
    return count > 0 ? sum / count : 1.0e9;
}

// Spread of brightness in an area of the window: a blank or flat area has almost none.
double brightnessSpread (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0, squares = 0.0;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const double v = image.getPixelAt (x, y).getPerceivedBrightness() * 255.0;
            sum += v;
            squares += v * v;
            ++count;
        }
    const auto mean = sum / count;
    return std::sqrt (juce::jmax (0.0, squares / count - mean * mean));
}

int fail (const juce::String& message)
{
    std::cout << "FAIL: " << message << std::endl;
    return 1;
}

int check (const juce::StringArray& args)
{
    if (args.size() < 6)
        return fail ("usage: parlotron-window-check SCREENSHOT X Y WIDTH HEIGHT RESOURCES [EXPECTED_OUT]");

    const auto screenshot = juce::ImageFileFormat::loadFrom (juce::File (args[0]));
    if (screenshot.isNull())
        return fail ("cannot read the screenshot " + args[0]);
    const juce::Rectangle<int> windowArea (args[1].getIntValue(), args[2].getIntValue(), args[3].getIntValue(), args[4].getIntValue());
    if (! screenshot.getBounds().contains (windowArea) || windowArea.isEmpty())
        return fail ("the window " + windowArea.toString() + " is not inside the screenshot " + screenshot.getBounds().toString());
    const auto window = screenshot.getClippedImage (windowArea).createCopy();

    juce::SharedResourcePointer<FaceplateImageCache> cache;
    cache->setResourcesFolder (juce::File (args[5]));
    QZParlotronAudioProcessor processor;

    // Every way a 16:9 editor can sit in the window under a title bar, with an equal border on the
    // other three sides; the one that matches the editor's own painting best is the editor.
    Candidate best;
    std::map<juce::String, juce::Image> rendered;
    for (int border = 0; border <= 8; ++border)
    {
        const int width = window.getWidth() - 2 * border;
        for (int titleBar = 0; titleBar <= 80; ++titleBar)
        {
            const int height = window.getHeight() - titleBar - border;
            if (width < 480 || height < 270 || std::abs (width * 9 - height * 16) > 16)
                continue;
            const auto key = juce::String (width) + "x" + juce::String (height);
            if (rendered.find (key) == rendered.end())
                rendered[key] = expectedEditor (processor, width, height);
            const auto& expected = rendered[key];
            const juce::Rectangle<int> area (border, titleBar, width, height);
            const auto difference = meanDifference (window, area.getPosition(), expected, expected.getBounds(), 3);
            if (difference < best.meanDifference)
                best = { area, difference };
        }
    }
    if (best.editorArea.isEmpty())
        return fail ("no 16:9 area of at least 480 x 270 fits the window " + windowArea.toString());

    const auto area = best.editorArea;
    const auto expected = rendered[juce::String (area.getWidth()) + "x" + juce::String (area.getHeight())];
    if (args.size() > 6)
    {
        juce::File out (args[6]);
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat().writeImageToStream (expected, stream);
    }

    std::cout << "window " << windowArea.toString() << ", editor area " << area.toString() << " under a title bar of "
              << area.getY() << " px, mean difference to the editor's own painting " << best.meanDifference << " of 255" << std::endl;

    int failures = 0;
    const auto expect = [&failures] (bool ok, const juce::String& what)
    {
        std::cout << (ok ? "ok:   " : "FAIL: ") << what << std::endl;
        failures += ok ? 0 : 1;
    };

    expect (area.getY() >= 10, "the editor lies below a title bar");
    expect (std::abs (area.getWidth() * 9 - area.getHeight() * 16) <= 16, "the editor area is 16:9 (" + area.toString() + ")");
    expect (best.meanDifference < 3.0, "the faceplate fills the editor area as the editor paints it");

    // Each edge of the area carries faceplate, not a black band.
    const auto faceplate = [&] (juce::Rectangle<int> r)
    { return meanDifference (window, area.getPosition(), expected, r, 1) < 4.0; };
    const auto local = area.withZeroOrigin();
    expect (faceplate (local.withHeight (8)) && faceplate (local.withTrimmedTop (local.getHeight() - 8))
                && faceplate (local.withWidth (8)) && faceplate (local.withTrimmedLeft (local.getWidth() - 8)),
            "the faceplate reaches every edge of the editor area");

    const auto mapped = [&] (juce::Rectangle<float> source)
    {
        const auto bounds = FaceplateRenderer::faceplateBoundsFor ((float) area.getWidth(), (float) area.getHeight());
        return FaceplateRenderer::roundToEven (FaceplateRenderer::mapToEditor (source, bounds));
    };
    struct Region
    {
        const char* name;
        juce::Rectangle<int> r;
    };
    for (const auto& region : { Region { "the eqMix knob", mapped (fl::knobSrc[0]) }, Region { "the mouth", mapped (fl::mouthSrc) },
                                Region { "the unison knob", mapped (fl::synthKnobSrc[0]) } })
    {
        const auto spread = brightnessSpread (window, region.r + area.getPosition());
        expect (spread > 8.0 && faceplate (region.r),
                juce::String (region.name) + " is drawn (brightness spread " + juce::String (spread, 1) + ")");
    }

    // Where the window test points the mouse next, in window coordinates.
    const auto inWindow = [&] (juce::Rectangle<int> r) { return r + area.getPosition(); };
    const auto centre = [&] (juce::Rectangle<float> source) { return inWindow (mapped (source)).getCentre(); };
    const auto burger = centre (fl::burgerSrc);
    const auto knob = centre (fl::knobSrc[1]);
    const auto faceplateBounds = FaceplateRenderer::faceplateBoundsFor ((float) area.getWidth(), (float) area.getHeight());
    const auto label = inWindow (KnobLabel::roundedPlacementFor (FaceplateRenderer::mapToEditor (fl::knobSrc[1], faceplateBounds), KnobLabel::right));
    std::cout << "point burger " << burger.x << " " << burger.y << "\n"
              << "point eqGain " << knob.x << " " << knob.y << "\n"
              << "label eqGain " << label.getX() << " " << label.getY() << " " << label.getWidth() << " " << label.getHeight() << std::endl;

    return failures == 0 ? 0 : 1;
}

// An open burger menu: a white list right under the burger icon, with seven rows of text.
int checkMenu (const juce::StringArray& args)
{
    const auto screenshot = juce::ImageFileFormat::loadFrom (juce::File (args[0]));
    const juce::Point<int> burger (args[1].getIntValue(), args[2].getIntValue());
    if (screenshot.isNull())
        return fail ("cannot read " + args[0]);

    const auto isWhite = [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.95f; };
    const auto isText = [] (juce::Colour c) { return c.getPerceivedBrightness() < 0.4f; };

    // The menu's left part: the first white column at or right of the icon's left half, below it.
    int top = -1;
    for (int y = burger.y; y < burger.y + 80 && y < screenshot.getHeight() && top < 0; ++y)
        if (isWhite (screenshot.getPixelAt (burger.x, y)) && isWhite (screenshot.getPixelAt (burger.x + 40, y)))
            top = y;
    if (top < 0)
        return fail ("no white list under the burger icon");

    // Down the list's left margin, where no text is: white, broken only by thin separator lines.
    int bottom = top, darkRun = 0;
    while (bottom < screenshot.getHeight() && darkRun <= 3)
    {
        darkRun = screenshot.getPixelAt (burger.x, bottom).getPerceivedBrightness() > 0.6f ? 0 : darkRun + 1;
        ++bottom;
    }
    bottom -= darkRun;

    // Bands of lines with dark pixels: text is several lines high, a separator one or two.
    int textRows = 0, separators = 0, band = 0;
    for (int y = top; y <= bottom; ++y)
    {
        bool dark = false;
        for (int x = burger.x; x < burger.x + 160 && y < bottom && ! dark; ++x)
            dark = isText (screenshot.getPixelAt (x, y));
        if (dark)
        {
            ++band;
            continue;
        }
        textRows += band >= 4 ? 1 : 0;
        band = 0;
    }

    // Separators cross the left margin, where text never reaches.
    for (int y = top, run = 0; y <= bottom; ++y)
    {
        const bool line = y < bottom && ! isWhite (screenshot.getPixelAt (burger.x, y));
        separators += (! line && run > 0 && run <= 3) ? 1 : 0;
        run = line ? run + 1 : 0;
    }
    std::cout << "menu from y " << top << " to " << bottom << ": " << textRows << " rows of text, " << separators << " separators" << std::endl;
    if (bottom - top < 7 * 20)
        return fail ("the list is only " + juce::String (bottom - top) + " px high");
    if (textRows != 7 || separators != 3)
        return fail ("expected 7 rows of text in three groups");
    return 0;
}

// A knob's value label appears: its area changed between the two screenshots and holds text.
int checkLabel (const juce::StringArray& args)
{
    const auto before = juce::ImageFileFormat::loadFrom (juce::File (args[0]));
    const auto after = juce::ImageFileFormat::loadFrom (juce::File (args[1]));
    const juce::Rectangle<int> area (args[2].getIntValue(), args[3].getIntValue(), args[4].getIntValue(), args[5].getIntValue());
    if (before.isNull() || after.isNull() || area.isEmpty())
        return fail ("usage: --label BEFORE AFTER X Y W H");

    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += std::abs (before.getPixelAt (x, y).getPerceivedBrightness() - after.getPixelAt (x, y).getPerceivedBrightness()) > 0.2f ? 1 : 0;
    std::cout << changed << " pixels of the label area changed" << std::endl;
    return changed > 10 ? 0 : fail ("the label did not appear at " + area.toString());
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        if (args[0] == "--menu" && args.size() >= 4)
            result = checkMenu ({ args[1], args[2], args[3] });
        else if (args[0] == "--label" && args.size() >= 7)
            result = checkLabel ({ args[1], args[2], args[3], args[4], args[5], args[6] });
        else
            result = check (args);
    }
    return result;
}
