/*
 * Renders the bundled demo voice through QZParlotronAudioProcessor and checks the result. With
 * held MIDI notes the output must speak at each note's pitch and the talkbox meter must swing.
 * With no notes only a high-passed hiss may remain, and only when micPos is 1. A 0 dB gate
 * threshold must keep the voice from the talkbox. renderDemo loads the voice once and builds a
 * fresh processor for each render. It prepares the processor, removes the compressor and sets raw
 * parameters, then records the three meters after each block and the reported latency.
 */
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{
constexpr int blockSize = 512;

struct Demo
{
    juce::AudioBuffer<float> voice;
    double sampleRate = 0.0;
};

// A function-local static, so the WAV is read on the first call and shared by every later test.
const Demo& demoVoice()
{
    static const Demo demo = []
    {
        Demo d;
        harness::loadAudio (juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources/Demo/demo-voice.wav"), d.voice, d.sampleRate);
        return d;
    }();
    return demo;
}

struct Rendered
{
    juce::AudioBuffer<float> output;
    std::vector<float> inputLevels, talkboxLevels, outputLevels; // the meters, dB, one per block
    int latency = 0;
};

Rendered renderDemo (const juce::MidiBuffer& midi, float micPos, float gateThresholdDb = -60.0f)
{
    const auto& demo = demoVoice();
    QZParlotronAudioProcessor processor;
    // Rate and block size are set on the processor before prepareToPlay, using the demo file's own
    // sample rate.
    processor.setRateAndBufferSizeDetails (demo.sampleRate, blockSize);
    processor.prepareToPlay (demo.sampleRate, blockSize);
    harness::withoutCompressor (processor);
    harness::setRaw (processor, "micPos", micPos);
    harness::setRaw (processor, "waveShape", 1.0f); // sawtooth
    harness::setRaw (processor, "gateThreshold", gateThresholdDb);

    Rendered result;
    // Latency is read after preparation and parameter setup, so it reflects the configured
    // processor.
    result.latency = processor.getLatencySamples();
    harness::BlockHooks hooks;
    // The hook runs after every block, so each meter vector holds one reading per block.
    hooks.after = [&] (int, const juce::AudioBuffer<float>&)
    {
        result.inputLevels.push_back (processor.getInputLevelDb());
        result.talkboxLevels.push_back (processor.getTalkboxLevelDb());
        result.outputLevels.push_back (processor.getOutputLevelDb());
    };
    // The input is stereo with the voice on channel 0 and channel 1 cleared.
    juce::AudioBuffer<float> input (2, demo.voice.getNumSamples());
    input.clear();
    input.copyFrom (0, 0, demo.voice, 0, 0, demo.voice.getNumSamples());
    result.output = harness::render (processor, input, midi, blockSize, hooks);
    return result;
}

// Equal-tempered MIDI note to Hz: note 69 gives 440 Hz, note 45 gives 110 Hz, note 57 gives 220
// Hz.
double frequencyOf (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}
} // namespace

TEST (VoicePipeline, DemoVoiceTalksAtThePitchOfTheNotes)
{
    const auto& demo = demoVoice();
    ASSERT_GT (demo.voice.getNumSamples(), 0);

    // One held note per 1.5 s, each in its own stretch of the phrase.
    const int notes[] = {45, 52, 57, 48, 55};
    const int noteLength = (int) (1.5 * demo.sampleRate);
    juce::MidiBuffer midi;
    for (int i = 0; i < (int) std::size (notes); ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) 100), i * noteLength);
        // Each note-off falls one sample before the next note-on, so the notes never overlap.
        midi.addEvent (juce::MidiMessage::noteOff (1, notes[i]), (i + 1) * noteLength - 1);
    }

    const auto result = renderDemo (midi, 1.0f);
    const auto* out = result.output.getReadPointer (0);
    EXPECT_GT (measure::rms (out, result.output.getNumSamples()), 1.0e-3);
    for (int i = 0; i < result.output.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out[i]));

    // The reported latency includes the talkbox's own frame.
    const int delay = result.latency;
    const int window = 4096;
    int voicedNotes = 0;
    for (int i = 0; i < (int) std::size (notes); ++i)
    {
        // The loudest stretch of the note, where the voice is speaking.
        int best = -1;
        double bestRms = 0.0;
        // Windows start 2048 samples into the latency-shifted note and end 512 before its end,
        // hopping 1024 samples. The loudest 4096-sample window is kept.
        for (int start = i * noteLength + delay + 2048; start + window < (i + 1) * noteLength + delay - 512 && start + window < result.output.getNumSamples();
             start += 1024)
        {
            const double level = measure::rms (out + start, window);
            if (level > bestRms)
            {
                bestRms = level;
                best = start;
            }
        }
        // Notes whose best window is nearly silent are skipped; at least four of the five must
        // count.
        if (best < 0 || bestRms < 1.0e-3)
            continue;

        ++voicedNotes;
        const double expected = frequencyOf (notes[i]);
        // The output repeats with the note's period, not a semitone beside it, and its fundamental is
        // present (the formant filters may make the second harmonic the loudest, which fools a plain
        // autocorrelation into the octave above).
        const double period = demo.sampleRate / expected;
        const double atNote = measure::periodicity (out + best, window, period);
        EXPECT_GT (atNote, 0.8) << "note " << notes[i];
        // The periods one semitone lower and higher must score at least 0.1 below the note's own
        // period.
        for (const double semitones : { -1.0, 1.0 })
            EXPECT_LT (measure::periodicity (out + best, window, period * std::pow (2.0, semitones / 12.0)), atNote - 0.1)
                << "note " << notes[i] << " against " << semitones << " semitone";

        double strongestHarmonic = 0.0;
        for (int k = 1; k <= 12; ++k)
            strongestHarmonic = std::max (strongestHarmonic, measure::toneAmplitude (out + best, window, k * expected, demo.sampleRate));
        // The fundamental must reach at least 3 % of the strongest of the first 12 harmonics.
        EXPECT_GT (measure::toneAmplitude (out + best, window, expected, demo.sampleRate), 0.03 * strongestHarmonic) << "note " << notes[i];
    }
    EXPECT_GE (voicedNotes, 4);

    // The meters bottom out at -60 dB, so the quietest block at or below -59 shows silent
    // stretches and the loudest above -40 shows the talkbox speaking.
    const auto [quietest, loudest] = std::minmax_element (result.talkboxLevels.begin(), result.talkboxLevels.end());
    EXPECT_LE (*quietest, -59.0f);
    EXPECT_GT (*loudest, -40.0f);
}

