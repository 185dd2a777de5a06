#pragma once

#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <cmath>

// The noise gate in front of the talkbox: JUCE's noise gate with attack 1.5 ms, release 100 ms and ratio 100.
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
    // juce::dsp::NoiseGate's arithmetic (an RMS follower, a peak follower of that, then the expander's
    // gain), the same operations in the same order, inline: JUCE's processSample is an out-of-line call
    // making two more on every sample of the voice.
    struct Gate
    {
        void prepare (double sampleRate, float startDb) noexcept;
        void setThreshold (float db) noexcept;

        float processSample (float x) noexcept
        {
            const float square = x * x;
            const float rmsCoefficient = square > rmsState ? 0.0f : rmsRelease; // the RMS follower's attack is instant
            rmsState = square + rmsCoefficient * (rmsState - square);

            const float level = std::abs (std::sqrt (rmsState));
            const float coefficient = level > envelopeState ? attack : release;
            envelopeState = level + coefficient * (envelopeState - level);

            const float gain = envelopeState > threshold ? 1.0f : std::pow (envelopeState * thresholdInverse, ratio - 1.0f);
            return gain * x;
        }

        float rmsRelease = 0.0f, attack = 0.0f, release = 0.0f;
        float threshold = 0.0f, thresholdInverse = 0.0f;
        float rmsState = 0.0f, envelopeState = 0.0f;
    };

    Gate gate, previousGate;
    std::atomic<float> thresholdDb { -60.0f };
    float appliedThresholdDb = -60.0f;
    juce::SmoothedValue<float> crossfade; // 0: previous gate only, 1: current gate only
};
