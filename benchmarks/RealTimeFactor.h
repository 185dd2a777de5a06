#pragma once

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

// The speed every audio benchmark reports beside its time: seconds of audio processed per CPU second
// (one core), and its inverse, the CPU milliseconds one second of audio costs.
inline void reportRealTimeFactor (benchmark::State& state, double audioSecondsPerIteration)
{
    state.counters["x_realtime"] = benchmark::Counter (audioSecondsPerIteration, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ms_per_audio_s"] = benchmark::Counter (audioSecondsPerIteration / 1000.0,
                                                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One iteration's input, computed before timing starts, so that no benchmark times its own signal generator.
template <typename SampleAt>
std::vector<float> precomputedSignal (int numSamples, SampleAt&& sampleAt)
{
    std::vector<float> signal ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        signal[(size_t) i] = (float) sampleAt (i);
    return signal;
}

// The voice-like test tone: fundamental and third harmonic at the given levels.
inline double testTone (int sample, double sampleRate, double hz, double level, double harmonic, double harmonicLevel)
{
    const double phase = 2.0 * 3.141592653589793 * hz * sample / sampleRate;
    return level * std::sin (phase) + harmonicLevel * std::sin (harmonic * phase);
}