struct NoNotesCase
{
    float micPos;
    bool expectHiss;
};

class VoicePipelineWithoutNotes : public ::testing::TestWithParam<NoNotesCase>
{
};

TEST_P (VoicePipelineWithoutNotes, OnlyTheSibilanceShareRemains)
{
    // micPos 1 expects a hiss to remain, and micPos 0 expects exact digital silence.
    const auto param = GetParam();
    const auto result = renderDemo ({}, param.micPos);
    const int length = result.output.getNumSamples();
    const auto* out = result.output.getReadPointer (0);

    // The voice arrives, but no note means no talkbox.
    EXPECT_GT (*std::max_element (result.inputLevels.begin(), result.inputLevels.end()), -30.0f);
    // Every talkbox reading must sit on the -60 dB floor.
    for (float level : result.talkboxLevels)
        EXPECT_EQ (level, -60.0f);

    const float loudestOutput = *std::max_element (result.outputLevels.begin(), result.outputLevels.end());
    if (!param.expectHiss)
    {
        EXPECT_EQ (measure::peak (out, length), 0.0f);
        EXPECT_EQ (loudestOutput, -60.0f);
        return;
    }

    // What remains is the voice's own hiss: high-passed, with almost nothing of the voiced band.
    const auto* voice = demoVoice().voice.getReadPointer (0);
    EXPECT_GT (measure::rms (out, length), 1.0e-4);
    EXPECT_GT (loudestOutput, -60.0f);
    const double voicedIn = measure::bandEnergy (voice, length, demoVoice().sampleRate, 100.0, 800.0, 19);
    const double voicedOut = measure::bandEnergy (out, length, demoVoice().sampleRate, 100.0, 800.0, 19);
    const double hissOut = measure::bandEnergy (out, length, demoVoice().sampleRate, 4000.0, 12000.0, 19);
    // toDb is 20 log10, so halving it turns the energy ratio into power dB; the voiced band must
    // fall by more than 40 dB.
    EXPECT_LT (measure::toDb (voicedOut / voicedIn) / 2.0, -40.0);
    // The 4-12 kHz band must carry over 100 times (20 dB) the energy of the 100-800 Hz band.
    EXPECT_GT (hissOut, 100.0 * voicedOut);
}

INSTANTIATE_TEST_SUITE_P (MicPos, VoicePipelineWithoutNotes,
                          ::testing::Values (NoNotesCase{1.0f, true}, NoNotesCase{0.0f, false}));

TEST (VoicePipeline, ClosedGateKeepsTheVoiceFromTheTalkbox)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);

    // The demo voice never reaches 0 dB, so a 0 dB threshold keeps the gate shut throughout.
    const auto open = renderDemo (midi, 0.0f, -60.0f);
    const auto shut = renderDemo (midi, 0.0f, 0.0f);
    const int length = open.output.getNumSamples();
    const double openLevel = measure::rms (open.output.getReadPointer (0), length);
    EXPECT_GT (openLevel, 1.0e-2);
    EXPECT_LT (measure::rms (shut.output.getReadPointer (0), length), 1.0e-4 * openLevel);
}
