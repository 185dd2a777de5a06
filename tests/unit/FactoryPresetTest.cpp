/*
 * Checks the factory preset library from several sides: each preset file survives a load and save
 * unchanged, renders the demo voice and MIDI finite, below full scale, near the library's median
 * level and unlike every other preset, and the library as a whole covers each shape, mode,
 * shifter, effect and type. A further test renders an eight-note chord at the defaults, and
 * another checks that each built binary ships the same preset folder as the source tree. demo()
 * loads the voice and MIDI once, renderDemo turns one processor's output into a Measurement, and
 * median and difference compare those measurements. Every test uses a temporary user folder that
 * SetUp creates and TearDown deletes.
 */
#include "PresetManager.h"
#include "ResourcesFolder.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace
{
// The Resources folder of the source tree; the shipping test compares each binary's copy against
// it.
const juce::File sourceResources = juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources");

constexpr double levelWindowDb = 3.0; // every preset's RMS this close to the library's median
constexpr double distinctDb = 1.0;    // two presets differ by this much in RMS or in some octave band
constexpr double bandFloorDb = 30.0;  // octave bands this far below a pair's loudest band count as silent
constexpr double tailSeconds = 1.0;   // rendered after the voice, where reverb peaks may still sit
constexpr int blockSize = 512;
// Each band runs from centre/√2 up to centre·√2, so the 1000 Hz band covers about 707 to 1414 Hz.
constexpr double octaveCentresHz[] { 62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0 };
constexpr int numBands = (int) std::size (octaveCentresHz);

struct Demo
{
    juce::AudioBuffer<float> voice;
    double sampleRate = 0.0;
    juce::MidiBuffer midi;
};

// A function-local static is initialised once, and C++ makes that first initialisation
// thread-safe, so the worker threads can all call this and share one loaded demo.
const Demo& demo()
{
    static const Demo loaded = []
    {
        Demo d;
        const auto folder = sourceResources.getChildFile ("Demo");
        // loadAudio sets d.sampleRate, which the MIDI conversion below needs, so the audio has to
        // load first.
        harness::loadAudio (folder.getChildFile ("demo-voice.wav"), d.voice, d.sampleRate);

        juce::MidiFile file;
        juce::FileInputStream stream (folder.getChildFile ("demo.mid"));
        file.readFrom (stream);
        // Seconds times the sample rate, rounded, gives the sample position; for example 0.5 s at
        // 48 kHz becomes sample 24000.
        file.convertTimestampTicksToSeconds();
        for (int t = 0; t < file.getNumTracks(); ++t)
            for (const auto* event : *file.getTrack (t))
                if (! event->message.isMetaEvent())
                    d.midi.addEvent (event->message, (int) std::llround (event->message.getTimeStamp() * d.sampleRate));
        return d;
    }();
    return loaded;
}

struct Measurement
{
    juce::String name;
    double peakDb = 0.0;
    double rmsDb = 0.0; // over the voice's length, both channels
    // Stays true only if every sample after the latency, voice and tail alike, is finite.
    bool finite = true;
    std::array<double, numBands> bandDb {}; // long-term spectrum of the two channels' mean
};

// Renders the demo through a processor whose parameters are already set, latency trimmed, as the render tool does.
Measurement renderDemo (QZParlotronAudioProcessor& processor)
{
    const auto& d = demo();
    processor.setRateAndBufferSizeDetails (d.sampleRate, blockSize);
    processor.prepareToPlay (d.sampleRate, blockSize);

    const int voiceLength = d.voice.getNumSamples();
    const int latency = processor.getLatencySamples();
    // Adding the latency here means that once it is trimmed, voice plus one second of tail
    // remains; for example 96000 + 48000 + 64 samples when the latency is 64.
    const int total = voiceLength + (int) (tailSeconds * d.sampleRate) + latency;
    juce::AudioBuffer<float> input (2, total);
    input.clear();
    // Channel 0 of the voice goes to both input channels.
    for (int c = 0; c < 2; ++c)
        input.copyFrom (c, 0, d.voice, 0, 0, voiceLength);

    const auto rendered = harness::render (processor, input, d.midi, blockSize);
    processor.releaseResources();

    Measurement m;
    const int length = total - latency;
    float peak = 0.0f;
    double sum = 0.0;
    // std::vector zero-fills this buffer, so it can accumulate half of each channel in turn.
    std::vector<float> mean ((size_t) voiceLength);
    for (int c = 0; c < 2; ++c)
    {
        const float* x = rendered.getReadPointer (c, latency);
        for (int i = 0; i < length; ++i)
        {
            // Peak and finiteness cover voice and tail; RMS and spectrum below cover only the
            // voice.
            m.finite = m.finite && std::isfinite (x[i]);
            peak = std::max (peak, std::abs (x[i]));
        }
        for (int i = 0; i < voiceLength; ++i)
        {
            sum += (double) x[i] * x[i];
            mean[(size_t) i] += 0.5f * x[i];
        }
    }
    m.peakDb = measure::toDb (peak);
    // Dividing by both channels' sample count gives the mean square; the 1e-30 keeps the log
    // finite on silence, where the result is -300 dB.
    m.rmsDb = 10.0 * std::log10 (sum / (2.0 * voiceLength) + 1e-30);

    // Welch average of Hann-windowed frames, then summed into octave bands.
    constexpr int order = 12, frame = 1 << order, hop = frame / 2;
    std::vector<double> average;
    int frames = 0;
    // Frames of 4096 samples overlap by half. With a voice shorter than one frame, frames stays 0
    // and average stays empty, so the band loop never divides and every band reads -300 dB.
    for (int start = 0; start + frame <= voiceLength; start += hop, ++frames)
    {
        const auto spectrum = measure::powerSpectrum (mean.data() + start, frame, order);
        // Only the first resize grows the vector, and the new elements start at zero; after that
        // the size stays the same.
        average.resize (spectrum.size());
        for (size_t k = 0; k < spectrum.size(); ++k)
            average[k] += spectrum[k];
    }
    // One FFT bin width; at 48 kHz, 48000 / 4096 ≈ 11.7 Hz.
    const double binHz = d.sampleRate / frame;
    for (int b = 0; b < numBands; ++b)
    {
        double energy = 1e-30;
        // k starts at 1, so the DC bin never falls into a band.
        for (size_t k = 1; k < average.size(); ++k)
        {
            const double f = (double) k * binHz;
            if (f >= octaveCentresHz[b] / std::sqrt (2.0) && f < octaveCentresHz[b] * std::sqrt (2.0))
                energy += average[k] / frames;
        }
        // A band with no bins keeps the 1e-30 seed and reads -300 dB.
        m.bandDb[(size_t) b] = 10.0 * std::log10 (energy);
    }
    return m;
}

// Works on a copy; {-20, -18, -17, -15} gives -17.5, and an empty list gives 0.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

// The largest difference between two presets: RMS, or an octave band of their long-term spectra.
double difference (const Measurement& a, const Measurement& b)
{
    // The loudest band across both presets sets one shared floor.
    double loudest = -1e30;
    for (int k = 0; k < numBands; ++k)
        loudest = std::max ({ loudest, a.bandDb[(size_t) k], b.bandDb[(size_t) k] });

    // Below the floor a band is inaudible next to the loudest one, however far down it lies.
    const double floor = loudest - bandFloorDb;
    // For example, with the loudest band at -10 dB the floor is -40 dB, so bands at -55 and -45
    // both clamp to -40 and differ by 0.
    double largest = std::abs (a.rmsDb - b.rmsDb);
    for (int k = 0; k < numBands; ++k)
        largest = std::max (largest, std::abs (std::max (a.bandDb[(size_t) k], floor) - std::max (b.bandDb[(size_t) k], floor)));
    return largest;
}

class FactoryPresets : public testing::Test
{
protected:
    void SetUp() override
    {
        // A random hex suffix keeps concurrent runs from sharing or deleting each other's folder.
        user = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("parlotron-factory-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        user.createDirectory();
    }

    void TearDown() override { user.deleteRecursively(); }

    // Factory presets come from the source tree; user saves go to the temporary folder.
    PresetManager::Folders folders() const { return { sourceResources, user }; }

    juce::File user;
};
} // namespace

TEST_F (FactoryPresets, LibraryHoldsAtLeastTwentyFilesInTheSavedFormat)
{
    QZParlotronAudioProcessor processor;
    PresetManager manager (processor, folders());
    const auto& presets = manager.getFactoryPresets();
    ASSERT_GE (presets.size(), 20);

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.fileName);
        const auto file = sourceResources.getChildFile ("Presets").getChildFile (preset.fileName);

        // Loaded into a fresh processor and saved again, the file comes back byte for byte.
        QZParlotronAudioProcessor fresh;
        // A new processor, so nothing left over from an earlier preset can show up in the saved
        // copy.
        PresetManager freshManager (fresh, folders());
        ASSERT_TRUE (freshManager.loadUserPreset (file).wasOk());
        const auto copy = user.getChildFile ("copy.parl");
        ASSERT_TRUE (freshManager.saveUserPreset (copy).wasOk());
        // Compared as whole strings, so any change in attribute order, number formatting or
        // whitespace fails.
        EXPECT_EQ (copy.loadFileAsString(), file.loadFileAsString());

        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getNumChildElements(), 30) << "the thirty controls, nothing else";
    }
}

