#include "ProcessorBenchmark.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// Audio benchmarks process about one second of 48 kHz stereo audio per iteration (the preset benchmarks:
// the whole demo) and report the speed as a real-time factor beside the time.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    registerFactoryPresetBenchmarks();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
