#include "DSP/SynthSound.h"
#include "DSP/SynthVoice.h"
#include "DSP/SynthWaveform.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"
#include "TalkBoxSignals.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace talkboxSignals;

// Live mode measured through processBlock: what a player hears on striking a key or changing a vowel,
// and what pitch and formant do without the shifter.
namespace
{
constexpr int blockSize = 256;
constexpr int noteA3 = 57; // 220 Hz

const double hostRates[] { 44100.0, 48000.0, 96000.0, 192000.0 };

struct LiveProcessor
{
    explicit LiveProcessor (double rate, bool live = true)
    {
        harness::setRaw (processor, "liveMode", live ? 1.0f : 0.0f);
        harness::withoutCompressor (processor);
        processor.prepareToPlay (rate, blockSize);
    }

    juce::AudioBuffer<float> render (const std::vector<float>& voice, const juce::MidiBuffer& midi = {}, const harness::BlockHooks& hooks = {})
    {
        return harness::render (processor, harness::bufferOf (voice, 2), midi, blockSize, hooks);
    }

    QZParlotronAudioProcessor processor;
};

juce::MidiBuffer noteAt (int note, int sample)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), sample);
    return midi;
}

// The carrier alone: one voice as the processor sets it up at its defaults.
std::vector<float> carrierOf (const juce::MidiBuffer& midi, double rate, int length)
{
    Synth synth;
    auto* voice = new SynthVoice();
    voice->setShapeIndex (SynthWaveform::indexFromName (SynthWaveform::nameFromControl (0.5f)));
    synth.addVoice (voice);
    synth.addSound (new SynthSound());
    synth.setCurrentPlaybackSampleRate (rate);
    juce::AudioBuffer<float> out (1, length);
    out.clear();
    synth.renderNextBlock (out, midi, 0, length);
    return { out.getReadPointer (0), out.getReadPointer (0) + length };
}

class LiveModeRate : public testing::TestWithParam<double>
{
};
} // namespace

TEST_P (LiveModeRate, NoteAndVoiceClickComeOutAtTheReportedLatencyOfAtMostOneMillisecond)
{
    const double rate = GetParam();
    const int length = (int) (0.6 * rate), onset = (int) (0.3 * rate);

    LiveProcessor withNote (rate);
    const int latency = withNote.processor.getLatencySamples();
    EXPECT_EQ (latency, withNote.processor.getLatencySamplesForMode (true));
    EXPECT_LE (latency, (int) (0.001 * rate));

    const auto midi = noteAt (noteA3, onset);
    const auto out = withNote.render (brownVoice (length, 0.01f), midi);
    const auto carrier = carrierOf (midi, rate, length);
    const int span = (int) (0.1 * rate);
    EXPECT_NEAR (measure::findDelay (carrier.data() + onset, out.getReadPointer (0, onset), span, 64), latency, 2) << "note onset";

    // Without a note only the sibilance restore reaches the output.
    LiveProcessor withClick (rate);
    std::vector<float> click ((size_t) length, 0.0f);
    click[(size_t) onset] = 0.9f;
    const auto clicked = withClick.render (click);
    EXPECT_NEAR (measure::peakIndex (clicked.getReadPointer (0), length) - onset, latency, 2) << "voice click";
}

TEST_P (LiveModeRate, VoiceOnsetAndVowelChangeReachTheOutputWithinTwelveMilliseconds)
{
    // Silence, then "a", then "i", over a held note: the output must reach half its steady level, and
    // then turn to the second vowel's envelope, within 12 ms of the voice doing so.
    const double rate = GetParam();
    const int segment = (int) (0.4 * rate);
    auto voice = syntheticVoice ({ vowelA, vowelA, vowelI }, segment, 130.0, rate);
    std::fill (voice.begin(), voice.begin() + segment, 0.0f);

    LiveProcessor live (rate);
    const auto rendered = live.render (voice, noteAt (noteA3, 0));
    const float* out = rendered.getReadPointer (0);
    const int limit = (int) (0.012 * rate);

    const auto steady = measure::rms (out + segment + segment / 2, segment / 2);
    const int shortWindow = (int) (0.002 * rate);
    int onset = segment;
    while (onset < 2 * segment && measure::rms (out + onset - shortWindow, shortWindow) < 0.5 * steady)
        ++onset;
    EXPECT_LE (onset - segment, limit) << "onset after " << (onset - segment) / rate * 1000.0 << " ms";

    // The second formant region of "i" against the first of "a", over windows of about 5 ms centred on
    // the time (a power of two long, so that the measuring window spans exactly the frame).
    const int window = juce::nextPowerOfTwo ((int) (0.005 * rate));
    const int order = juce::roundToInt (std::log2 (window));
    auto tiltAt = [&] (int centre)
    {
        const float* start = out + centre - window / 2;
        return 10.0 * std::log10 ((measure::bandEnergy (start, window, rate, 2000.0, 3200.0, order) + 1.0e-20) / (measure::bandEnergy (start, window, rate, 500.0, 1300.0, order) + 1.0e-20));
    };
    const double tiltA = tiltAt (2 * segment - segment / 4), tiltI = tiltAt (3 * segment - segment / 4);
    ASSERT_GT (tiltI - tiltA, 10.0);
    const int step = (int) (0.0005 * rate);
    int change = 2 * segment - window;
    while (change < 3 * segment - window && tiltAt (change) < 0.5 * (tiltA + tiltI))
        change += step;
    EXPECT_LE (change - 2 * segment, limit) << "vowel after " << (change - 2 * segment) / rate * 1000.0 << " ms";
}

