#include "VocalCompressor.h"

VocalCompressor::VocalCompressor() = default;

void VocalCompressor::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = juce::jmax (1, newMaxBlockSize);

    core.prepare ({ sampleRate, (juce::uint32) maxBlockSize, 2 });
    wetBuffer.setSize (2, maxBlockSize);
    mixSmoother.reset (sampleRate, smoothingSeconds);
    makeUpDbSmoother.reset (sampleRate, smoothingSeconds);
    snapSmoothing = true;

    applied = Snapshot();
    configureCore();
}

void VocalCompressor::setParameters (float mix, float gainDb, float thresholdDb, float attackMs, float releaseMs) noexcept
{
    settings.mix.store (mix, std::memory_order_relaxed);
    settings.gainDb.store (gainDb, std::memory_order_relaxed);
    settings.thresholdDb.store (thresholdDb, std::memory_order_relaxed);
    settings.attackMs.store (attackMs, std::memory_order_relaxed);
    settings.releaseMs.store (releaseMs, std::memory_order_relaxed);
    settings.changeCount.fetch_add (1, std::memory_order_release);
}

void VocalCompressor::configureCore() noexcept
{
    Snapshot next;
    next.changeCount = settings.changeCount.load (std::memory_order_acquire);
    next.mix = settings.mix.load (std::memory_order_relaxed);
    next.gainDb = settings.gainDb.load (std::memory_order_relaxed);
    next.thresholdDb = settings.thresholdDb.load (std::memory_order_relaxed);
    next.attackMs = settings.attackMs.load (std::memory_order_relaxed);
    next.releaseMs = settings.releaseMs.load (std::memory_order_relaxed);

    core.setThreshold (next.thresholdDb);
    core.setRatio (ratio);
    core.setAttack (next.attackMs);
    core.setRelease (next.releaseMs);

    applied = next;
}

void VocalCompressor::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (numSamples <= 0)
        return;

    const float mix = settings.mix.load (std::memory_order_relaxed);
    const float targetMix = mix > 0.0f ? juce::jmin (mix, 1.0f) : 0.0f;

    // A stage that rested at mix 0 starts again from a zero envelope, so that its fade-in replays nothing old.
    const bool starting = targetMix > 0.0f && (snapSmoothing || mixSmoother.getCurrentValue() <= 0.0f);
    if (starting && ! snapSmoothing)
        core.reset();

    if (snapSmoothing)
        mixSmoother.setCurrentAndTargetValue (targetMix);
    else
        mixSmoother.setTargetValue (targetMix);
    snapSmoothing = false;

    if (targetMix <= 0.0f && ! mixSmoother.isSmoothing())
        return;

    if (settings.changeCount.load (std::memory_order_acquire) != applied.changeCount)
        configureCore();

    const float makeUpDb = applied.gainDb - makeUpPerThresholdDb * applied.thresholdDb;
    if (starting)
        makeUpDbSmoother.setCurrentAndTargetValue (makeUpDb);
    else
        makeUpDbSmoother.setTargetValue (makeUpDb);

    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const bool inputClear = buffer.hasBeenCleared();

    // Blocks longer than the prepared size run in prepared-size pieces; the result is the same.
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const int length = juce::jmin (maxBlockSize, numSamples - start);
        const bool ramping = mixSmoother.isSmoothing() || makeUpDbSmoother.isSmoothing();
        const float m = mixSmoother.getTargetValue();
        const float wetScale = juce::Decibels::decibelsToGain (makeUpDbSmoother.getTargetValue()) * m;
        // Every channel follows the same ramps; the smoothers end where the last channel left them.
        const auto mixAtStart = mixSmoother;
        const auto makeUpAtStart = makeUpDbSmoother;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            if (inputClear)
                wetBuffer.clear (channel, 0, length);
            else
                wetBuffer.copyFrom (channel, 0, buffer, channel, start, length);

            auto* wet = wetBuffer.getWritePointer (channel);
            for (int i = 0; i < length; ++i)
                wet[i] = core.processSample (channel, wet[i]);

            auto* out = buffer.getWritePointer (channel, start);
            if (! ramping)
            {
                for (int i = 0; i < length; ++i)
                    out[i] = out[i] * (1.0f - m) + wet[i] * wetScale;
                continue;
            }

            mixSmoother = mixAtStart;
            makeUpDbSmoother = makeUpAtStart;
            for (int i = 0; i < length; ++i)
            {
                const float rampMix = mixSmoother.getNextValue();
                out[i] = out[i] * (1.0f - rampMix) + wet[i] * (juce::Decibels::decibelsToGain (makeUpDbSmoother.getNextValue()) * rampMix);
            }
        }
    }

    buffer.setNotClear();
}
