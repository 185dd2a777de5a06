#pragma once

#include <juce_dsp/juce_dsp.h>
#include <atomic>

// The noise gate in front of the talkbox: JUCE's gate with attack 1.5 ms, release 100 ms and ratio 100.
// With ratio 100 its gain snaps as soon as the threshold passes the voice's level, so a threshold
// change crossfades, over 20 ms, from a gate at the old threshold to one at the new. Both gates hear
// the same voice during a fade, and the previous one starts it as a copy of the current one, so their
// envelopes agree and a settled gate sounds exactly like one; between fades only the current one runs.
class VoiceGate
{
public:
    static constexpr float attackMs = 1.5f;
    static constexpr float releaseMs = 100.0f;
    static constexpr float ratio = 100.0f;
    static constexpr double crossfadeSeconds = 0.02;

    void prepare (double sampleRate, int maxBlockSize);

    // Any thread.
    void setThresholdDb (float newThresholdDb) noexcept { thresholdDb.store (newThresholdDb, std::memory_order_relaxed); }

    // Audio thread: gates numSamples samples in place.
    void process (float* voice, int numSamples) noexcept;

private:
    static void configure (juce::dsp::NoiseGate<float>& gate, double sampleRate, int maxBlockSize);

    juce::dsp::NoiseGate<float> gate, previousGate;
    std::atomic<float> thresholdDb { -60.0f };
    float appliedThresholdDb = -60.0f;
    juce::SmoothedValue<float> crossfade; // 0: previous gate only, 1: current gate only
};
