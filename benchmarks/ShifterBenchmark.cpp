#include "DSP/LivePitchShifter.h"
#include "DSP/PitchShiftStage.h"
#include "RealTimeFactor.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <rubberband/RubberBandStretcher.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int hostBlock = 512;
constexpr int blocksPerIteration = 94; // about one second
constexpr double audioSecondsPerIteration = blocksPerIteration * hostBlock / sampleRate;

const std::vector<float>& voiceTone()
{
    static const auto tone = precomputedSignal (blocksPerIteration * hostBlock, [] (int i) { return testTone (i, sampleRate, 180.0, 0.3, 3.0, 0.1); });
    return tone;
}

void fillVoice (juce::AudioBuffer<float>& buffer, int block)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, voiceTone().data() + block * hostBlock, buffer.getNumSamples());
}

// One second of 48 kHz stereo through the stage; the argument is the pitch in semitones (0: bypass).
void pitchShiftStagePerSecond (benchmark::State& state)
{
    const double pitchScale = std::pow (2.0, (double) state.range (0) / 12.0);
    PitchShiftStage stage;
    stage.prepare (sampleRate, hostBlock);
    juce::AudioBuffer<float> buffer (2, hostBlock);
    voiceTone();

    for (auto _ : state)
        for (int block = 0; block < blocksPerIteration; ++block)
        {
            fillVoice (buffer, block);
            stage.process (buffer, hostBlock, pitchScale, 1.0);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    state.SetLabel (state.range (0) == 0 ? "bypassed" : (state.range (0) > 0 ? "+" : "") + std::to_string (state.range (0)) + " st");
    reportRealTimeFactor (state, audioSecondsPerIteration);
}

// The shifter alone at +12 semitones with the short and the standard window, to compare their cost.
void liveShifterWindowPerSecond (benchmark::State& state)
{
    LivePitchShifter shifter ((unsigned int) sampleRate, 2,
                              state.range (0) == 0 ? LivePitchShifter::defaultOptions() : LivePitchShifter::standardWindowOptions());
    shifter.reset();
    shifter.setPitchScale (2.0);
    shifter.setFormantScale (1.0);
    juce::AudioBuffer<float> input (2, LivePitchShifter::blockSize), output (2, LivePitchShifter::blockSize);
    voiceTone();

    for (auto _ : state)
        for (int block = 0; block < blocksPerIteration; ++block)
        {
            fillVoice (input, block);
            shifter.shift (input.getArrayOfReadPointers(), output.getArrayOfWritePointers());
            benchmark::DoNotOptimize (output.getReadPointer (0));
        }
    state.SetLabel (state.range (0) == 0 ? "short window" : "standard window");
    reportRealTimeFactor (state, audioSecondsPerIteration);
}

// The floor under the shifter: the Rubber Band stretcher alone, with the shifter's options, at +12 semitones,
// fed and drained in 512-frame blocks, on the one channel the stage shifts. No code of ours runs, so no change
// of ours can go below this.
void rubberBandAlonePerSecond (benchmark::State& state)
{
    using Stretcher = RubberBand::RubberBandStretcher;
    Stretcher stretcher ((size_t) sampleRate, 1,
                         Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionFormantShifted
                             | Stretcher::OptionPitchHighConsistency | LivePitchShifter::defaultOptions(),
                         1.0, 2.0);
    stretcher.setMaxProcessSize (hostBlock);
    juce::AudioBuffer<float> input (1, hostBlock), output (1, 4096);
    voiceTone();

    for (auto _ : state)
        for (int block = 0; block < blocksPerIteration; ++block)
        {
            fillVoice (input, block);
            stretcher.process (input.getArrayOfReadPointers(), (size_t) hostBlock, false);
            while (stretcher.available() > 0)
                stretcher.retrieve (output.getArrayOfWritePointers(), (size_t) juce::jmin ((int) stretcher.available(), 4096));
            benchmark::DoNotOptimize (output.getReadPointer (0));
        }
    reportRealTimeFactor (state, audioSecondsPerIteration);
}
} // namespace

BENCHMARK (pitchShiftStagePerSecond)->Arg (12)->Arg (0)->Arg (-12)->Unit (benchmark::kMillisecond);
BENCHMARK (liveShifterWindowPerSecond)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (rubberBandAlonePerSecond)->Unit (benchmark::kMillisecond);
