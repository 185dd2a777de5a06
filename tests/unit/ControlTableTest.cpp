#include "ParameterTable.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <map>

// Every control, set through its host parameter and heard through processBlock: each row names the
// setting, what is measured, and how far the measurement must move from the same render at the
// defaults. A control that is dead, or wired to another control's setting, fails its row.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The voice: an "s", a sung "ah", the same "ah" 18 dB quieter, then silence for the reverb tail.
constexpr double hissEnd = 0.12, loudEnd = 0.62, soundEnd = 0.92, renderSeconds = 1.5;
constexpr double voiceHz = 150.0;
constexpr float loudAmplitude = 0.75f, quietAmplitude = loudAmplitude / 8.0f;

// The carrier: a held C3, away from the voice's own pitch so that the two cannot be confused.
constexpr int note = 48;
constexpr double changeAt = 0.3; // second note or pitch-wheel move

double noteHz (int midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}
int at (double seconds)
{
    return (int) std::lround (seconds * sampleRate);
}

const std::vector<float>& voice()
{
    static const std::vector<float> samples = []
    {
        std::vector<float> v ((size_t) at (renderSeconds), 0.0f);

        // Harmonics of a sawtooth under the first three formants of "ah".
        const double formantHz[] = { 700.0, 1200.0, 2600.0 };
        const double bandwidthHz[] = { 110.0, 120.0, 160.0 };
        std::vector<double> amplitudes;
        double sum = 0.0;
        for (int k = 1; k * voiceHz < 5000.0; ++k)
        {
            double envelope = 0.05;
            for (int i = 0; i < 3; ++i)
                envelope += 1.0 / (1.0 + std::pow ((k * voiceHz - formantHz[i]) / (0.5 * bandwidthHz[i]), 2.0));
            amplitudes.push_back (envelope / k);
            sum += envelope / k;
        }

        const auto breath = measure::whiteNoise ((int) v.size(), 0.004f, 7);
        for (int i = at (hissEnd); i < at (soundEnd); ++i)
        {
            double s = 0.0;
            for (size_t k = 0; k < amplitudes.size(); ++k)
                s += amplitudes[k] * std::sin (juce::MathConstants<double>::twoPi * (double) (k + 1) * voiceHz * i / sampleRate);
            const float level = i < at (loudEnd) ? loudAmplitude : quietAmplitude;
            v[(size_t) i] = level * (float) (s / sum) + breath[(size_t) i];
        }

        // The "s": white noise through two first differences, all above a few kilohertz.
        const auto noise = measure::whiteNoise (at (hissEnd), 0.2f, 11);
        float previousIn = 0.0f, previousDifference = 0.0f;
        for (int i = 0; i < at (hissEnd); ++i)
        {
            const float difference = noise[(size_t) i] - previousIn;
            v[(size_t) i] = 0.5f * (difference - previousDifference);
            previousIn = noise[(size_t) i];
            previousDifference = difference;
        }
        return v;
    }();
    return samples;
}

enum class Midi
{
    held,     // one note through the whole sound
    twoNotes, // a fifth joins the held note
    leap,     // an octave up, the first key let go as the second goes down
    bend      // the pitch wheel goes to the top
};

juce::MidiBuffer midiFor (Midi kind)
{
    juce::MidiBuffer midi;
    const auto on = [&] (int n, double seconds)
    { midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100), at (seconds)); };
    const auto off = [&] (int n, double seconds)
    { midi.addEvent (juce::MidiMessage::noteOff (1, n), at (seconds)); };

    on (note, 0.0);
    switch (kind)
    {
        case Midi::held: break;
        case Midi::twoNotes:
            on (note + 7, changeAt);
            off (note + 7, soundEnd);
            break;
        case Midi::leap:
            on (note + 12, changeAt);
            off (note + 12, soundEnd);
            break;
        case Midi::bend: midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), at (changeAt)); break;
    }
    off (note, kind == Midi::leap ? changeAt + 0.001 : soundEnd);
    return midi;
}

struct Setting
{
    const char* id;
    float value;
};
using Settings = std::vector<Setting>;

// The output channels, advanced by the reported latency so that output time matches the voice's time.
struct Rendered
{
    std::vector<std::vector<float>> channels;
};