TEST_F (FactoryPresets, EveryPresetRendersTheDemoFiniteLevelMatchedAndDistinct)
{
    QZParlotronAudioProcessor probe;
    // The probe processor serves only to list the presets.
    const auto presets = PresetManager (probe, folders()).getFactoryPresets();
    ASSERT_GE (presets.size(), 20);

    // Presets load on this (the message) thread; the renders share the machine's cores.
    std::vector<std::unique_ptr<QZParlotronAudioProcessor>> processors;
    // One processor per preset, so no two threads ever render through the same instance.
    for (int i = 0; i < presets.size(); ++i)
    {
        processors.push_back (std::make_unique<QZParlotronAudioProcessor>());
        PresetManager manager (*processors.back(), folders());
        ASSERT_TRUE (manager.loadFactoryPreset (i).wasOk()) << presets[i].fileName;
    }

    std::vector<Measurement> results ((size_t) presets.size());
    std::atomic<int> next { 0 };
    auto worker = [&]
    {
        // The atomic counter gives each index to exactly one thread, so each results slot has a
        // single writer, and the join below comes before any read.
        for (int i = next++; i < presets.size(); i = next++)
            results[(size_t) i] = renderDemo (*processors[(size_t) i]);
    };
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0, so at least two threads are started.
    for (unsigned t = 0; t < std::max (2u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back (worker);
    for (auto& t : threads)
        t.join();

    std::vector<double> levels;
    for (int i = 0; i < presets.size(); ++i)
    {
        results[(size_t) i].name = presets[i].name;
        levels.push_back (results[(size_t) i].rmsDb);
    }
    const double middle = median (levels);

    std::ostringstream table;
    table << std::fixed << std::setprecision (1) << "median RMS " << middle << " dBFS\n";
    for (const auto& m : results)
    {
        table << std::setw (28) << m.name.toStdString() << "  peak " << std::setw (6) << m.peakDb << "  rms " << std::setw (6) << m.rmsDb
              << " (" << std::showpos << m.rmsDb - middle << std::noshowpos << ")  bands";
        for (const auto band : m.bandDb)
            table << " " << std::setw (5) << band;
        // Finds the nearest other preset only for the printed table; the assertion on distinctness
        // comes later.
        const Measurement* nearest = nullptr;
        for (const auto& other : results)
            if (&other != &m && (nearest == nullptr || difference (m, other) < difference (m, *nearest)))
                nearest = &other;
        if (nearest != nullptr)
            table << "  nearest " << nearest->name.toStdString() << " " << difference (m, *nearest);
        table << "\n";
    }
    std::cout << table.str();

    for (const auto& m : results)
    {
        SCOPED_TRACE (m.name);
        EXPECT_TRUE (m.finite);
        EXPECT_LE (m.peakDb, 0.0);
        // Each preset's RMS must lie within ±3 dB of the median.
        EXPECT_NEAR (m.rmsDb, middle, levelWindowDb);
    }

    // A musician who loads the plug-in hears the defaults at the library's level, with room below full scale.
    QZParlotronAudioProcessor defaults;
    const auto atDefaults = renderDemo (defaults);
    std::cout << "defaults: peak " << atDefaults.peakDb << " rms " << atDefaults.rmsDb << " (" << atDefaults.rmsDb - middle << ")\n";
    EXPECT_TRUE (atDefaults.finite);
    // The defaults get a tighter ±2 dB window and must peak at or below -1 dBFS.
    EXPECT_NEAR (atDefaults.rmsDb, middle, 2.0);
    EXPECT_LE (atDefaults.peakDb, -1.0);
    // Each unordered pair is checked once, so n presets give n(n-1)/2 comparisons.
    for (size_t a = 0; a < results.size(); ++a)
        for (size_t b = a + 1; b < results.size(); ++b)
            EXPECT_GE (difference (results[a], results[b]), distinctDb) << results[a].name << " and " << results[b].name << " render alike";
}

// Eight notes held at once over the demo voice stay below full scale at the defaults, in both modes and with
// the widest unison: the voices' sum is scaled by their number.
TEST_F (FactoryPresets, AnEightNoteChordAtTheDefaultsStaysBelowFullScale)
{
    const auto& d = demo();
    juce::MidiBuffer chord;
    for (const int note : { 48, 52, 55, 59, 62, 65, 69, 72 })
    {
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        // Notes end where the voice ends, so the one-second tail holds only the release.
        chord.addEvent (juce::MidiMessage::noteOff (1, note), d.voice.getNumSamples());
    }

    for (const bool live : { false, true })
        for (const float unison : { 0.0f, 3.0f })
        {
            QZParlotronAudioProcessor processor;
            // Both values of liveMode run, labelled studio and live in the output.
            harness::setRaw (processor, "liveMode", live ? 1.0f : 0.0f);
            harness::setRaw (processor, "unison", unison);
            processor.prepareToPlay (d.sampleRate, blockSize);
            const int total = d.voice.getNumSamples() + processor.getLatencySamples() + (int) (tailSeconds * d.sampleRate);
            juce::AudioBuffer<float> input (2, total);
            input.clear();
            for (int c = 0; c < 2; ++c)
                input.copyFrom (c, 0, d.voice, 0, 0, d.voice.getNumSamples());

            const auto out = harness::render (processor, input, chord, blockSize);
            // The peak covers the whole render, latency region included, with nothing trimmed.
            const double peakDb = measure::toDb (out.getMagnitude (0, total));
            // The unison value u is printed as 1 << u, so 0 prints 1 and 3 prints 8.
            std::cout << "eight notes, " << (live ? "live" : "studio") << ", unison " << (1 << (int) unison) << ": peak " << peakDb << " dBFS\n";
            EXPECT_LE (peakDb, 0.0) << (live ? "live" : "studio") << ", unison " << (1 << (int) unison);
        }
}

TEST_F (FactoryPresets, EveryBuiltFormatShipsTheFactoryFolder)
{
    const auto source = PresetManager::scanFactoryFolder (sourceResources.getChildFile ("Presets"));
    ASSERT_GE (source.size(), 20);

    // Paths come from build-time macros; each binary has to exist before its folder is scanned.
    const char* binaries[] { PARLOTRON_VST3_BINARY, PARLOTRON_LV2_BINARY, PARLOTRON_STANDALONE_BINARY, PARLOTRON_RENDER_TOOL };
    for (const auto* path : binaries)
    {
        SCOPED_TRACE (path);
        const juce::File binary (path);
        ASSERT_TRUE (binary.existsAsFile());
        const auto shipped = ResourcesFolder::forExecutable (binary).getChildFile ("Presets");

        const auto found = PresetManager::scanFactoryFolder (shipped);
        // File names are compared position by position, so the scan has to return the same count
        // in the same order.
        ASSERT_EQ (found.size(), source.size());
        for (int i = 0; i < source.size(); ++i)
        {
            EXPECT_EQ (found[i].fileName, source[i].fileName);
            EXPECT_EQ (shipped.getChildFile (found[i].fileName).loadFileAsString(),
                       sourceResources.getChildFile ("Presets").getChildFile (source[i].fileName).loadFileAsString());
        }
    }
}

TEST_F (FactoryPresets, LibraryUsesEveryShapeModeShifterEffectAndType)
{
    std::set<juce::String> used;
    for (const auto& preset : PresetManager::scanFactoryFolder (sourceResources.getChildFile ("Presets")))
    {
        const auto xml = juce::parseXML (sourceResources.getChildFile ("Presets").getChildFile (preset.fileName));
        ASSERT_NE (xml, nullptr);
        std::map<juce::String, double> v;
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            v[child->getStringAttribute ("id")] = child->getStringAttribute ("value").getDoubleValue();

        // The value times 4 is truncated and capped at 3, so 0.3 gives shape 1 and 1.0 gives shape
        // 3 rather than 4.
        used.insert ("shape " + juce::String (juce::jmin (3, (int) (v["waveShape"] * 4.0))));
        if (v["legato"] > 0.5)
            used.insert ("legato");
        if (v["glideSpeed"] > 0.0)
            used.insert ("glide");
        if (v["pitch"] != 0.0)
            used.insert ("pitch");
        if (v["formant"] != 0.0)
            used.insert ("formant");
        // EQ counts only when both its mix and its gain are non-zero.
        if (v["eqMix"] > 0.0 && v["eqGain"] != 0.0)
            used.insert ("eq");
        if (v["colorMix"] > 0.0)
            used.insert ("colour " + juce::String ((int) v["colorType"]));
        if (v["compressMix"] > 0.0)
            used.insert ("compressor");
        if (v["spaceMix"] > 0.0)
            used.insert ("space " + juce::String ((int) v["spaceType"]));
    }

    for (const auto* wanted : { "shape 0", "shape 1", "shape 2", "shape 3", "legato", "glide", "pitch", "formant", "eq", "colour 0", "colour 1",
                                "colour 2", "compressor", "space 0", "space 1", "space 2" })
        EXPECT_EQ (used.count (wanted), 1u) << "no factory preset uses " << wanted;
}
