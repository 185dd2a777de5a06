#include "LiveTalkBox.h"

#include <cmath>

namespace
{
constexpr float singleStageMaxRate = 96000.0f;

// The framed engine's frame (16.33 ms of the rate it sizes by, Hann-weighted): its prediction error is
// summed over that frame, and the live error is scaled to it.
constexpr float framedFrameSeconds = 0.01633f;
constexpr int framedMaxFrameLength = 1600;
constexpr double hannEnergyPerSample = 0.375;

constexpr float quietFrameEnergy = 0.00001f; // the framed engine's: below it the voice counts as silence
constexpr float conditioning = 1.001f;       // a touch of white noise keeps the recursion well conditioned
} // namespace

LiveTalkBox::LiveTalkBox()
{
    prepare (44100.0);
}

void LiveTalkBox::prepare (double sampleRate)
{
    const auto hostRate = (float) sampleRate;
    twoStages = hostRate > singleStageMaxRate;
    const float fs = juce::jlimit (8000.0f, singleStageMaxRate, twoStages ? 0.5f * hostRate : hostRate);
    const double analysisRate = 0.5 * fs;

    // Lag products reach at most into the hop before: the order stays below the hop.
    hopLength = juce::jlimit (2, maxHopLength, (int) std::lround (hopSeconds * analysisRate));
    order = juce::jlimit (0, juce::jmin (LinearPrediction::maxOrder, hopLength - 1), (int) (orderSeconds * fs));
    numSegments = juce::jmax (2, (int) std::lround (windowSeconds / hopSeconds));
    windowLength = numSegments * hopLength;

    // Straight between its values at the hops' edges: a long rise and a short fall, no steps.
    const double rise = windowRiseSeconds / windowSeconds * numSegments;
    const double fall = numSegments - rise;
    auto smooth = [&] (double at)
    {
        return at < rise ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * at / rise)
                         : std::cos (0.5 * juce::MathConstants<double>::pi * juce::jmin (1.0, (at - rise) / fall));
    };
    segmentMiddles.assign ((size_t) numSegments, 0.0f);
    segmentSlopes.assign ((size_t) numSegments, 0.0f);
    window.assign ((size_t) windowLength, 0.0f);
    double windowEnergy = 0.0;
    for (int segment = 0; segment < numSegments; ++segment)
    {
        const double first = smooth (segment), last = smooth (segment + 1);
        segmentMiddles[(size_t) segment] = (float) (0.5 * (first + last));
        segmentSlopes[(size_t) segment] = (float) ((last - first) / hopLength);
        for (int i = 0; i < hopLength; ++i)
        {
            const double w = first + (last - first) * (i + 0.5) / hopLength;
            window[(size_t) (segment * hopLength + i)] = (float) w;
            windowEnergy += w * w;
        }
    }
    for (auto* sums : { &withinSums, &acrossSums })
        sums->assign ((size_t) (numSegments * momentsPerSegment * (order + 1)), 0.0f);

    const int framedLength = juce::jmin ((int) (framedFrameSeconds * fs), framedMaxFrameLength);
    energyScale = (float) (hannEnergyPerSample * framedLength / windowEnergy);

    frame.assign ((size_t) windowLength, 0.0f);
    const auto historyNeeded = (size_t) std::ceil (windowLength * maxFormantScale) + 2;
    history.assign ((size_t) juce::nextPowerOfTwo ((int) historyNeeded), 0.0f);
    historyMask = (int) history.size() - 1;

    reset();
}

void LiveTalkBox::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    historyWrite = 0;
    hopCountdown = hopLength;
    preEmphasis = outputHold = halfRateHold = 0.0f;
    decimate = decimate2 = 0;
    for (auto* filter : { &decimator, &interpolator, &decimator2, &interpolator2 })
        filter->reset();
    refl.fill (0.0f);
    reflStep.fill (0.0f);
    reflTarget.fill (0.0f);
    state.fill (0.0f);
    gain = gainStep = gainTarget = 0.0f;
    rampLeft = 0;
    std::fill (withinSums.begin(), withinSums.end(), 0.0f);
    std::fill (acrossSums.begin(), acrossSums.end(), 0.0f);
    newestSegment = 0;
}

void LiveTalkBox::setFormantScale (double scale) noexcept
{
    formantScale.store (juce::jlimit (minFormantScale, maxFormantScale, scale), std::memory_order_relaxed);
}

void LiveTalkBox::process (const float* carrier, const float* voice, float* out, int n) noexcept
{
    const float wetGain = outputGain.load (std::memory_order_relaxed);
    for (int start = 0; start < n; start += chunkSize)
        processChunk (carrier + start, voice + start, out + start, juce::jmin (chunkSize, n - start), wetGain);

    for (auto* filter : { &decimator, &interpolator, &decimator2, &interpolator2 })
        filter->flushDenormals();
}

