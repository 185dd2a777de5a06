#include "VocalEQ.h"

VocalEQ::VocalEQ()
{
    // Second order from the start, so that installing coefficients never changes a filter's order.
    updateFilters();
    for (auto& filter : filters)
        filter.reset();
}

void VocalEQ::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    for (auto& filter : filters)
        filter.reset();

    applied = Snapshot();
    updateFilters();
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

void VocalEQ::setSectionSwitches (bool newLowPassOn, bool newHighPassOn) noexcept
{
    lowPassOn.store (newLowPassOn, std::memory_order_relaxed);
    highPassOn.store (newHighPassOn, std::memory_order_relaxed);
}

float VocalEQ::limitFrequency (float frequencyHz) const noexcept
{
    return juce::jmin (frequencyHz, (float) (sampleRate * maxFrequencyRatio));
}

void VocalEQ::updateFilters() noexcept
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;

    Snapshot next;
    next.changeCount = settings.changeCount.load (std::memory_order_acquire);
    next.mix = settings.mix.load (std::memory_order_relaxed);
    next.bellGainDb = settings.bellGainDb.load (std::memory_order_relaxed);
    next.lopassFreq = settings.lopassFreq.load (std::memory_order_relaxed);
    next.bellFreq = settings.bellFreq.load (std::memory_order_relaxed);
    next.highpassFreq = settings.highpassFreq.load (std::memory_order_relaxed);

    const auto lowPass = Maker::makeLowPass (sampleRate, limitFrequency (next.lopassFreq));
    // The peak maker would divide by zero for a gain of exactly 0.
    const auto bellGain = juce::jmax (juce::Decibels::decibelsToGain (next.bellGainDb), 1.0e-15f);
    const auto bell = Maker::makePeakFilter (sampleRate, limitFrequency (juce::jmax (next.bellFreq, minimumBellFreq)), bellQ, bellGain);
    const auto highPass = Maker::makeHighPass (sampleRate, limitFrequency (next.highpassFreq));

    for (int channel = 0; channel < 2; ++channel)
    {
        *filters[(size_t) (2 * lowPassSection + channel)].coefficients = lowPass;
        *filters[(size_t) (2 * bellSection + channel)].coefficients = bell;
        *filters[(size_t) (2 * highPassSection + channel)].coefficients = highPass;
    }

    applied = next;
}

void VocalEQ::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (! buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), makeUpGain, numSamples);

    const float mix = settings.mix.load (std::memory_order_relaxed);
    if (mix <= 0.0f)
        return;

    if (settings.changeCount.load (std::memory_order_acquire) != applied.changeCount)
        updateFilters();

    const float m = juce::jmin (mix, 1.0f);
    const bool useLowPass = lowPassOn.load (std::memory_order_relaxed);
    const bool useHighPass = highPassOn.load (std::memory_order_relaxed);

    for (int channel = 0; channel < juce::jmin (buffer.getNumChannels(), 2); ++channel)
    {
        auto& lowPass = filters[(size_t) (2 * lowPassSection + channel)];
        auto& bell = filters[(size_t) (2 * bellSection + channel)];
        auto& highPass = filters[(size_t) (2 * highPassSection + channel)];
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            float y = x;
            if (useLowPass)
                y = lowPass.processSample (y);
            y = bell.processSample (y);
            if (useHighPass)
                y = highPass.processSample (y);
            samples[i] = x * (1.0f - m) + y * m;
        }
    }

    buffer.setNotClear();
}