Rendered render (Midi midi, const Settings& settings, bool mono)
{
    QZParlotronAudioProcessor processor;
    if (mono)
    {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        EXPECT_TRUE (processor.setBusesLayout (layout));
    }
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    // Every row is heard against the plain chain: the compressor the defaults run is in only where a row puts it.
    harness::withoutCompressor (processor);
    for (const auto& s : settings)
        harness::setRaw (processor, s.id, s.value);

    const auto& v = voice();
    const int latency = processor.getLatencySamples();
    juce::AudioBuffer<float> input (mono ? 1 : 2, (int) v.size() + latency);
    input.clear();
    for (int c = 0; c < input.getNumChannels(); ++c)
        input.copyFrom (c, 0, v.data(), (int) v.size());

    const auto output = harness::render (processor, input, midiFor (midi), blockSize);
    Rendered rendered;
    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        const auto* out = output.getReadPointer (c) + latency;
        rendered.channels.emplace_back (out, out + v.size());
    }
    return rendered;
}

// Renders are shared between rows: a row's render is often another row's reference.
const Rendered& cachedRender (Midi midi, const Settings& settings, bool mono)
{
    static std::map<std::string, Rendered> cache;
    juce::String key;
    key << (int) midi << (mono ? " mono" : " stereo");
    for (const auto& s : settings)
        key << " " << s.id << "=" << s.value;

    auto found = cache.find (key.toStdString());
    if (found == cache.end())
        found = cache.emplace (key.toStdString(), render (midi, settings, mono)).first;
    return found->second;
}

//==============================================================================
// Measurements, each over a stretch of the sound (seconds of the voice's time).
struct Span
{
    double from, to;
};
constexpr Span hissSpan { 0.02, 0.11 }, loudSpan { 0.2, 0.6 }, afterChangeSpan { 0.4, 0.6 }, quietSpan { 0.7, 0.9 },
    justAfterLoudSpan { 0.63, 0.73 }, tailSpan { soundEnd + 0.1, soundEnd + 0.3 }, wholeTailSpan { soundEnd + 0.1, soundEnd + 0.5 };

const float* start (const Rendered& r, Span s, int channel = 0)
{
    return r.channels[(size_t) channel].data() + at (s.from);
}
int length (Span s)
{
    return at (s.to) - at (s.from);
}

double levelDb (const Rendered& r, Span s)
{
    return measure::toDb (measure::rms (start (r, s), length (s)));
}
double bandDb (const Rendered& r, Span s, double loHz, double hiHz)
{
    return 10.0 * std::log10 (measure::bandEnergy (start (r, s), length (s), sampleRate, loHz, hiHz) + 1.0e-30);
}
double harmonicDb (const Rendered& r, Span s, double hz)
{
    return measure::toDb (measure::toneAmplitude (start (r, s), length (s), hz, sampleRate));
}
double pitchHz (const Rendered& r, Span s)
{
    return measure::estimatePitchHz (start (r, s), length (s), sampleRate, 60.0, 700.0);
}

double fundamentalHz (const Rendered& r)
{
    return pitchHz (r, loudSpan);
}
double fundamentalAfterChangeHz (const Rendered& r)
{
    return pitchHz (r, afterChangeSpan);
}
double spectralCentroidHz (const Rendered& r)
{
    return measure::spectralCentroidHz (start (r, loudSpan), length (loudSpan), sampleRate, 80.0, 8000.0);
}
double secondHarmonicDb (const Rendered& r)
{
    return harmonicDb (r, loudSpan, 2.0 * noteHz (note)) - harmonicDb (r, loudSpan, noteHz (note));
}
double firstNoteDb (const Rendered& r)
{
    return harmonicDb (r, afterChangeSpan, noteHz (note));
}
double firstFormantDb (const Rendered& r)
{
    return bandDb (r, loudSpan, 600.0, 720.0) - bandDb (r, loudSpan, 100.0, 400.0);
}
double band1kDb (const Rendered& r)
{
    return bandDb (r, loudSpan, 800.0, 1250.0);
}
double band4kDb (const Rendered& r)
{
    return bandDb (r, loudSpan, 3200.0, 5000.0);
}
double brightnessDb (const Rendered& r)
{
    return bandDb (r, loudSpan, 3200.0, 5000.0) - bandDb (r, loudSpan, 100.0, 400.0);
}
double hissShareDb (const Rendered& r)
{
    return bandDb (r, hissSpan, 4000.0, 12000.0) - bandDb (r, hissSpan, 100.0, 1000.0);
}
double loudDb (const Rendered& r)
{
    return levelDb (r, loudSpan);
}
double quietDb (const Rendered& r)
{
    return levelDb (r, quietSpan);
}
double justAfterLoudDb (const Rendered& r)
{
    return levelDb (r, justAfterLoudSpan);
}
double loudOverQuietDb (const Rendered& r)
{
    return loudDb (r) - quietDb (r);
}
double tailDb (const Rendered& r)
{
    return levelDb (r, tailSpan) - loudDb (r);
}
double decaySeconds (const Rendered& r)
{
    return measure::levelSlopeDecaySeconds (start (r, wholeTailSpan), length (wholeTailSpan), sampleRate);
}

