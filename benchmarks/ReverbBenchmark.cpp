#include "DSP/SpaceReverb.h"
#include "RealTimeFactor.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerIteration = 94; // about one second
constexpr double audioSecondsPerIteration = blocksPerIteration * blockSize / sampleRate;

// One second of 48 kHz stereo through the space stage at full mix and a 5 s tail.
void reverbPerSecond (benchmark::State& state)
{
    SpaceReverb reverb;
    reverb.prepare (sampleRate, blockSize);
    reverb.setParameters ((int) state.range (0), 5.0f, 0.5f);

    juce::AudioBuffer<float> buffer (2, blockSize), wet (2, blockSize);
    double phase = 0.0;
    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerIteration; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = (float) (0.3 * std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * 220.0 / sampleRate;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, -v);
            }
            reverb.process (buffer, wet, blockSize, 1.0f, 0.0f);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    static const char* const names[] = { "room", "hall", "plate" };
    state.SetLabel (names[state.range (0)]);
    reportRealTimeFactor (state, audioSecondsPerIteration);
}
} // namespace

BENCHMARK (reverbPerSecond)->Arg (SpaceReverb::room)->Arg (SpaceReverb::hall)->Arg (SpaceReverb::plate)->Unit (benchmark::kMillisecond);