void LiveTalkBox::processChunk (const float* carrier, const float* voice, float* out, int n, float wetGain) noexcept
{
    enum Tick : uint8_t
    {
        halfRateTick = 1,
        analysisTick = 2
    };
    std::array<uint8_t, chunkSize> ticks;
    std::array<float, chunkSize / 2 + 1> analysed; // the decimated carrier, then the lattice's output
    const unsigned int firstVoice = historyWrite;
    int count = 0;

    // The filters in locals for the chunk: through the members, every store to the outputs would reload them.
    auto down = decimator, down2 = decimator2, up = interpolator, up2 = interpolator2;

    for (int i = 0; i < n; ++i)
    {
        float x = down.process (carrier[i]);
        uint8_t tick = 0;
        if (decimate == 0)
        {
            decimate = 1;
        }
        else
        {
            decimate = 0;
            tick = halfRateTick | analysisTick;
            if (twoStages)
            {
                // The halves undo the second stage's gain of 2, here on the way in and below on the way out.
                x = 0.5f * down2.process (x);
                decimate2 = 1 - decimate2;
                if (decimate2 != 0)
                    tick = halfRateTick;
            }
        }

        if ((tick & analysisTick) != 0)
        {
            const float v = voice[i];
            history[(size_t) (historyWrite & (unsigned int) historyMask)] = v - preEmphasis;
            ++historyWrite;
            preEmphasis = v;
            analysed[(size_t) count++] = x;
        }
        ticks[(size_t) i] = tick;
    }

    // An analysis comes before the sample of its hop's end is filtered, and reads the voice up to that sample.
    for (int t = 0; t < count;)
    {
        if (hopCountdown == 1)
        {
            analyse (firstVoice + (unsigned int) t);
            hopCountdown = hopLength + 1;
        }
        const int run = juce::jmin (count - t, hopCountdown - 1);
        filterRun (analysed.data() + t, run);
        hopCountdown -= run;
        t += run;
    }

    for (int i = 0, t = 0; i < n; ++i)
    {
        if ((ticks[(size_t) i] & analysisTick) != 0)
            outputHold = analysed[(size_t) t++];
        if (twoStages && (ticks[(size_t) i] & halfRateTick) != 0)
            halfRateHold = 0.5f * up2.process (outputHold);
        out[i] = wetGain * up.process (twoStages ? halfRateHold : outputHold);
    }

    decimator = down;
    decimator2 = down2;
    interpolator = up;
    interpolator2 = up2;

    if (n > 0 && ! std::isfinite (out[n - 1]))
    {
        outputHold = halfRateHold = 0.0f;
        for (auto* filter : { &decimator, &interpolator, &decimator2, &interpolator2 })
            filter->reset();
    }
}

void LiveTalkBox::stepCoefficients (int samples) noexcept
{
    if (rampLeft <= 0)
        return;

    rampLeft -= samples;
    if (rampLeft <= 0)
    {
        refl = reflTarget;
        gain = gainTarget;
        rampLeft = 0;
        return;
    }

    const auto steps = (float) samples;
    for (int j = 1; j <= order; ++j)
        refl[(size_t) j] += steps * reflStep[(size_t) j];
    gain += steps * gainStep;
}

void LiveTalkBox::filterRun (float* samples, int count) noexcept
{
    // Two samples at a time, which share one step of the glide: the second runs one stage behind the
    // first, taking the state value the first has just produced, so that the two recursions overlap.
    const int o = order;
    const float* __restrict k = refl.data();
    float* __restrict s = state.data();

    int i = 0;
    for (; o >= 1 && i + 1 < count; i += 2)
    {
        stepCoefficients (2);
        float a = gain * samples[i];
        float b = gain * samples[i + 1];
        LinearPrediction::latticePair (k, s, o, a, b);
        samples[i] = a;
        samples[i + 1] = b;
    }

    for (; i < count; ++i)
    {
        stepCoefficients (1);
        samples[i] = LinearPrediction::latticeSample (k, s, o, gain * samples[i]);
    }
}