double tailStereoCorrelation (const Rendered& r)
{
    return measure::correlation (start (r, wholeTailSpan, 0), start (r, wholeTailSpan, 1), length (wholeTailSpan));
}

// Seconds from the second note until the pitch settles within a quarter tone of it.
double arrivalSeconds (const Rendered& r)
{
    const double target = noteHz (note + 12);
    const int size = 1024, hop = at (0.005);
    double settled = soundEnd;
    for (int i = at (changeAt); i + size < at (soundEnd); i += hop)
    {
        const double hz = measure::estimatePitchHz (r.channels[0].data() + i, size, sampleRate, 0.8 * noteHz (note), 1.5 * target);
        const bool there = std::abs (12.0 * std::log2 (hz / target)) < 0.5;
        if (! there)
            settled = soundEnd;
        else if (settled >= soundEnd)
            settled = (i + size / 2) / sampleRate;
    }
    return settled - changeAt;
}

// Level of what changed between the two renders, relative to the reference (dB).
double differenceDb (const Rendered& reference, const Rendered& row)
{
    double difference = 0.0, energy = 0.0;
    for (size_t c = 0; c < reference.channels.size(); ++c)
        for (size_t i = 0; i < reference.channels[c].size(); ++i)
        {
            const double d = (double) row.channels[c][i] - reference.channels[c][i];
            difference += d * d;
            energy += (double) reference.channels[c][i] * reference.channels[c][i];
        }
    return difference > 0.0 ? 10.0 * std::log10 (difference / energy) : -1000.0;
}

double tailSimilarity (const Rendered& reference, const Rendered& row)
{
    return measure::correlation (start (reference, wholeTailSpan), start (row, wholeTailSpan), length (wholeTailSpan));
}

//==============================================================================
enum class Change
{
    ratio,      // row / reference
    difference, // row - reference
    between     // a measurement taken on both renders together
};

struct Check
{
    const char* what;
    double (*of) (const Rendered&);
    Change change;
    double low, high;
    double (*between) (const Rendered&, const Rendered&) = nullptr;
};

Check unchanged()
{
    return { "difference from the reference (dB)", nullptr, Change::between, -1000.0, -60.0, differenceDb };
}

struct ControlRow
{
    Setting setting;
    Midi midi;
    Settings base; // set in both renders: an effect's mix, so that its own controls are heard
    std::vector<Check> checks;
    bool alsoMono = false;
};

constexpr double up = 1000.0, down = -1000.0; // open ends of a range

const Settings eqOn { { "eqMix", 1.0f }, { "eqGain", 12.0f } };
const Settings colourDriven { { "colorMix", 1.0f }, { "colorDrive", 1.0f } };
const Settings compressing { { "compressMix", 1.0f } };
const Settings reverberating { { "spaceMix", 1.0f } };

