#include "ColorSaturation.h"

ColorSaturation::ColorSaturation() = default;

void ColorSaturation::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = newMaxBlockSize;
}

void ColorSaturation::setParameters (float mix, float gainDb, int type, float drive, float tone) noexcept
{
    settings.mix.store (mix, std::memory_order_relaxed);
    settings.gainDb.store (gainDb, std::memory_order_relaxed);
    settings.type.store (type, std::memory_order_relaxed);
    settings.drive.store (drive, std::memory_order_relaxed);
    settings.tone.store (tone, std::memory_order_relaxed);
    settings.changeCount.fetch_add (1, std::memory_order_release);
}

void ColorSaturation::process (juce::AudioBuffer<float>&, int) {}
