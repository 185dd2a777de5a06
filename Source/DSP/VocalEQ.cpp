/*
 * Applies a fixed make-up gain, then runs up to two channels through a low-pass, a bell and a
 * high-pass biquad and blends the result with the pre-filter signal via StageMix. Settings arrive
 * through atomics and a change count, and the audio thread recomputes coefficients when the count
 * moves. The bell's gain is ramped in dB, with its coefficients rebuilt every bellRampStep samples
 * while it moves, whereas frequency changes take effect at once.
 */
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

    mixer.prepare (sampleRate);
    bellGainDbSmoother.reset (sampleRate, smoothingSeconds);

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
    // At the default 48 kHz rate the ceiling is 0.49 × 48000 = 23520 Hz.
    return juce::jmin (frequencyHz, (float) (sampleRate * maxFrequencyRatio));
}

void VocalEQ::setBellGain (float gainDb) noexcept
{
    // The peak maker would divide by zero for a gain of exactly 0.
    const auto gain = juce::jmax (juce::Decibels::decibelsToGain (gainDb), 1.0e-15f);
    // The bell frequency comes from the applied snapshot and is floored at minimumBellFreq before
    // the ceiling, so each ramp step uses the last published frequency.
    const auto bell = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, limitFrequency (juce::jmax (applied.bellFreq, minimumBellFreq)), bellQ, gain);

    // Index 2 * section + channel: the bell's left and right are entries 2 and 3.
    for (int channel = 0; channel < 2; ++channel)
        *filters[(size_t) (2 * bellSection + channel)].coefficients = bell;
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
    // Stored before the coefficients are built, so setBellGain() below reads the new bell
    // frequency.
    applied = next;

    const auto lowPass = Maker::makeLowPass (sampleRate, limitFrequency (next.lopassFreq));
    const auto highPass = Maker::makeHighPass (sampleRate, limitFrequency (next.highpassFreq));

    for (int channel = 0; channel < 2; ++channel)
    {
        *filters[(size_t) (2 * lowPassSection + channel)].coefficients = lowPass;
        *filters[(size_t) (2 * highPassSection + channel)].coefficients = highPass;
    }

    // A gain change ramps from the gain in use; the bell follows at the next steps of the block.
    bellGainDbSmoother.setTargetValue (next.bellGainDb);
    setBellGain (bellGainDbSmoother.getCurrentValue());
}

void VocalEQ::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The make-up gain comes before the mix stage, so it holds even when the stage rests, and it
    // is part of the dry share of the blend.
    if (! buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), makeUpGain, numSamples);

    if (numSamples <= 0)
        return;

    const auto step = mixer.startBlock (settings.mix.load (std::memory_order_relaxed));
    if (step == StageMix::rest)
        return;
    // From cleared filters, so that the fade-in replays nothing old.
    if (step == StageMix::restart)
        for (auto& filter : filters)
            filter.reset();

    if (settings.changeCount.load (std::memory_order_acquire) != applied.changeCount)
        updateFilters();

    // A restart jumps the bell to its target gain, so the fade-in does not also replay a gain
    // ramp.
    if (step == StageMix::restart && bellGainDbSmoother.isSmoothing())
    {
        bellGainDbSmoother.setCurrentAndTargetValue (bellGainDbSmoother.getTargetValue());
        setBellGain (bellGainDbSmoother.getTargetValue());
    }

    if (! bellGainDbSmoother.isSmoothing())
    {
        filterRange (buffer, 0, numSamples);
    }
    else
    {
        // For 100 samples the bell is recomputed before pieces of 32, 32, 32 and 4; skip()
        // advances the smoother by each piece's length and returns the gain reached.
        for (int start = 0; start < numSamples; start += bellRampStep)
        {
            const int length = juce::jmin (bellRampStep, numSamples - start);
            // Once the ramp ends mid-block, the remaining pieces keep the final coefficients.
            if (bellGainDbSmoother.isSmoothing())
                setBellGain (bellGainDbSmoother.skip (length));
            filterRange (buffer, start, length);
        }
    }

    buffer.setNotClear();
}

void VocalEQ::filterRange (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    // The switches are read once per range, so a flip takes effect at a range boundary.
    const bool useLowPass = lowPassOn.load (std::memory_order_relaxed);
    const bool useHighPass = highPassOn.load (std::memory_order_relaxed);

    const auto filterAndMix = [&] (int channel, auto& gains)
    {
        auto& lowPass = filters[(size_t) (2 * lowPassSection + channel)];
        auto& bell = filters[(size_t) (2 * bellSection + channel)];
        auto& highPass = filters[(size_t) (2 * highPassSection + channel)];
        auto* samples = buffer.getWritePointer (channel, start);

        for (int i = 0; i < numSamples; ++i)
        {
            // x already carries the make-up gain, and it becomes the dry part of the blend.
            const float x = samples[i];
            float y = x;
            if (useLowPass)
                y = lowPass.processSample (y);
            y = bell.processSample (y);
            if (useHighPass)
                y = highPass.processSample (y);
            const auto g = gains.next();
            samples[i] = x * g.dry + y * g.wet;
        }
    };
    // Channels above the second get only the make-up gain, as only two sets of sections exist.
    mixer.mixChannels (juce::jmin (buffer.getNumChannels(), 2), filterAndMix);
}