const std::vector<ControlRow>& controlRows()
{
    static const std::vector<ControlRow> rows {
        // Eight detuned copies per note: a different wave at the level of one.
        { { "unison", 3.0f }, Midi::held, {}, { { "difference from the reference (dB)", nullptr, Change::between, -10.0, up, differenceDb }, { "loud stretch (dB)", loudDb, Change::difference, -1.5, 1.5 } } },
        // Square to sawtooth: a square has no even harmonics, a sawtooth's second is half its first.
        { { "waveShape", 1.0f }, Midi::held, {}, { { "2nd harmonic re 1st (dB)", secondHarmonicDb, Change::difference, 20.0, up } } },
        // One voice: the new note takes the held one's voice, so the held note's fundamental goes.
        { { "legato", 1.0f }, Midi::twoNotes, {}, { { "held note's fundamental (dB)", firstNoteDb, Change::difference, down, -20.0 } } },
        // The octave leap arrives after the glide time instead of at once.
        { { "glideSpeed", 200.0f }, Midi::leap, { { "legato", 1.0f } }, { { "time to reach the new note (s)", arrivalSeconds, Change::difference, 0.14, 0.26 } } },
        // The wheel at the top bends by the range: 12 semitones instead of 2.
        { { "pitchBend", 12.0f }, Midi::bend, {}, { { "bent fundamental (Hz)", fundamentalAfterChangeHz, Change::ratio, 1.75, 1.81 } } },
        // Vowel "ah" at full strength: its first formant band is boosted 30 dB against a 15 dB trim.
        { { "character", 1.0f }, Midi::held, {}, { { "first-formant band re fundamental band (dB)", firstFormantDb, Change::difference, 6.0, up } } },
        { { "pitch", 12.0f }, Midi::held, {}, { { "fundamental (Hz)", fundamentalHz, Change::ratio, 1.96, 2.04 } } },
        // An octave up in formant moves the envelope, not the pitch.
        { { "formant", 12.0f }, Midi::held, {}, { { "fundamental (Hz)", fundamentalHz, Change::ratio, 0.98, 1.02 }, { "spectral centroid (Hz)", spectralCentroidHz, Change::ratio, 1.26, up } } },
        // Between the quiet stretch's peaks (-24 dBFS) and the loud stretch's (-7 dBFS).
        { { "gateThreshold", -15.0f }, Midi::held, {}, { { "quiet stretch (dB)", quietDb, Change::difference, down, -40.0 }, { "loud stretch (dB)", loudDb, Change::difference, -1.0, 1.0 } } },
        // Without the restore the "s" is the talkbox's buzz instead of the voice's hiss.
        { { "micPos", 0.0f }, Midi::held, {}, { { "hiss share of the s (dB)", hissShareDb, Change::difference, down, -20.0 } } },
        // A +12 dB bell at 1 kHz, Q 0.9.
        { { "eqMix", 1.0f }, Midi::held, { { "eqGain", 12.0f } }, { { "800-1250 Hz band (dB)", band1kDb, Change::difference, 8.0, up } } },
        { { "eqGain", 12.0f }, Midi::held, { { "eqMix", 1.0f } }, { { "800-1250 Hz band (dB)", band1kDb, Change::difference, 8.0, up } } },
        // The low-pass and high-pass sections stay out of the signal path.
        { { "eqLopassFreq", 4000.0f }, Midi::held, eqOn, { unchanged() } },
        // The +12 dB bell moves two octaves, from 1 kHz to 4 kHz.
        { { "eqBellFreq", 4000.0f }, Midi::held, eqOn, { { "3.2-5 kHz band (dB)", band4kDb, Change::difference, 6.0, up }, { "800-1250 Hz band (dB)", band1kDb, Change::difference, down, -6.0 } } },
        { { "eqHighpassFreq", 200.0f }, Midi::held, eqOn, { unchanged() } },
        // Tape at full drive multiplies by 5 (+14 dB) below saturation: the quiet stretch shows it.
        { { "colorMix", 1.0f }, Midi::held, { { "colorDrive", 1.0f } }, { { "quiet stretch (dB)", quietDb, Change::difference, 10.0, 16.0 } } },
        { { "colorGain", 12.0f }, Midi::held, { { "colorMix", 1.0f } }, { { "loud stretch (dB)", loudDb, Change::difference, 11.0, 13.0 } } },
        // Tube's square term makes even harmonics of the square carrier; tape's odd curve makes none.
        { { "colorType", 1.0f }, Midi::held, colourDriven, { { "2nd harmonic re 1st (dB)", secondHarmonicDb, Change::difference, 20.0, up } } },
        { { "colorDrive", 1.0f }, Midi::held, { { "colorMix", 1.0f } }, { { "quiet stretch (dB)", quietDb, Change::difference, 10.0, 16.0 } } },
        // Tone 0 puts a one-pole low-pass at 500 Hz instead of 10 kHz: about -18 dB at 4 kHz.
        { { "colorTone", 0.0f }, Midi::held, { { "colorMix", 1.0f } }, { { "3.2-5 kHz re 100-400 Hz (dB)", brightnessDb, Change::difference, down, -12.0 } } },
        // 4:1 above -18 dB: the loud stretch comes closer to the quiet one.
        { { "compressMix", 1.0f }, Midi::held, {}, { { "loud re quiet stretch (dB)", loudOverQuietDb, Change::difference, down, -6.0 } } },
        { { "compressGain", 12.0f }, Midi::held, compressing, { { "loud stretch (dB)", loudDb, Change::difference, 11.0, 13.0 } } },
        // A 0 dB threshold leaves the signal uncompressed: the loud stretch stands out again.
        { { "compressThreshold", 0.0f }, Midi::held, compressing, { { "loud re quiet stretch (dB)", loudOverQuietDb, Change::difference, 6.0, up } } },
        // A slower attack lets the envelope sit below the peaks: less gain reduction.
        { { "compressAttack", 100.0f }, Midi::held, compressing, { { "loud stretch (dB)", loudDb, Change::difference, 2.0, up } } },
        // A slower release holds the loud stretch's gain reduction into the quiet one.
        { { "compressRelease", 1000.0f }, Midi::held, compressing, { { "first 100 ms of the quiet stretch (dB)", justAfterLoudDb, Change::difference, down, -4.0 } } },
        // The reverb rings on after the voice stops.
        { { "spaceMix", 1.0f }, Midi::held, {}, { { "tail re loud stretch (dB)", tailDb, Change::difference, 30.0, up } }, true },
        { { "spaceGain", 12.0f }, Midi::held, reverberating, { { "loud stretch (dB)", loudDb, Change::difference, 11.0, 13.0 } }, true },
        // Another engine: its tail is a different reverberation, not the room's.
        { { "spaceType", 2.0f }, Midi::held, reverberating, { { "tail's correlation with the reference's", nullptr, Change::between, -0.5, 0.5, tailSimilarity } }, true },
        // Three times the decay time: the tail fades three times slower.
        { { "spaceTail", 3.0f }, Midi::held, reverberating, { { "decay time of the tail (s)", decaySeconds, Change::ratio, 2.1, 3.9 } }, true },
        // The plate at width 0 gives both channels the same late tail.
        { { "spaceWidth", 0.0f }, Midi::held, { { "spaceMix", 1.0f }, { "spaceType", 2.0f } }, { { "left-right correlation of the tail", tailStereoCorrelation, Change::difference, 0.15, up } } },
    };
    return rows;
}

