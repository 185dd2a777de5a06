#include "DSP/SibilanceDetector.h"
#include "DSP/VoiceGate.h"
#include "DSP/Synth.h"
#include "DSP/SynthSound.h"
#include "DSP/SynthVoice.h"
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
constexpr int blocksPerSecond = (int) sampleRate / blockSize + 1;
constexpr double audioSecondsPerIteration = blocksPerSecond * blockSize / sampleRate;

// A voice-like test signal: a vowel-ish tone with a burst of hiss every few blocks.
void fillVoice (float* voice, int n, double& phase, int block)
{
    juce::Random random (block);
    for (int i = 0; i < n; ++i)
    {
        const float hiss = (block % 8 < 2) ? 0.2f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
        voice[i] = (float) (0.3 * std::sin (phase) + 0.1 * std::sin (3.0 * phase)) + hiss;
        phase += juce::MathConstants<double>::twoPi * 180.0 / sampleRate;
    }
}

void synthEightVoices (benchmark::State& state)
{
    Synth synth;
    for (int i = 0; i < QZParlotronAudioProcessor::numVoices; ++i)
        synth.addVoice (new SynthVoice());
    synth.addSound (new SynthSound());
    synth.setCurrentPlaybackSampleRate (sampleRate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int note : {36, 43, 48, 52, 55, 60, 64, 67})
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    const juce::MidiBuffer none;

    bool first = true;
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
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
    talkbox.recalc();
    SibilanceDetector sibilance;
    sibilance.prepare (sampleRate, talkbox.getLatencySamples());

    juce::AudioBuffer<float> voice (1, blockSize), io (2, blockSize);
    double phase = 0.0;
    int block = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b, ++block)
        {
            fillVoice (voice.getWritePointer (0), blockSize, phase, block);
            gate.process (voice.getWritePointer (0), blockSize);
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

    juce::AudioBuffer<float> carrier (1, blockSize), voice (1, blockSize), out (2, blockSize);
    float sawPhase = 0.0f;
    double phase = 0.0;
    int block = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b, ++block)
        {
            fillVoice (voice.getWritePointer (0), blockSize, phase, block);
            auto* c = carrier.getWritePointer (0);
            for (int i = 0; i < blockSize; ++i)
            {
                c[i] = 2.0f * sawPhase - 1.0f;
                sawPhase += 110.0f / (float) sampleRate;
                if (sawPhase >= 1.0f)
                    sawPhase -= 1.0f;
            }
            talkbox.process (carrier.getReadPointer (0), voice.getReadPointer (0), out.getWritePointer (0),
                             out.getWritePointer (1), blockSize);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }
    }
    reportRealTimeFactor (state, audioSecondsPerIteration);
}
} // namespace

BENCHMARK (synthEightVoices)->Unit (benchmark::kMillisecond);
BENCHMARK (gateAndSibilance)->Unit (benchmark::kMillisecond);
BENCHMARK (talkbox)->Unit (benchmark::kMillisecond);
