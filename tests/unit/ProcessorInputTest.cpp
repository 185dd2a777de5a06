/*
 * Unit tests that feed the processor awkward input and check that it copes: a note-off in a
 * zero-length block, NaN, infinite and huge finite voice samples, and thousands of MIDI events in
 * a host block longer than the prepared size. Each test builds its own processor and calls
 * prepareToPlay before any processBlock. anyVoiceActive reads the synth's voices directly, and
 * renderSilence then plays about a second of silent, MIDI-free audio so releases can finish before
 * that check.
 */
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;

// Returns true at the first voice that reports itself active, and false if none does, including
// when the synth has no voices.
bool anyVoiceActive (QZParlotronAudioProcessor& processor)
{
    for (int i = 0; i < processor.getSynth().getNumVoices(); ++i)
        if (processor.getSynth().getVoice (i)->isVoiceActive())
            return true;
    return false;
}

void renderSilence (QZParlotronAudioProcessor& processor, int blocks, int blockSize)
{
    // One buffer of blocks * blockSize samples is handed to harness::render with the block size
    // and no MIDI; 200 blocks of 256 come to 51200 samples, about 1.07 s at 48 kHz.
    juce::AudioBuffer<float> silence (2, blocks * blockSize);
    silence.clear();
    harness::render (processor, silence, {}, blockSize);
}
} // namespace

TEST (ProcessorInput, NoteOffInAnEmptyBlockEndsTheNote)
{
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (sampleRate, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    processor.processBlock (buffer, midi);
    ASSERT_TRUE (anyVoiceActive (processor));

    // A zero-sample buffer that carries only the note-off: the note must still end though there is
    // no audio to render in this call.
    juce::AudioBuffer<float> empty (2, 0);
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    processor.processBlock (empty, midi);

    renderSilence (processor, 200, 256); // a second: longer than any release
    EXPECT_FALSE (anyVoiceActive (processor));
}

TEST (ProcessorInput, NonFiniteVoiceSamplesSoundLikeSilence)
{
    // A sung vowel with a chord: the talkbox, sibilance and every effect run.
    const int length = (int) sampleRate * 2;
    // 96000 samples (2 s) of a 180 Hz sine at 0.3 plus white noise at 0.05, so the input has both
    // a pitch and hiss.
    auto voice = measure::sine (180.0, sampleRate, length, 0.3f);
    const auto hiss = measure::whiteNoise (length, 0.05f);
    for (int i = 0; i < length; ++i)
        voice[(size_t) i] += hiss[(size_t) i];

    juce::MidiBuffer midi;
    for (int note : { 48, 55, 60 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    // A fresh processor per call keeps state from one render out of the other, and both renders
    // get the same chord; the four mix parameters at 0.7 bring the effects into the output.
    auto render = [&] (const std::vector<float>& input)
    {
        QZParlotronAudioProcessor processor;
        processor.prepareToPlay (sampleRate, 512);
        for (const auto* id : { "eqMix", "colorMix", "compressMix", "spaceMix" })
            harness::setRaw (processor, id, 0.7f);
        return harness::render (processor, harness::bufferOf (input, 2), midi, 512);
    };

    // Bad samples at 0.5 s (two in a row), 0.75 s and about 0.83 s, each paired with the value at
    // the same index; the silenced copy holds zero at the same places.
    const int bad[] = { 24000, 24001, 36000, 40000 };
    auto poisoned = voice, silenced = voice;
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    for (size_t k = 0; k < std::size (bad); ++k)
    {
        poisoned[(size_t) bad[k]] = values[k];
        silenced[(size_t) bad[k]] = 0.0f;
    }

    const auto out = render (poisoned);
    const auto expected = render (silenced);
    for (int c = 0; c < 2; ++c)
    {
        ASSERT_FALSE (std::isnan (measure::peak (out.getReadPointer (c), length))) << c;
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
    }
    // Samples 44000 to 47999 come after the last bad sample at 40000; their RMS must stay above
    // 1e-3 (-60 dB).
    EXPECT_GT (measure::rms (out.getReadPointer (0) + 44000, 4000), 1.0e-3) << "the voice still sounds after the bad samples";
}

TEST (ProcessorInput, DenseMidiInABlockLongerThanPreparedReachesEverySlice)
{
    // A controller sweep of 3000 messages, then the note's end in the last slice.
    constexpr int prepared = 256, hostBlock = 2048;
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (sampleRate, prepared);

    juce::AudioBuffer<float> buffer (2, hostBlock);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    for (int i = 0; i < 3000; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, i % 128), i * hostBlock / 3000);
    // At sample 2038 the note-off falls in the final 256-sample stretch of the 2048-sample block.
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), hostBlock - 10);
    processor.processBlock (buffer, midi);

    renderSilence (processor, 200, prepared);
    EXPECT_FALSE (anyVoiceActive (processor));
}

TEST (ProcessorInput, HugeVoiceSamplesLeaveTheOutputFinite)
{
    // Finite samples far beyond full scale (a host's broken send, a plug-in before gone unstable):
    // squared inside the analysis they would overflow to infinity.
    const int length = (int) sampleRate;
    auto voice = measure::sine (180.0, sampleRate, length, 0.3f);
    // Placed at every 97th sample from 12000 to 36735, cycling through these four values.
    const float huge[] { 1.0e30f, -1.0e30f, std::numeric_limits<float>::max(), 1.0e6f };
    for (int i = 0; i < 256; ++i)
        voice[(size_t) (length / 4 + i * 97)] = huge[i % 4];
    // Samples 24000 to 27999 form a square wave at 1e30 that flips sign every 50 samples.
    for (int i = 0; i < 4000; ++i) // a loud stretch, not only single samples
        voice[(size_t) (length / 2 + i)] = (i / 50) % 2 == 0 ? 1.0e30f : -1.0e30f;

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.8f), 0);
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (sampleRate, 512);
    for (const auto* id : { "eqMix", "colorMix", "compressMix", "spaceMix" })
        harness::setRaw (processor, id, 0.7f);
    const auto out = harness::render (processor, harness::bufferOf (voice, 2), midi, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << "channel " << c << ", sample " << i;
    // The last 4000 samples of the one-second render must keep an RMS above 1e-4 (-80 dB).
    EXPECT_GT (measure::rms (out.getReadPointer (0) + length - 4000, 4000), 1.0e-4) << "the voice still sounds after them";
}
