#pragma once

#include <benchmark/benchmark.h>

// The speed every audio benchmark reports beside its time: seconds of audio processed per CPU second
// (one core), and its inverse, the CPU milliseconds one second of audio costs.
inline void reportRealTimeFactor (benchmark::State& state, double audioSecondsPerIteration)
{
    state.counters["x_realtime"] = benchmark::Counter (audioSecondsPerIteration, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ms_per_audio_s"] = benchmark::Counter (audioSecondsPerIteration / 1000.0,
                                                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
