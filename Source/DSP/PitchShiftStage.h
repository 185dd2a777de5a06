#pragma once

#include "LivePitchShifter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>

// Pitch and formant shift in 512-frame shifter blocks of the first channel, whose result goes to the
// first two (they carry one signal here), with a latency-matched delay line of each while both
// controls are neutral.
class PitchShiftStage
{
public:
    static constexpr int shifterBlock = LivePitchShifter::blockSize; // frames
    static constexpr int minOutputFifoFrames = 4096;

    PitchShiftStage();
    ~PitchShiftStage();

    // Creates a new shifter and sizes the FIFOs and the bypass delay (not real-time).
    void prepare (double sampleRate, int maxBlockSize);

    // Resets the shifter and empties the FIFOs.
    void release();

    // Forgets every frame held (real-time safe): the bypass line restarts silent, and the shifter
    // restarts on its next shifted block as it does after a bypass.
    void clear() noexcept;

    // Delay in samples that this stage adds, the same in both states.
    int getLatencySamples() const noexcept;

    void process (juce::AudioBuffer<float>& buffer, int numSamples, double pitchScale, double formantScale);

    bool isShifting() const noexcept { return active; }
    const LivePitchShifter* getShifter() const noexcept { return shifter.get(); }

private:
    void startShifting();
    void runFifos (juce::AudioBuffer<float>& buffer, int start, int n, int numChannels);
    void bypass (juce::AudioBuffer<float>& buffer, int n, int numChannels);

    std::unique_ptr<LivePitchShifter> shifter;
    juce::AudioBuffer<float> inputFifo, outputFifo, bypassDelay;
    int inputFill = 0, outputAvailable = 0, outputRead = 0;
    int outputFifoFrames = minOutputFifoFrames;
    int delayFrames = 1; // D: the shifter's start delay plus the silent block that starts the output FIFO
    int bypassPosition = 0;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShiftStage)
};
