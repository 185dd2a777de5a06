/*
 * setParameters stores each setting in an atomic and then raises changeCount. At each block the
 * audio thread compares that count with its applied snapshot, and when it differs it re-reads the
 * settings and recomputes the tone low-pass. process asks StageMix whether to rest, restart or
 * run. It then works in pieces no longer than the prepared size: up through two 2x stages,
 * waveshaping and low-pass per sample, down into wetBuffer, and a mix against the dry signal
 * delayed by the oversampler's latency. prepare has to run first, because it sizes wetBuffer, the
 * oversampler and the delay line.
 */
#include "ColorSaturation.h"

#include <cmath>

ColorSaturation::ColorSaturation()
{
    // Two 2x half-band polyphase IIR stages: transition widths and stop-band levels (dB) up, then down.
    oversampler.addOversamplingStage (0.05f, -90.0f, 0.06f, -75.0f);
    oversampler.addOversamplingStage (0.10f, -80.0f, 0.12f, -65.0f);

    // Lagrange interpolation reads up to three samples beyond the integer part of the delay.
    dryDelay.setMaximumDelayInSamples ((int) std::ceil (oversampler.getLatencyInSamples()) + 3);
}

void ColorSaturation::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    // The size is at least 1, so the chunk loop in process always advances.
    maxBlockSize = juce::jmax (1, newMaxBlockSize);

    oversampler.initProcessing ((size_t) maxBlockSize);
    wetBuffer.setSize (2, maxBlockSize);
    dryDelay.prepare ({ sampleRate, (juce::uint32) maxBlockSize, 2 });
    dryDelay.setDelay (oversampler.getLatencyInSamples());
    mixer.prepare (sampleRate);
    alignSmoother.reset (sampleRate, smoothingSeconds);

    for (auto& filter : toneFilters)
        filter.reset();

    // applied is cleared before updateTone, so the snapshot then matches the current settings and
    // the first block does not recompute the tone.
    applied = Snapshot();
    updateTone();
}

void ColorSaturation::setParameters (float mix, float gainDb, int type, float drive, float tone) noexcept
{
    settings.mix.store (mix, std::memory_order_relaxed);
    settings.gainDb.store (gainDb, std::memory_order_relaxed);
    settings.type.store (type, std::memory_order_relaxed);
    settings.drive.store (drive, std::memory_order_relaxed);
    settings.tone.store (tone, std::memory_order_relaxed);
    // The release comes after the relaxed stores, so a reader that sees the new count also sees
    // the values stored before it.
    settings.changeCount.fetch_add (1, std::memory_order_release);
}

void ColorSaturation::updateTone() noexcept
{
    Snapshot next;
    // The count is read first: if setParameters is midway, the values may be mixed but the count
    // is still the old one, so the next block sees the raised count and reads everything again.
    next.changeCount = settings.changeCount.load (std::memory_order_acquire);
    next.mix = settings.mix.load (std::memory_order_relaxed);
    next.gainDb = settings.gainDb.load (std::memory_order_relaxed);
    next.type = settings.type.load (std::memory_order_relaxed);
    next.drive = settings.drive.load (std::memory_order_relaxed);
    next.tone = settings.tone.load (std::memory_order_relaxed);

    const double oversampledRate = oversamplingFactor * sampleRate;
    // Kept below the oversampled Nyquist frequency, which only host rates under 10 kHz would reach.
    const float cutoffHz = juce::jmin (minToneHz + toneRangeHz * next.tone, (float) (0.49 * oversampledRate));
    // Worked example: a tone of 0.5 gives 500 + 19500 × 0.5 = 10250 Hz, filtered at 192 kHz when
    // the host runs at 48 kHz.
    const auto coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderLowPass (oversampledRate, cutoffHz);

    for (auto& filter : toneFilters)
        *filter.coefficients = coefficients;

    applied = next;
}

void ColorSaturation::resetState() noexcept
{
    oversampler.reset();
    for (auto& filter : toneFilters)
        filter.reset();
    dryDelay.reset();
}

