#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

// What the host compensates is what the listener hears: a note and the voice's own hiss come out of
// processBlock at getLatencySamples(), bypassed and shifting, at every common host rate.
namespace
{
constexpr int blockSize = 512;

// Where the pitch moves the stretcher's window smears a burst over tens of milliseconds; 32 frames
// still resolve a fault of a fraction of a millisecond. A click that keeps its pitch is exact.
constexpr int clickTolerance = 2;
constexpr int burstTolerance = 32;
constexpr int burstSearchFrames = 2000;
constexpr double burstOnsetSeconds = 0.25, burstSeconds = 0.3;

// Without a note the voice reaches the output only through the sibilance restore, so every probe
// lies in its band, above 3 kHz.
enum class Probe
{
    click, // keeps its shape where the pitch stays
    tone,  // a 6 kHz burst at the output, for a shift of the pitch alone
    buzz   // harmonics of 500 Hz at the output: a formant shift takes a lone tone's level away
};

constexpr double toneHz = 6000.0, buzzHz = 500.0, buzzTopHz = 12000.0;

struct ShiftState
{
    const char* name;
    float pitch, formant; // semitones
    Probe probe;
};

const ShiftState shiftStates[] {
    { "Bypassed", 0.0f, 0.0f, Probe::click },
    { "FormantOnly", 0.0f, -3.0f, Probe::click },
    { "PitchUp", 7.0f, 0.0f, Probe::tone },
    { "PitchDown", -12.0f, 0.0f, Probe::tone },
    { "PitchAndFormant", 5.0f, -3.0f, Probe::buzz },
};

struct LatencyCase
{
    double rate;
    ShiftState state;
};

void PrintTo (const LatencyCase& c, std::ostream* os)
{
    *os << c.state.name << " at " << c.rate << " Hz";
}

struct Layout
{
    const char* name;
    juce::AudioChannelSet input, output;
};

const Layout stereoInAndOut { "StereoToStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() };

// Renders voice (on every input channel) and midi through a processor with the layout, prepared at rate.
juce::AudioBuffer<float> listen (const LatencyCase& c, const std::vector<float>& voice, const juce::MidiBuffer& midi,
                                 float micPos, int& latency, const Layout& layout = stereoInAndOut)
{
    QZParlotronAudioProcessor processor;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout.input);
    buses.outputBuses.add (layout.output);
    EXPECT_TRUE (processor.setBusesLayout (buses)) << layout.name;
    processor.prepareToPlay (c.rate, blockSize);
    harness::withoutCompressor (processor);
    harness::setRaw (processor, "micPos", micPos);
    harness::setRaw (processor, "pitch", c.state.pitch);
    harness::setRaw (processor, "formant", c.state.formant);
    latency = processor.getLatencySamples();
    return harness::render (processor, harness::bufferOf (voice, layout.input.size()), midi, blockSize);
}

// A Hann-shaped burst of the harmonics of f0 up to topHz, each at the peak amplitude given.
std::vector<float> harmonicBurst (int numSamples, int onset, int length, double f0, double topHz, float amplitude, double rate)
{
    std::vector<float> burst ((size_t) numSamples, 0.0f);
    for (int k = 1; k * f0 < topHz; ++k)
    {
        const auto partial = measure::toneBurst (numSamples, onset, length, k * f0, rate);
        for (size_t i = 0; i < burst.size(); ++i)
            burst[i] += 2.0f * amplitude * partial[i];
    }
    return burst;
}

class ReportedLatency : public testing::TestWithParam<LatencyCase>
{
};
} // namespace

TEST_P (ReportedLatency, VoiceComesOutAtTheReportedLatency)
{
    const auto& c = GetParam();
    int latency = 0;

    if (c.state.probe == Probe::click)
    {
        const int clickAt = (int) (0.5 * c.rate);
        const int length = clickAt + (int) (0.8 * c.rate);
        std::vector<float> voice ((size_t) length, 0.0f);
        voice[(size_t) clickAt] = 0.9f;
        const auto out = listen (c, voice, {}, 1.0f, latency);
        ASSERT_LT (clickAt + latency, length);
        EXPECT_NEAR (measure::peakIndex (out.getReadPointer (0), length) - clickAt, latency, clickTolerance);
        return;
    }

    // The input sits lower or higher by the pitch shift, so that the output has the probe's frequencies.
    const double scale = std::pow (2.0, c.state.pitch / 12.0);
    const int onset = (int) (burstOnsetSeconds * c.rate), burstLength = (int) (burstSeconds * c.rate);
    const int length = onset + burstLength + (int) (0.5 * c.rate) + 2 * burstSearchFrames;
    const bool tone = c.state.probe == Probe::tone;
    const auto voice = tone ? measure::toneBurst (length, onset, burstLength, toneHz / scale, c.rate)
                            : harmonicBurst (length, onset, burstLength, buzzHz / scale, buzzTopHz / scale, 0.05f, c.rate);
    const auto expected = measure::toneBurst (length, onset, burstLength, tone ? toneHz : buzzHz, c.rate);

    const auto out = listen (c, voice, {}, 1.0f, latency);
    ASSERT_GT (measure::peak (out.getReadPointer (0), length), 0.1f) << "the burst reaches the output";
    const int delay = measure::envelopeDelay (expected, out.getReadPointer (0), length, c.rate / (tone ? toneHz : buzzHz), latency,
                                              burstSearchFrames);
    EXPECT_NEAR (delay, latency, burstTolerance);
}