TEST_P (LiveModeRate, PitchTransposesTheCarrierWithTheBendOnTop)
{
    const double rate = GetParam();
    struct Case
    {
        float pitch;
        int wheel; // 8192 is the centre; the bend range is 2 semitones
        double semitones;
    };
    const Case cases[] { { 12.0f, 8192, 12.0 }, { -12.0f, 8192, -12.0 }, { 7.0f, 16383, 7.0 + 2.0 * 8191.0 / 8192.0 } };

    for (const auto& c : cases)
    {
        LiveProcessor live (rate);
        harness::setRaw (live.processor, "pitch", c.pitch);
        auto midi = noteAt (noteA3, 0);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, c.wheel), 0);
        const int length = (int) (0.5 * rate);
        const auto out = live.render (brownVoice (length, 0.01f), midi);
        const double expected = 220.0 * std::pow (2.0, c.semitones / 12.0);
        EXPECT_NEAR (measure::estimatePitchHz (out.getReadPointer (0, length / 2), length / 2, rate, 60.0, 2000.0), expected, 0.005 * expected)
            << "pitch " << c.pitch << ", wheel " << c.wheel;
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, LiveModeRate, testing::ValuesIn (hostRates));

TEST (LiveMode, TransposedNotesGetTablesBandLimitedForThePitchTheySound)
{
    Synth owner; // keeps the shared tables alive
    SynthVoice transposed, played;
    for (auto* v : { &transposed, &played })
        v->setCurrentPlaybackSampleRate (48000.0);
    transposed.startNote (72, 1.0f, nullptr, 8192);
    transposed.setTranspose (12.0f);
    played.startNote (84, 1.0f, nullptr, 8192);

    EXPECT_EQ (transposed.getOscillator().getHarmonicLimit(), played.getOscillator().getHarmonicLimit());
    EXPECT_FLOAT_EQ (transposed.getOscillator().getPhaseIncrement(), played.getOscillator().getPhaseIncrement());
}

