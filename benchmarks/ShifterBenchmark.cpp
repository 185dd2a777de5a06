#include "DSP/LivePitchShifter.h"
#include "DSP/PitchShiftStage.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int hostBlock = 512;

void fillVoice (juce::AudioBuffer<float>& buffer, double& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto v = (float) (0.3 * std::sin (phase) + 0.1 * std::sin (3.0 * phase));
        phase += juce::MathConstants<double>::twoPi * 180.0 / sampleRate;
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
}

// One second of 48 kHz stereo through the stage; the argument is the pitch in semitones (0: bypass).
void pitchShiftStagePerSecond (benchmark::State& state)
{
    const double pitchScale = std::pow (2.0, (double) state.range (0) / 12.0);
    PitchShiftStage stage;
    stage.prepare (sampleRate, hostBlock);
    juce::AudioBuffer<float> buffer (2, hostBlock);
    double phase = 0.0;

    for (auto _ : state)
        for (int done = 0; done < (int) sampleRate; done += hostBlock)
        {
            fillVoice (buffer, phase);
            stage.process (buffer, hostBlock, pitchScale, 1.0);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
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
    double phase = 0.0;

    for (auto _ : state)
        for (int done = 0; done < (int) sampleRate; done += LivePitchShifter::blockSize)
        {
            fillVoice (input, phase);
            shifter.shift (input.getArrayOfReadPointers(), output.getArrayOfWritePointers());
            benchmark::DoNotOptimize (output.getReadPointer (0));
        }
    state.SetLabel (state.range (0) == 0 ? "short window" : "standard window");
}
} // namespace

BENCHMARK (pitchShiftStagePerSecond)->Arg (12)->Arg (0)->Arg (-12)->Unit (benchmark::kMillisecond);
BENCHMARK (liveShifterWindowPerSecond)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
