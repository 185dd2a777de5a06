#include "SibilanceDetector.h"

SibilanceDetector::SibilanceDetector() = default;

void SibilanceDetector::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void SibilanceDetector::setAmount (float newAmount) noexcept
{
    amount.store (juce::jlimit (0.0f, 1.0f, newAmount), std::memory_order_relaxed);
}

int SibilanceDetector::getLookAheadSamples() const noexcept
{
    return 0;
}

void SibilanceDetector::process (juce::AudioBuffer<float>&, const float*, int) {}
