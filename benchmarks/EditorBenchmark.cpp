#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <unistd.h>

// The editor's costs: opening it (with and without decoding the pictures) and one timer tick while
// the talkbox level moves. Times are per editor or per tick, not per second of audio.
namespace
{
std::int64_t residentBytes()
{
    juce::StringArray fields;
    fields.addTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", {});
    return fields[1].getLargeIntValue() * (std::int64_t) sysconf (_SC_PAGESIZE);
}

// Pixel memory of the cached pictures, the composite included.
double decodedMegabytes (const FaceplateRenderer& images)
{
    double bytes = 0.0;
    const auto add = [&bytes] (const juce::Image& image)
    {
        if (image.isValid())
            bytes += (double) juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).lineStride * image.getHeight();
    };
    for (const auto* image : { &images.base, &images.shadows, &images.composite })
        add (*image);
    for (const auto& strips : images.knobStrips)
        for (const auto& strip : strips)
            add (strip);
    for (const auto& strip : images.mouthStrips)
        add (strip);
    for (const auto& led : images.leds)
        add (led);
    return bytes / (1024.0 * 1024.0);
}

// Editors create the user preset folder: while a benchmark runs, home is a temporary folder.
struct TemporaryHome
{
    TemporaryHome()
    {
        if (const auto* home = getenv ("HOME"))
            previous = home;
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        folder.createDirectory();
    }

    ~TemporaryHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("parlotron-bench-home-" + juce::String (juce::Random::getSystemRandom().nextInt64())) };
    juce::String previous;
};

// Records what the editor asks to repaint, so a tick can be followed by exactly that painting.
struct DirtyAreas : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        region.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> region;
};

class EditorBench
{
public:
    EditorBench()
    {
        cache->setResourcesFolder (juce::File (PARLOTRON_ARTWORK_FOLDER));
        cache->clear();
    }

    std::unique_ptr<QZParlotronAudioProcessorEditor> openAndPaint (juce::Image& canvas)
    {
        std::unique_ptr<QZParlotronAudioProcessorEditor> editor (
            dynamic_cast<QZParlotronAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->setVisible (true);
        juce::Graphics g (canvas);
        editor->paintEntireComponent (g, true);
        return editor;
    }

    TemporaryHome home;
    juce::SharedResourcePointer<FaceplateImageCache> cache;
    QZParlotronAudioProcessor processor;
};

// Construct, lay out and paint the whole editor at 1152 x 648; argument 1 decodes the pictures first
// (the first editor of the process), argument 0 finds them in the cache.
void editorOpen (benchmark::State& state)
{
    EditorBench bench;
    juce::Image canvas (juce::Image::RGB, 1152, 648, true);
    const bool decode = state.range (0) == 1;

    const auto before = residentBytes();
    bench.openAndPaint (canvas);
    state.counters["first_open_rss_MB"] = (double) (residentBytes() - before) / (1024.0 * 1024.0);
    state.counters["decoded_MB"] = decodedMegabytes (bench.cache->getImages());

    for (auto _ : state)
    {
        if (decode)
            bench.cache->clear();
        auto editor = bench.openAndPaint (canvas);
        benchmark::DoNotOptimize (editor.get());
    }
}

// One timer tick while the talkbox level sweeps, so the mouth moves every tick. Argument 0: the tick
// alone; 1: the tick and painting what it asked to repaint; 2: the same with the output level
// sweeping too, so the LEDs (whose union covers most of the faceplate) redraw as well.
void timerTickMovingLevel (benchmark::State& state)
{
    EditorBench bench;
    juce::Image canvas (juce::Image::RGB, 1152, 648, true);
    auto editor = bench.openAndPaint (canvas);
    auto* dirty = new DirtyAreas();
    editor->setCachedComponentImage (dirty);
    const bool paint = state.range (0) >= 1, ledsMove = state.range (0) == 2;

    double phase = 0.0;
    std::int64_t repaintedPixels = 0;
    for (auto _ : state)
    {
        phase += 0.37;
        const auto level = (float) (-30.0 + 30.0 * std::sin (phase));
        dirty->region.clear();
        editor->updateFaceplateFrames (level, ledsMove ? level : -60.0f);
        if (paint)
        {
            juce::Graphics g (canvas);
            g.reduceClipRegion (dirty->region);
            editor->paintEntireComponent (g, true);
        }
        for (const auto& r : dirty->region)
            repaintedPixels += r.getWidth() * r.getHeight();
    }
    state.counters["repainted_px_per_tick"] = benchmark::Counter ((double) repaintedPixels / (double) state.iterations());
}
} // namespace

BENCHMARK (editorOpen)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (timerTickMovingLevel)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
