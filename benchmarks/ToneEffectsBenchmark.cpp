/*
 * Times four tone stages on the same precomputed test tone. Each benchmark builds its stage,
 * prepares it at 48 kHz, sets fixed parameters and hands it to runOneSecondPerIteration. That
 * function feeds 94 stereo blocks of 512 samples per iteration and then reports a real-time
 * factor. The saturation benchmark runs once per mode and labels the result with that mode's name.
 */
#include "DSP/ColorSaturation.h"
#include "DSP/VocalCompressor.h"
#include "DSP/VocalEQ.h"
#include "DSP/VowelChangerFormantFilter.h"
#include "RealTimeFactor.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// 94 × 512 = 48,128 samples, which is 1.0027 s at 48 kHz, and audioSecondsPerIteration uses this
// exact figure rather than one second.
constexpr int blocksPerIteration = 94; // about one second
constexpr double audioSecondsPerIteration = blocksPerIteration * blockSize / sampleRate;

// One second of 48 kHz stereo through one stage at full mix, in host-sized blocks.
template <typename Stage>
void runOneSecondPerIteration (benchmark::State& state, Stage& stage)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    // Built before the timed loop so that making the tone is not measured; it spans every block of
    // one iteration.
    const auto tone = precomputedSignal (blocksPerIteration * blockSize, [] (int i) { return testTone (i, sampleRate, 180.0, 0.4, 5.0, 0.1); });

    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerIteration; ++block)
        {
            // Both channels are refilled from the tone every block, because process writes into
            // buffer and would otherwise be fed its own previous output.
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, tone.data() + block * blockSize, blockSize);
            stage.process (buffer, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
    reportRealTimeFactor (state, audioSecondsPerIteration);
}

void vowelFilterPerSecond (benchmark::State& state)
{
    VowelChangerFormantFilter<float> stage;
    stage.prepare (sampleRate);
    stage.setCharacter (0.5f);
    runOneSecondPerIteration (state, stage);
}

void vocalEQPerSecond (benchmark::State& state)
{
    VocalEQ stage;
    stage.prepare (sampleRate, blockSize);
    stage.setParameters (1.0f, 6.0f, 800.0f, 1000.0f, 2500.0f);
    runOneSecondPerIteration (state, stage);
}

void colorSaturationPerSecond (benchmark::State& state)
{
    ColorSaturation stage;
    stage.prepare (sampleRate, blockSize);
    stage.setParameters (1.0f, 0.0f, (int) state.range (0), 0.7f, 0.5f);
    runOneSecondPerIteration (state, stage);
    static const char* const names[] = { "tape", "tube", "transistor" };
    state.SetLabel (names[state.range (0)]);
}

void vocalCompressorPerSecond (benchmark::State& state)
{
    VocalCompressor stage;
    stage.prepare (sampleRate, blockSize);
    stage.setParameters (1.0f, 0.0f, -18.0f, 10.0f, 100.0f);
    runOneSecondPerIteration (state, stage);
}
} // namespace

BENCHMARK (vowelFilterPerSecond)->Unit (benchmark::kMillisecond);
BENCHMARK (vocalEQPerSecond)->Unit (benchmark::kMillisecond);
BENCHMARK (colorSaturationPerSecond)->Arg (ColorSaturation::tape)->Arg (ColorSaturation::tube)->Arg (ColorSaturation::transistor)->Unit (benchmark::kMillisecond);
BENCHMARK (vocalCompressorPerSecond)->Unit (benchmark::kMillisecond);