struct ControlCase
{
    size_t row;
    bool mono;
};

class ControlTable : public testing::TestWithParam<ControlCase>
{
};

std::vector<ControlCase> casesFor (bool mono)
{
    std::vector<ControlCase> cases;
    for (size_t i = 0; i < controlRows().size(); ++i)
        if (! mono || controlRows()[i].alsoMono)
            cases.push_back ({ i, mono });
    return cases;
}

std::string caseName (const testing::TestParamInfo<ControlCase>& info)
{
    return controlRows()[info.param.row].setting.id;
}

void PrintTo (const ControlCase& c, std::ostream* os)
{
    *os << controlRows()[c.row].setting.id << " = " << controlRows()[c.row].setting.value << (c.mono ? ", mono output" : "");
}
} // namespace

TEST_P (ControlTable, SettingIsHeard)
{
    const auto& row = controlRows()[GetParam().row];
    const bool mono = GetParam().mono;

    auto rowSettings = row.base;
    rowSettings.push_back (row.setting);
    const auto& reference = cachedRender (row.midi, row.base, mono);
    const auto& changed = cachedRender (row.midi, rowSettings, mono);

    for (const auto& check : row.checks)
    {
        double observed = 0.0;
        juce::String values;
        if (check.change == Change::between)
        {
            observed = check.between (reference, changed);
        }
        else
        {
            const double before = check.of (reference), after = check.of (changed);
            observed = check.change == Change::ratio ? after / before : after - before;
            values << juce::String (before, 2) << " -> " << juce::String (after, 2);
        }

        std::printf ("[control] %-18s %8.2f%s  %-44s %22s  %9.3f in [%g, %g]\n", row.setting.id, row.setting.value, mono ? " mono" : "     ",
                     check.what, values.toRawUTF8(), observed, check.low, check.high);
        EXPECT_GE (observed, check.low) << row.setting.id << " = " << row.setting.value << ": " << check.what;
        EXPECT_LE (observed, check.high) << row.setting.id << " = " << row.setting.value << ": " << check.what;
    }
}

INSTANTIATE_TEST_SUITE_P (StereoOutput, ControlTable, testing::ValuesIn (casesFor (false)), caseName);
INSTANTIATE_TEST_SUITE_P (MonoOutput, ControlTable, testing::ValuesIn (casesFor (true)), caseName);

TEST (ControlTableRows, CoverEveryControlOnce)
{
    int controls = 0;
    for (const auto& parameter : expected::parameterTable)
    {
        if (std::string (parameter.id) == "liveMode")
            continue;
        ++controls;
        const auto rows = std::count_if (controlRows().begin(), controlRows().end(),
                                         [&] (const ControlRow& row)
                                         { return std::string (row.setting.id) == parameter.id; });
        EXPECT_EQ (rows, 1) << parameter.id;
    }
    EXPECT_EQ (controls, 30);
    EXPECT_EQ (controlRows().size(), 30u);
}
