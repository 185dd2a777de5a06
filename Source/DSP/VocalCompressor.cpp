/*
 * Runs a stereo juce::dsp::Compressor on a copy of each block and blends it back with the dry
 * signal through StageMix, whose wet level carries the make-up gain. Any thread publishes settings
 * through setParameters(). The audio thread sees a new change count at the start of a block and
 * reconfigures the core from a fresh snapshot. prepare() must run before process(), since it sizes
 * the wet buffer and the core for the chunk length that process() uses.
 */
#include "VocalCompressor.h"

VocalCompressor::VocalCompressor() = default;

void VocalCompressor::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    // At least one sample, so that process()'s chunk loop always advances.
    maxBlockSize = juce::jmax (1, newMaxBlockSize);

    core.prepare ({ sampleRate, (juce::uint32) maxBlockSize, 2 });
    wetBuffer.setSize (2, maxBlockSize);
    mixer.prepare (sampleRate);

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
    // The release increment comes after all five stores, so a reader that acquires the new count
    // sees the values written with it.
    settings.changeCount.fetch_add (1, std::memory_order_release);
}

void VocalCompressor::configureCore() noexcept
{
    Snapshot next;
    // The count is read before the values: a setParameters() landing mid-read leaves a newer count
    // than the one stored here, so the next block reconfigures again.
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

    const auto step = mixer.startBlock (settings.mix.load (std::memory_order_relaxed));
    if (step == StageMix::rest)
        return;
    // From a zero envelope, so that the fade-in replays nothing old.
    if (step == StageMix::restart)
        core.reset();

    if (settings.changeCount.load (std::memory_order_acquire) != applied.changeCount)
        configureCore();

    // With the default -18 dB threshold and 0 dB gain, the wet level is 0 + 0.75 × 18 = 13.5 dB.
    mixer.setWetGainDb (applied.gainDb - makeUpPerThresholdDb * applied.thresholdDb);

    // At most two channels, as the core and the wet buffer were prepared for two.
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const bool inputClear = buffer.hasBeenCleared();

    // Blocks longer than the prepared size run in prepared-size pieces; the result is the same.
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        // For 1200 samples with a prepared size of 512 the pieces are 512, 512 and 176.
        const int length = juce::jmin (maxBlockSize, numSamples - start);
        const auto compressAndMix = [&] (int channel, auto& gains)
        {
            if (inputClear)
                wetBuffer.clear (channel, 0, length);
            else
                wetBuffer.copyFrom (channel, 0, buffer, channel, start, length);

            auto* wet = wetBuffer.getWritePointer (channel);
            for (int i = 0; i < length; ++i)
                wet[i] = core.processSample (channel, wet[i]);

            auto* out = buffer.getWritePointer (channel, start);
            for (int i = 0; i < length; ++i)
            {
                const auto g = gains.next();
                out[i] = out[i] * g.dry + wet[i] * g.wet;
            }
        };
        mixer.mixChannels (numChannels, compressAndMix);
    }

    buffer.setNotClear();
}
