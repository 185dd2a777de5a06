/*
 * Times the space reverb stage on its own, one space type per run, reporting a real-time factor
 * beside the time for comparison with the whole-plugin benchmarks.
 */
#include "DSP/SpaceReverb.h"
#include "RealTimeFactor.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerIteration = 94; // about one second
// 94 blocks of 512 frames at 48 kHz give 48128 frames, about 1.003 s of audio per iteration.
constexpr double audioSecondsPerIteration = blocksPerIteration * blockSize / sampleRate;

// One second of 48 kHz stereo through the space stage at full mix and a 5 s tail.
void reverbPerSecond (benchmark::State& state)
{
    SpaceReverb reverb;
    reverb.prepare (sampleRate, blockSize);
    reverb.setParameters ((int) state.range (0), 5.0f, 0.5f);

    juce::AudioBuffer<float> buffer (2, blockSize), wet (2, blockSize);
    // A plain 220 Hz sine at level 0.3, since the harmonic level is zero, generated before timing
    // starts.
    const auto tone = precomputedSignal (blocksPerIteration * blockSize, [] (int i) { return testTone (i, sampleRate, 220.0, 0.3, 1.0, 0.0); });
    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerIteration; ++block)
        {
            buffer.copyFrom (0, 0, tone.data() + block * blockSize, blockSize);
            // The right channel carries the same tone inverted, so the two channels differ.
            buffer.copyFrom (1, 0, tone.data() + block * blockSize, blockSize, -1.0f);
            reverb.process (buffer, wet, blockSize, 1.0f, 0.0f);
        }
        // Keeps the processed buffer observable so the loop's work is not optimised away.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    static const char* const names[] = { "room", "hall", "plate" };
    state.SetLabel (names[state.range (0)]);
    reportRealTimeFactor (state, audioSecondsPerIteration);
}
} // namespace

BENCHMARK (reverbPerSecond)->Arg (SpaceReverb::room)->Arg (SpaceReverb::hall)->Arg (SpaceReverb::plate)->Unit (benchmark::kMillisecond);