class NoteLatency : public testing::TestWithParam<double>
{
};

TEST_P (NoteLatency, NoteOnsetComesOutAtTheReportedLatency)
{
    // A note starts under a steady voice: the talkbox alone reaches the output.
    const LatencyCase c { GetParam(), shiftStates[0] };
    const int noteAt = (int) (0.5 * c.rate);
    const int length = noteAt + (int) c.rate; // a second after the note covers every delay
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), noteAt);
    int latency = 0;
    const auto out = listen (c, measure::whiteNoise (length, 0.3f), midi, 0.0f, latency);
    const float steady = measure::peak (out.getReadPointer (0, length - 4096), 4096);
    ASSERT_GT (steady, 1.0e-3f);
    const int onset = measure::firstAbove (out.getReadPointer (0), length, 0.05f * steady);
    // The talkbox's half-band filters smear an onset by a few samples, more where two stages run.
    EXPECT_NEAR (onset - noteAt, latency, 4.0 + c.rate * 1.0e-4);
}

// Above 96 kHz the talkbox runs two half-band stages.
INSTANTIATE_TEST_SUITE_P (HostRates, NoteLatency, testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const testing::TestParamInfo<double>& rate) { return "At" + std::to_string ((int) rate.param); });

namespace
{
std::vector<LatencyCase> latencyCases()
{
    std::vector<LatencyCase> cases;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& state : shiftStates)
            cases.push_back ({ rate, state });
    cases.push_back ({ 192000.0, shiftStates[0] });
    return cases;
}

std::string caseName (const testing::TestParamInfo<LatencyCase>& row)
{
    return std::string (row.param.state.name) + "At" + std::to_string ((int) row.param.rate);
}
} // namespace

INSTANTIATE_TEST_SUITE_P (ShiftStates, ReportedLatency, testing::ValuesIn (latencyCases()), caseName);

namespace
{
// Every bus layout a host may choose at every rate it may run at.
struct LayoutCase
{
    double rate;
    Layout layout;
};

void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << c.layout.name << " at " << c.rate << " Hz";
}

class LayoutLatency : public testing::TestWithParam<LayoutCase>
{
};

std::vector<LayoutCase> layoutCases()
{
    const Layout layouts[] {
        { "StereoToStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
        { "MonoToStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
        { "NoInputToStereo", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo() },
        { "StereoToMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() },
        { "MonoToMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
        { "NoInputToMono", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::mono() },
    };
    std::vector<LayoutCase> cases;
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const auto& layout : layouts)
            cases.push_back ({ rate, layout });
    return cases;
}
} // namespace

TEST_P (LayoutLatency, ProcessesFiniteAndTheVoiceComesOutAtTheReportedLatency)
{
    const auto& c = GetParam();
    const LatencyCase bypassed { c.rate, shiftStates[0] };
    const int clickAt = (int) (0.5 * c.rate);
    const int length = clickAt + (int) (0.8 * c.rate);
    std::vector<float> voice ((size_t) length, 0.0f);
    voice[(size_t) clickAt] = 0.9f;

    // Without an input a note plays instead, so that the synthesiser and the talkbox still run.
    juce::MidiBuffer midi;
    if (c.layout.input.isDisabled())
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);

    int latency = 0, stereoLatency = 0;
    const auto out = listen (bypassed, voice, midi, 1.0f, latency, c.layout);
    listen (bypassed, {}, {}, 1.0f, stereoLatency);
    EXPECT_EQ (latency, stereoLatency) << "the latency does not depend on the layout";

    ASSERT_GE (out.getNumChannels(), c.layout.output.size());
    for (int ch = 0; ch < c.layout.output.size(); ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << "channel " << ch << ", sample " << i;

    if (c.layout.input.isDisabled())
    {
        // Without a voice the talkbox has nothing to shape: silence, not noise or the raw carrier.
        EXPECT_LT (measure::peak (out.getReadPointer (0), length), 1.0e-4f);
        return;
    }

    ASSERT_LT (clickAt + latency, length);
    for (int ch = 0; ch < c.layout.output.size(); ++ch)
        EXPECT_NEAR (measure::peakIndex (out.getReadPointer (ch), length) - clickAt, latency, clickTolerance) << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, LayoutLatency, testing::ValuesIn (layoutCases()),
                          [] (const testing::TestParamInfo<LayoutCase>& row)
                          { return std::string (row.param.layout.name) + "At" + std::to_string ((int) row.param.rate); });
