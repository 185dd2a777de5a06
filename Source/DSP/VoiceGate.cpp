#include "VoiceGate.h"

namespace
{
constexpr float rmsReleaseMs = 50.0f; // JUCE's noise gate's RMS follower

// A ballistics coefficient as JUCE's BallisticsFilter computes it: in double, from the time in float.
float ballistics (double sampleRate, float timeMs)
{
    const double expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs);
}
} // namespace

void VoiceGate::Gate::prepare (double sampleRate, float startDb) noexcept
{
    rmsRelease = ballistics (sampleRate, rmsReleaseMs);
    attack = ballistics (sampleRate, attackMs);
    release = ballistics (sampleRate, releaseMs);
    setThreshold (startDb);
    rmsState = envelopeState = 0.0f;
}

void VoiceGate::Gate::setThreshold (float db) noexcept
{
    threshold = juce::Decibels::decibelsToGain (db, -200.0f);
    thresholdInverse = 1.0f / threshold;
}

void VoiceGate::prepare (double sampleRate, int)
{
    appliedThresholdDb = thresholdDb.load (std::memory_order_relaxed);
    gate.prepare (sampleRate, appliedThresholdDb);
    previousGate.prepare (sampleRate, appliedThresholdDb);

    crossfade.reset (sampleRate, crossfadeSeconds);
    crossfade.setCurrentAndTargetValue (1.0f);
}

void VoiceGate::process (float* voice, int numSamples) noexcept
{
    const float target = thresholdDb.load (std::memory_order_relaxed);
    if (target != appliedThresholdDb)
    {
        // A change during a fade keeps the fade's progress and moves only its destination.
        if (! crossfade.isSmoothing())
        {
            // The previous gate rests between fades: it takes over the current gate, whose envelope its
            // own would have matched, threshold and all (its storage is the same size: no allocation).
            previousGate = gate;
            crossfade.setCurrentAndTargetValue (0.0f);
            crossfade.setTargetValue (1.0f);
        }
        gate.setThreshold (target);
        appliedThresholdDb = target;
    }

    int i = 0;
    for (; i < numSamples && crossfade.isSmoothing(); ++i)
    {
        const float x = voice[i];
        const float current = gate.processSample (x);
        const float previous = previousGate.processSample (x);
        const float mix = crossfade.getNextValue();
        voice[i] = mix >= 1.0f ? current : previous + mix * (current - previous);
    }

    for (; i < numSamples; ++i)
        voice[i] = gate.processSample (voice[i]);
}