void LiveTalkBox::updateSegmentSums (unsigned int newest) noexcept
{
    const auto mask = (unsigned int) historyMask;
    std::array<float, 2 * maxHopLength> voice; // the hop before, then this hop
    const int length = hopLength;
    for (int i = 0; i < 2 * length; ++i)
        voice[(size_t) i] = history[(size_t) ((newest - (unsigned int) (2 * length - 1 - i)) & mask)];

    // Positions from the hop's middle, so that the moments stay small beside the plain sums.
    std::array<float, maxHopLength> position, positionSquared;
    for (int i = 0; i < length; ++i)
    {
        position[(size_t) i] = (float) i + 0.5f - 0.5f * (float) length;
        positionSquared[(size_t) i] = position[(size_t) i] * position[(size_t) i];
    }

    newestSegment = (newestSegment + 1) % numSegments;
    const int stride = order + 1;
    float* __restrict within = withinSums.data() + newestSegment * momentsPerSegment * stride;
    float* __restrict across = acrossSums.data() + newestSegment * momentsPerSegment * stride;
    std::fill_n (within, momentsPerSegment * stride, 0.0f);
    std::fill_n (across, momentsPerSegment * stride, 0.0f);

    // Sample by sample, every lag at once: each lag's sums grow independently, so the additions run
    // side by side. Lags up to i pair the sample with one of this hop, longer ones reach into the hop before.
    const float* current = voice.data() + length;
    for (int i = 0; i < length; ++i)
    {
        const float x = current[i], u = position[(size_t) i], uu = positionSquared[(size_t) i];
        const int inside = juce::jmin (i, order);
        for (int lag = 0; lag <= inside; ++lag)
        {
            const float product = x * current[i - lag];
            within[lag] += product;
            within[stride + lag] += u * product;
            within[2 * stride + lag] += uu * product;
        }
        for (int lag = inside + 1; lag <= order; ++lag)
        {
            const float product = x * current[i - lag];
            across[lag] += product;
            across[stride + lag] += u * product;
            across[2 * stride + lag] += uu * product;
        }
    }
}

void LiveTalkBox::analyse (unsigned int newest) noexcept
{
    updateSegmentSums (newest);

    // Read at a step other than one, the stretch of voice the window covers is resampled, which moves
    // every frequency in it, and so the envelope found, by that factor.
    const double step = formantScale.load (std::memory_order_relaxed);
    const auto mask = (unsigned int) historyMask;
    if (step == 1.0)
    {
        // The window ends at the newest voice sample. Within a hop it is m + q u (u from the hop's
        // middle), so a lag product's weight is a polynomial in u: the hop's moment sums carry it.
        std::fill (acf.begin(), acf.begin() + order + 1, 0.0f);
        const int stride = order + 1;
        const auto hop = (float) hopLength;
        float* __restrict sums = acf.data();
        for (int segment = 0; segment < numSegments; ++segment)
        {
            const int slot = (newestSegment + 1 + segment) % numSegments;
            const float* __restrict within = withinSums.data() + slot * momentsPerSegment * stride;
            const float* __restrict across = acrossSums.data() + slot * momentsPerSegment * stride;
            const float m = segmentMiddles[(size_t) segment], q = segmentSlopes[(size_t) segment];

            // Both in this hop: (m + q u) (m + q (u - k)).
            for (int lag = 0; lag <= order; ++lag)
            {
                const auto k = (float) lag;
                sums[lag] += m * m * within[lag] + m * q * (2.0f * within[stride + lag] - k * within[lag])
                             + q * q * (within[2 * stride + lag] - k * within[stride + lag]);
            }

            // The earlier sample in the hop before, where u - k lies a hop further on: (m + q u) (c + q' u).
            if (segment == 0)
                continue; // the window starts with this hop
            const float mBefore = segmentMiddles[(size_t) segment - 1], qBefore = segmentSlopes[(size_t) segment - 1];
            for (int lag = 0; lag <= order; ++lag)
            {
                const float c = mBefore + qBefore * (hop - (float) lag);
                sums[lag] += m * c * across[lag] + (m * qBefore + q * c) * across[stride + lag] + q * qBefore * across[2 * stride + lag];
            }
        }
    }
    else
    {
        for (int i = 0; i < windowLength; ++i)
        {
            const double back = (windowLength - 1 - i) * step;
            const auto whole = (unsigned int) back;
            const auto fraction = (float) (back - whole);
            const float a = history[(size_t) ((newest - whole) & mask)];
            const float b = history[(size_t) ((newest - whole - 1) & mask)];
            frame[(size_t) i] = (a + fraction * (b - a)) * window[(size_t) i];
        }
        LinearPrediction::autocorrelate (frame.data(), windowLength, order, acf.data());
    }

    // A non-finite carrier would leave the lattice silent for good: it starts again from rest.
    if (! std::isfinite (state[0]))
        state.fill (0.0f);

    acf[0] *= conditioning;

    if (acf[0] * energyScale < quietFrameEnergy || ! std::isfinite (acf[0]))
    {
        // Silence fades out through the filter in use: the coefficients stay where they are.
        reflTarget = refl;
        gainTarget = 0.0f;
    }
    else
    {
        const float error = LinearPrediction::reflectionCoefficientsSchur (acf.data(), order, reflTarget.data());
        gainTarget = std::sqrt (error * energyScale);
    }

    // Reflection coefficients between two stable sets are stable too, so the lattice may glide.
    const float perSample = 1.0f / (float) hopLength;
    for (int j = 1; j <= order; ++j)
        reflStep[(size_t) j] = (reflTarget[(size_t) j] - refl[(size_t) j]) * perSample;
    gainStep = (gainTarget - gain) * perSample;
    rampLeft = hopLength;
}
