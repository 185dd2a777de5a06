#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// Each benchmark processes one second of 48 kHz stereo audio per iteration, so the reported
// time is the cost per second of audio.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