TEST (LiveMode, FormantMovesTheEnvelopeOfRealSpeechAndKeepsTheFundamental)
{
    juce::AudioBuffer<float> speech;
    double rate = 0.0;
    ASSERT_TRUE (harness::loadAudio (juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources/Demo/demo-voice.wav"), speech, rate));
    const std::vector<float> voice (speech.getReadPointer (0), speech.getReadPointer (0) + speech.getNumSamples());
    const int length = (int) voice.size();

    struct Heard
    {
        double centroidHz, periodicity;
    };
    auto listen = [&] (float formant)
    {
        LiveProcessor live (rate);
        harness::setRaw (live.processor, "formant", formant);
        const auto out = live.render (voice, noteAt (45, 0));
        const float* x = out.getReadPointer (0);
        // Over the loudest stretch the output repeats with the note's period, whatever the formants do.
        int loudest = 0;
        for (int start = 0; start + 4096 <= length; start += 1024)
            if (measure::rms (x + start, 4096) > measure::rms (x + loudest, 4096))
                loudest = start;
        return Heard { measure::spectralCentroidHz (x, length, rate, 100.0, 8000.0, 17),
                       measure::periodicity (x + loudest, 4096, rate / 110.0) };
    };

    const auto neutral = listen (0.0f), up = listen (6.0f), down = listen (-6.0f);
    EXPECT_GE (up.centroidHz / neutral.centroidHz, 1.15);
    EXPECT_LE (down.centroidHz / neutral.centroidHz, 1.0 / 1.1);
    for (const auto& heard : { neutral, up, down })
        EXPECT_GT (heard.periodicity, 0.85);
}

namespace
{
// A held note over a steady vowel, with the live switch set to on at the start of the block that
// begins at each of switchAt's times (in seconds), alternately on and off.
struct Switched
{
    juce::AudioBuffer<float> out;
    std::vector<int> switchedAt; // samples
    std::vector<int> latencies;  // what the processor reported after each switch was applied
};

Switched playAndSwitch (double rate, bool startLive, std::vector<double> switchAt, double seconds, double playFor)
{
    LiveProcessor live (rate, startLive);
    const int length = (int) (seconds * rate), played = (int) (playFor * rate);
    auto voice = syntheticVoice ({ vowelA }, length, 130.0, rate);
    std::fill (voice.begin() + played, voice.end(), 0.0f);
    auto midi = noteAt (noteA3, 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, noteA3), played);

    Switched result;
    bool on = startLive;
    size_t next = 0;
    harness::BlockHooks hooks;
    hooks.before = [&] (int block)
    {
        if (next < switchAt.size() && block * blockSize >= (int) (switchAt[next] * rate))
        {
            on = ! on;
            live.processor.getParameterTree().getParameter ("liveMode")->setValueNotifyingHost (on ? 1.0f : 0.0f);
            result.switchedAt.push_back (block * blockSize);
            ++next;
        }
    };
    hooks.after = [&] (int, const juce::AudioBuffer<float>&)
    {
        // The message thread's poll, which tells the host.
        const int before = live.processor.getLatencySamples();
        live.processor.applyPendingParameterChanges();
        if (live.processor.getLatencySamples() != before)
            result.latencies.push_back (live.processor.getLatencySamples());
    };
    result.out = live.render (voice, midi, hooks);
    return result;
}
} // namespace

TEST (LiveMode, SwitchingWhileANotePlaysCrossesWithoutAClickAndReportsEachLatency)
{
    const double rate = 48000.0;
    const auto s = playAndSwitch (rate, false, { 0.8, 1.6 }, 2.6, 2.6);
    const float* out = s.out.getReadPointer (0);
    const int length = s.out.getNumSamples();
    for (int c = 0; c < s.out.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_TRUE (std::isfinite (s.out.getSample (c, i)));

    QZParlotronAudioProcessor reference;
    reference.prepareToPlay (rate, blockSize);
    const int studioLatency = reference.getLatencySamplesForMode (false);
    const int liveLatency = reference.getLatencySamplesForMode (true);
    EXPECT_EQ (s.latencies, (std::vector<int> { liveLatency, studioLatency }));

    // The steady sound of either mode sets the level no switch may exceed.
    const int settled = studioLatency + (int) (0.2 * rate);
    const float steadyPeak = std::max (measure::peak (out + settled, s.switchedAt[0] - settled),
                                       measure::peak (out + s.switchedAt[0] + (int) (0.1 * rate), (int) (0.5 * rate)));
    ASSERT_GT (steadyPeak, 0.01f);
    for (const int at : s.switchedAt)
        EXPECT_LE (measure::peak (out + at - blockSize, (int) (0.05 * rate)), 1.05f * steadyPeak) << "switch at " << at;

    // Live mode plays at once, at the studio level.
    const int liveFrom = s.switchedAt[0] + (int) (0.1 * rate);
    EXPECT_NEAR (measure::toDb (measure::rms (out + liveFrom, (int) (0.5 * rate))),
                 measure::toDb (measure::rms (out + settled, (int) (0.5 * rate))), 1.5);
}

TEST (LiveMode, NeitherPathPlaysWhatItHeldBeforeASwitch)
{
    // The studio path still holds the last 180 ms when the switch to live comes; live mode then plays
    // and stops, and the switch back must not bring the studio path's old audio back either.
    const double rate = 48000.0;
    const double stop = 1.0, toLive = 0.6, toStudio = 1.02;
    const auto s = playAndSwitch (rate, false, { toLive, toStudio }, 1.6, stop);
    const float* out = s.out.getReadPointer (0);

    const int fade = (int) (QZParlotronAudioProcessor::modeFadeSeconds * rate);
    const int afterLive = s.switchedAt[0] + fade + 2 * blockSize;
    EXPECT_GT (measure::peak (out + afterLive, (int) (0.2 * rate)), 0.01f) << "live mode plays";
    const int afterStudio = s.switchedAt[1] + fade + 2 * blockSize;
    EXPECT_LT (measure::peak (out + afterStudio, s.out.getNumSamples() - afterStudio), 1.0e-4f);

    // And leaving studio mode leaves its 180 ms behind: silence once the note and voice have ended.
    const auto t = playAndSwitch (rate, false, { stop + 0.02 }, 1.6, stop);
    const int afterSwitch = t.switchedAt[0] + fade + 2 * blockSize;
    EXPECT_LT (measure::peak (t.out.getReadPointer (0, afterSwitch), t.out.getNumSamples() - afterSwitch), 1.0e-6f);
    const auto unswitched = playAndSwitch (rate, false, {}, 1.6, stop);
    EXPECT_GT (measure::peak (unswitched.out.getReadPointer (0, afterSwitch), (int) (0.05 * rate)), 0.01f) << "studio would still play";
}
