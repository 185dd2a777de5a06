#include "VocalEQ.h"

VocalEQ::VocalEQ() = default;

void VocalEQ::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void VocalEQ::setParameters (float mix, float bellGainDb, float lopassFreq, float bellFreq, float highpassFreq) noexcept
{
    settings.mix.store (mix, std::memory_order_relaxed);
    settings.bellGainDb.store (bellGainDb, std::memory_order_relaxed);
    settings.lopassFreq.store (lopassFreq, std::memory_order_relaxed);
    settings.bellFreq.store (bellFreq, std::memory_order_relaxed);
    settings.highpassFreq.store (highpassFreq, std::memory_order_relaxed);
    settings.changeCount.fetch_add (1, std::memory_order_release);
}

void VocalEQ::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (! buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), makeUpGain, numSamples);
}