void ColorSaturation::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (numSamples <= 0 || buffer.getNumChannels() == 0)
        return;

    const auto step = mixer.startBlock (settings.mix.load (std::memory_order_relaxed));
    // Before the resting test: the first block after preparation, resting or not, puts the alignment at its target.
    mixer.setRampTarget (alignSmoother, mixer.getTargetMix() > 0.0f ? 1.0f : 0.0f);
    // A resting stage leaves the buffer exactly as it came in.
    if (step == StageMix::rest)
        return;
    // On a restart the oversampler, tone filters and dry delay are cleared, so no earlier filter
    // or delay state carries into the new run.
    if (step == StageMix::restart)
        resetState();

    if (settings.changeCount.load (std::memory_order_acquire) != applied.changeCount)
        updateTone();

    // Type and drive come from the snapshot, so they change only when changeCount does; 1200
    // samples with a prepared size of 512 run as pieces of 512, 512 and 176.
    mixer.setWetGainDb (applied.gainDb);

    // Blocks longer than the prepared size run in prepared-size pieces; the result is the same.
    for (int start = 0; start < numSamples; start += maxBlockSize)
        processChunk (buffer, start, juce::jmin (maxBlockSize, numSamples - start), applied.type, applied.drive);

    buffer.setNotClear();
}

void ColorSaturation::processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int type, float drive) noexcept
{
    // Only the first two channels are processed, matching the two tone filters and the two
    // channels of the wet buffer and delay line; any further channels stay as they are.
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const float d = juce::jlimit (0.0f, 1.0f, drive);
    // At full drive an input of x = 0.5 gives tanh of 2.5 for tape, 0.625 for tube (0.5 + 0.5 ×
    // 0.25) and 0.5375 for transistor (0.5 + 0.3 × 0.125).
    const float tubeAmount = 0.5f * d;
    const float transistorAmount = 0.3f * d;
    const float tapeGain = 1.0f + 4.0f * d;

    const juce::dsp::AudioBlock<const float> input (buffer.getArrayOfReadPointers(), (size_t) numChannels, (size_t) start, (size_t) numSamples);
    auto oversampled = oversampler.processSamplesUp (input);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = oversampled.getChannelPointer ((size_t) channel);
        auto& tone = toneFilters[(size_t) channel];
        const auto count = oversampled.getNumSamples();

        for (size_t i = 0; i < count; ++i)
        {
            const float x = samples[i];
            float u;
            // Any type other than transistor or tube, out-of-range values included, takes the tape
            // branch.
            if (type == transistor)
                u = x + transistorAmount * x * x * x;
            else if (type == tube)
                u = x + tubeAmount * x * x;
            else
                u = tapeGain * x;

            samples[i] = tone.processSample (std::tanh (u));
        }
    }

    juce::dsp::AudioBlock<float> wet (wetBuffer.getArrayOfWritePointers(), (size_t) numChannels, 0, (size_t) numSamples);
    // A chunk never exceeds maxBlockSize, so the downsampled result fits in wetBuffer.
    oversampler.processSamplesDown (wet);
    wetBuffer.setNotClear();

    mixChunk (buffer, start, numSamples, numChannels);
}

void ColorSaturation::mixChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels) noexcept
{
    // Every channel follows the same alignment ramp; it ends where the last channel left it.
    const auto alignAtStart = alignSmoother;
    const auto alignAndMix = [&] (int channel, auto& gains)
    {
        alignSmoother = alignAtStart;
        auto* out = buffer.getWritePointer (channel, start);
        const auto* processed = wetBuffer.getReadPointer (channel);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = gains.next();
            // The sample is pushed before the pop, so the popped sample is this input delayed by
            // the latency set in prepare, which lines the dry path up with the wet one.
            dryDelay.pushSample (channel, out[i]);
            float dry = dryDelay.popSample (channel);
            // The alignment only moves while the mix does.
            if (gains.ramping)
            {
                const float align = alignSmoother.getNextValue();
                // An align of 0 uses the undelayed input and 1 the delayed one; halfway through a
                // ramp the two are blended equally.
                dry = out[i] * (1.0f - align) + dry * align;
            }
            out[i] = dry * g.dry + processed[i] * g.wet;
        }
    };
    mixer.mixChannels (numChannels, alignAndMix);
}
