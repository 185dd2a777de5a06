#include "VocalCompressor.h"

VocalCompressor::VocalCompressor() = default;

void VocalCompressor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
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

void VocalCompressor::process (juce::AudioBuffer<float>&, int) {}
