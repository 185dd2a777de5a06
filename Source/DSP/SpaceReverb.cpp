#include "SpaceReverb.h"

SpaceReverb::SpaceReverb() = default;

void SpaceReverb::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = newMaxBlockSize;
}

void SpaceReverb::release() {}

void SpaceReverb::setParameters (int type, float tailSeconds, float width) noexcept
{
    settings.type.store (type, std::memory_order_relaxed);
    settings.tail.store (tailSeconds, std::memory_order_relaxed);
    settings.width.store (width, std::memory_order_relaxed);
    settings.changeCount.fetch_add (1, std::memory_order_release);
}

void SpaceReverb::runEngine (const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    juce::FloatVectorOperations::copy (outL, inL, numSamples);
    juce::FloatVectorOperations::copy (outR, inR, numSamples);
}

void SpaceReverb::process (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& wet, int numSamples, float mix, float gainDb)
{
    if (mix <= 0.0f || numSamples <= 0)
        return;

    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    if (numChannels == 0)
        return;

    wet.clear (0, numSamples);
    const float* inL = buffer.getReadPointer (0);
    const float* inR = buffer.getReadPointer (numChannels - 1);
    float* outL = wet.getWritePointer (0);
    float* outR = wet.getWritePointer (numChannels - 1);

    runEngine (inL, inR, outL, outR, numSamples);

    const float wetGain = juce::Decibels::decibelsToGain (gainDb) * mix;
    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        const auto* reverb = wet.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            out[i] = out[i] * (1.0f - mix) + reverb[i] * wetGain;
    }
}
