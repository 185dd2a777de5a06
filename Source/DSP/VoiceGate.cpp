#include "VoiceGate.h"

void VoiceGate::configure (juce::dsp::NoiseGate<float>& g, double sampleRate, int maxBlockSize)
{
    g.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maxBlockSize), 1 });
    g.setAttack (attackMs);
    g.setRelease (releaseMs);
    g.setRatio (ratio);
}

void VoiceGate::prepare (double sampleRate, int maxBlockSize)
{
    configure (gate, sampleRate, maxBlockSize);
    configure (previousGate, sampleRate, maxBlockSize);

    appliedThresholdDb = thresholdDb.load (std::memory_order_relaxed);
    gate.setThreshold (appliedThresholdDb);
    previousGate.setThreshold (appliedThresholdDb);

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
        const float current = gate.processSample (0, x);
        const float previous = previousGate.processSample (0, x);
        const float mix = crossfade.getNextValue();
        voice[i] = mix >= 1.0f ? current : previous + mix * (current - previous);
    }

    for (; i < numSamples; ++i)
        voice[i] = gate.processSample (0, voice[i]);
}
