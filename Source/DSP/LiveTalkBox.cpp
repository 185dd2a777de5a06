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

    order = juce::jlimit (0, LinearPrediction::maxOrder, (int) (orderSeconds * fs));
    windowLength = juce::jmax (order + 2, (int) std::lround (windowSeconds * analysisRate));
    hopLength = juce::jmax (1, (int) std::lround (hopSeconds * analysisRate));

    const int rise = juce::jlimit (1, windowLength - 1, (int) std::lround (windowRiseSeconds * analysisRate));
    const int fall = windowLength - rise;
    window.assign ((size_t) windowLength, 0.0f);
    double windowEnergy = 0.0;
    for (int i = 0; i < windowLength; ++i)
    {
        const double w = i < rise ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (i + 0.5) / rise)
                                  : std::cos (0.5 * juce::MathConstants<double>::pi * (i - rise + 0.5) / fall);
        window[(size_t) i] = (float) w;
        windowEnergy += w * w;
    }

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
}

void LiveTalkBox::setFormantScale (double scale) noexcept
{
    formantScale.store (juce::jlimit (minFormantScale, maxFormantScale, scale), std::memory_order_relaxed);
}

void LiveTalkBox::process (const float* carrier, const float* voice, float* out, int n) noexcept
{
    const float wetGain = outputGain.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
    {
        float x = decimator.process (carrier[i]);

        bool halfRateTick = false, analysisTick = false;
        if (decimate == 0)
        {
            decimate = 1;
        }
        else
        {
            decimate = 0;
            halfRateTick = analysisTick = true;
            if (twoStages)
            {
                // The halves undo the second stage's gain of 2, here on the way in and below on the way out.
                x = 0.5f * decimator2.process (x);
                decimate2 = 1 - decimate2;
                analysisTick = decimate2 == 0;
            }
        }

        if (analysisTick)
        {
            const float v = voice[i];
            history[(size_t) (historyWrite & (unsigned int) historyMask)] = v - preEmphasis;
            ++historyWrite;
            preEmphasis = v;

            if (--hopCountdown <= 0)
            {
                analyse();
                hopCountdown = hopLength;
            }
            outputHold = filterCarrier (x);
        }

        if (twoStages && halfRateTick)
            halfRateHold = 0.5f * interpolator2.process (outputHold);

        out[i] = wetGain * interpolator.process (twoStages ? halfRateHold : outputHold);
    }

    for (auto* filter : { &decimator, &interpolator, &decimator2, &interpolator2 })
        filter->flushDenormals();
}

float LiveTalkBox::filterCarrier (float x) noexcept
{
    const int o = order;
    if (rampLeft > 0)
    {
        if (--rampLeft == 0)
        {
            refl = reflTarget;
            gain = gainTarget;
        }
        else
        {
            for (int j = 1; j <= o; ++j)
                refl[(size_t) j] += reflStep[(size_t) j];
            gain += gainStep;
        }
    }

    x *= gain;
    for (int j = o; j >= 1; --j)
    {
        x -= refl[(size_t) j] * state[(size_t) (j - 1)];
        state[(size_t) j] = state[(size_t) (j - 1)] + refl[(size_t) j] * x;
    }
    state[0] = x;
    return x;
}

void LiveTalkBox::analyse() noexcept
{
    // The window ends at the newest voice sample. Read at a step other than one, the stretch of voice it
    // covers is resampled, which moves every frequency in it, and so the envelope found, by that factor.
    const double step = formantScale.load (std::memory_order_relaxed);
    const unsigned int newest = historyWrite - 1;
    const auto mask = (unsigned int) historyMask;
    if (step == 1.0)
    {
        for (int i = 0; i < windowLength; ++i)
            frame[(size_t) i] = history[(size_t) ((newest - (unsigned int) (windowLength - 1 - i)) & mask)] * window[(size_t) i];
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
    }

    LinearPrediction::autocorrelate (frame.data(), windowLength, order, acf.data());
    acf[0] *= conditioning;

    if (acf[0] * energyScale < quietFrameEnergy || ! std::isfinite (acf[0]))
    {
        // Silence fades out through the filter in use: the coefficients stay where they are.
        reflTarget = refl;
        gainTarget = 0.0f;
    }
    else
    {
        const float error = LinearPrediction::reflectionCoefficients (acf.data(), order, reflTarget.data());
        gainTarget = std::sqrt (error * energyScale);
    }

    // Reflection coefficients between two stable sets are stable too, so the lattice may glide.
    const float perSample = 1.0f / (float) hopLength;
    for (int j = 1; j <= order; ++j)
        reflStep[(size_t) j] = (reflTarget[(size_t) j] - refl[(size_t) j]) * perSample;
    gainStep = (gainTarget - gain) * perSample;
    rampLeft = hopLength;
}
