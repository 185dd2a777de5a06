#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Pitch and formant shift of the first two channels in 512-frame shifter blocks, with a
// latency-matched delay line while both controls are neutral.
class PitchShiftStage
{
public:
    PitchShiftStage();
    ~PitchShiftStage();

    // Creates a new shifter and sizes the FIFOs and the bypass delay (not real-time).
    void prepare (double sampleRate, int maxBlockSize);

    // Resets the shifter and empties the FIFOs.
    void release();

    // Delay in samples that this stage adds, the same in both states.
    int getLatencySamples() const noexcept;

    void process (juce::AudioBuffer<float>& buffer, int numSamples, double pitchScale, double formantScale);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShiftStage)
};
