/*
 * Times the voice path's engines on about one second of audio per iteration. The cases are the
 * synth with every voice added and eight notes started, the gate feeding the sibilance detector,
 * and the two talkbox engines driven by a sawtooth carrier and the makeVoice signal. Each
 * benchmark prepares its objects and precomputes its inputs before the timed loop. It then
 * processes 512-sample blocks and reports a real-time factor from audioSecondsPerIteration.
 */
#include "DSP/SibilanceDetector.h"
#include "DSP/VoiceGate.h"
#include "DSP/Synth.h"
#include "DSP/SynthSound.h"
#include "DSP/SynthVoice.h"
#include "DSP/LiveTalkBox.h"
#include "DSP/mdaTalkBox.h"
#include "PluginProcessor.h"
#include "RealTimeFactor.h"

#include <benchmark/benchmark.h>
#include <cmath>

// One iteration is one second of 48 kHz stereo audio in 512-sample blocks.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// 48000 / 512 = 93.75, which truncates to 93, so one block is added: 94 blocks cover 48,128
// samples, just over one second.
constexpr int blocksPerSecond = (int) sampleRate / blockSize + 1;
constexpr double audioSecondsPerIteration = blocksPerSecond * blockSize / sampleRate;

// A voice-like test signal for one iteration: a vowel-ish tone with a burst of hiss every few blocks.
std::vector<float> makeVoice()
{
    // The seed is fixed, so every call and every run gets the same hiss.
    juce::Random random (1);
    return precomputedSignal (blocksPerSecond * blockSize, [&random] (int i)
                              {
                                  // Hiss falls in the first two of every eight blocks: the block
                                  // index is i / 512, so samples 0–1023 get noise and samples
                                  // 1024–4095 do not.
                                  const float hiss = ((i / blockSize) % 8 < 2) ? 0.2f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
                                  return testTone (i, sampleRate, 180.0, 0.3, 3.0, 0.1) + hiss;
                              });
}

// The argument is the unison count: 8 is the carrier's worst case, 64 oscillators.
void synthEightVoices (benchmark::State& state)
{
    Synth synth;
    for (int i = 0; i < QZParlotronAudioProcessor::numVoices; ++i)
    {
        auto* voice = new SynthVoice();
        voice->setUnison ((int) state.range (0));
        synth.addVoice (voice);
    }
    synth.addSound (new SynthSound());
    synth.setCurrentPlaybackSampleRate (sampleRate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int note : {36, 43, 48, 52, 55, 60, 64, 67})
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    const juce::MidiBuffer none;

    // The note-ons go only into the very first block rendered; later blocks get the empty buffer,
    // and no note-off is ever sent.
    bool first = true;
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            // Cleared every block so that each render starts from silence, as a host's buffer
            // would.
            buffer.clear();
            synth.renderNextBlock (buffer, first ? midi : none, 0, blockSize);
            first = false;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
    reportRealTimeFactor (state, audioSecondsPerIteration);
}

void gateAndSibilance (benchmark::State& state)
{
    VoiceGate gate;
    gate.setThresholdDb (-40.0f);
    gate.prepare (sampleRate, blockSize);

    // Delayed as in the plug-in, behind the talkbox.
    mdaTalkBox talkbox;
    talkbox.setSampleRate (sampleRate);
    // The talkbox is never processed here: it only supplies the latency the detector is prepared
    // with, and that latency is read after setSampleRate and recalc.
    talkbox.recalc();
    SibilanceDetector sibilance;
    sibilance.prepare (sampleRate, talkbox.getLatencySamples());

    juce::AudioBuffer<float> voice (1, blockSize), io (2, blockSize);
    const auto source = makeVoice();
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            voice.copyFrom (0, 0, source.data() + b * blockSize, blockSize);
            gate.process (voice.getWritePointer (0), blockSize);
            // The gated mono voice is copied to both channels of io and is also passed as the
            // detector's second input, so the detector sees the voice alongside the stereo signal
            // it processes.
            io.copyFrom (0, 0, voice, 0, 0, blockSize);
            io.copyFrom (1, 0, voice, 0, 0, blockSize);
            sibilance.process (io, voice.getReadPointer (0), blockSize);
            benchmark::DoNotOptimize (io.getReadPointer (0));
        }
    }
    reportRealTimeFactor (state, audioSecondsPerIteration);
}

void talkbox (benchmark::State& state)
{
    mdaTalkBox talkbox;
    talkbox.setSampleRate (sampleRate);
    talkbox.setParameter (mdaTalkBox::wetSetting, 0.3f);
    talkbox.setParameter (mdaTalkBox::drySetting, 0.0f);
    talkbox.setParameter (mdaTalkBox::qualitySetting, 1.0f);
    talkbox.setParameter (mdaTalkBox::swapSetting, 0.0f);
    talkbox.recalc();

    juce::AudioBuffer<float> out (2, blockSize);
    const auto voice = makeVoice();
    const auto carrier = precomputedSignal (blocksPerSecond * blockSize, [] (int i)
                                            { return 2.0 * std::fmod (110.0 * i / sampleRate, 1.0) - 1.0; }); // a sawtooth
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            talkbox.process (carrier.data() + b * blockSize, voice.data() + b * blockSize, out.getWritePointer (0),
                             out.getWritePointer (1), blockSize);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }
    }
    reportRealTimeFactor (state, audioSecondsPerIteration);
}

// Live mode's engine on the same voice and carrier; the second argument is the formant in semitones.
void liveTalkbox (benchmark::State& state)
{
    LiveTalkBox talkbox;
    talkbox.prepare (sampleRate);
    talkbox.setOutputGain (0.045f);
    // Converts semitones to a frequency ratio: 0 gives 1.0, and -6 gives 2^(-0.5) ≈ 0.707.
    talkbox.setFormantScale (std::pow (2.0, (double) state.range (0) / 12.0));

    std::vector<float> out ((size_t) blockSize);
    const auto voice = makeVoice();
    const auto carrier = precomputedSignal (blocksPerSecond * blockSize, [] (int i)
                                            { return 2.0 * std::fmod (110.0 * i / sampleRate, 1.0) - 1.0; });
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            talkbox.process (carrier.data() + b * blockSize, voice.data() + b * blockSize, out.data(), blockSize);
            benchmark::DoNotOptimize (out.data());
        }
    }
    state.SetLabel (state.range (0) == 0 ? "formant 0" : "formant " + std::to_string (state.range (0)) + " st");
    reportRealTimeFactor (state, audioSecondsPerIteration);
}
} // namespace

BENCHMARK (synthEightVoices)->Arg (1)->Arg (8)->Unit (benchmark::kMillisecond);
BENCHMARK (gateAndSibilance)->Unit (benchmark::kMillisecond);
BENCHMARK (talkbox)->Unit (benchmark::kMillisecond);
BENCHMARK (liveTalkbox)->Arg (0)->Arg (-6)->Unit (benchmark::kMillisecond);
