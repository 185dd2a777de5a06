#include "mdaTalkBox.h"

#include <cmath>

namespace
{
std::unique_ptr<float[]> makeBuffer()
{
    return std::make_unique<float[]> ((size_t) mdaTalkBox::maxFrameLength); // value-initialised: zeros
}

constexpr float quietFrameEnergy = 0.00001f;
constexpr float collapsedError = 1.0e-20f;
constexpr float maxReflection = 0.995f;
constexpr float denormalFloor = 1.0e-10f;

constexpr float singleStageMaxRate = 96000.0f;

void flush (float& x) noexcept
{
    if (std::abs (x) < denormalFloor)
        x = 0.0f;
}

// The last entry holds the previous input, which silence clears by itself.
void flush (std::array<float, 5>& state) noexcept
{
    for (size_t i = 0; i < 4; ++i)
        flush (state[i]);
}
} // namespace

mdaTalkBox::mdaTalkBox()
    : carrierA (makeBuffer())
    , carrierB (makeBuffer())
    , window (makeBuffer())
    , analysisA (makeBuffer())
    , analysisB (makeBuffer())
{
}

mdaTalkBox::~mdaTalkBox() = default;

void mdaTalkBox::setSampleRate (double newSampleRate)
{
    sampleRate.store (newSampleRate, std::memory_order_relaxed);
}

void mdaTalkBox::setParameter (int index, float value)
{
    if (index >= 0 && index < numSettings)
        settings[index].store (value, std::memory_order_relaxed);
}

float mdaTalkBox::getParameter (int index) const
{
    return index >= 0 && index < numSettings ? settings[index].load (std::memory_order_relaxed) : 0.0f;
}

void mdaTalkBox::recalc()
{
    const auto hostRate = (float) sampleRate.load (std::memory_order_relaxed);
    const bool useTwoStages = hostRate > singleStageMaxRate;
    twoStages.store (useTwoStages, std::memory_order_relaxed);
    const float fs = juce::jlimit (8000.0f, singleStageMaxRate, useTwoStages ? 0.5f * hostRate : hostRate);

    swap.store (settings[swapSetting].load (std::memory_order_relaxed) > 0.5f ? 1 : 0, std::memory_order_relaxed);

    const float quality = settings[qualitySetting].load (std::memory_order_relaxed);
    order.store (juce::jlimit (0, maxOrder, (int) ((quality * 0.0004f + 0.0001f) * fs)), std::memory_order_relaxed);

    // The window only changes with the sample rate, which prepareToPlay sets while the audio thread is idle.
    const auto n = (int) (0.01633f * fs);
    const int newLength = juce::jmin (n, maxFrameLength);
    if (newLength != frameLength.load (std::memory_order_relaxed))
    {
        if (n > 0)
        {
            const float step = 6.2831855f / (float) newLength;
            float angle = 0.0f;
            for (int i = 0; i < newLength; ++i)
            {
                window[(size_t) i] = 0.5f - 0.5f * std::cos (angle);
                angle += step;
            }
        }
        frameLength.store (newLength, std::memory_order_release);
    }

    const float wetLevel = settings[wetSetting].load (std::memory_order_relaxed);
    const float dryLevel = settings[drySetting].load (std::memory_order_relaxed);
    wet.store (0.5f * wetLevel * wetLevel, std::memory_order_relaxed);
    dry.store (2.0f * dryLevel * dryLevel, std::memory_order_relaxed);
}

void mdaTalkBox::applyPluginSettings()
{
    setParameter (wetSetting, 0.3f);
    recalc();
    setParameter (drySetting, 0.0f);
    recalc();
    setParameter (qualitySetting, 1.0f);
    recalc();
    setParameter (swapSetting, 0.0f);
    recalc();
}

void mdaTalkBox::reset()
{
    position = 0;
    decimate = 0;
    preEmphasis = 0.0f;
    outputHold = 0.0f;
    decimator = interpolator = decimator2 = interpolator2 = HalfBandState {};
    decimate2 = 0;
    halfRateHold = 0.0f;
    for (auto* buffer : {carrierA.get(), carrierB.get(), analysisA.get(), analysisB.get()})
        std::fill (buffer, buffer + maxFrameLength, 0.0f);
}

void mdaTalkBox::process (const float* carrier, const float* voice, float* out0, float* out1, int n)
{
    const int frame = frameLength.load (std::memory_order_acquire);
    const int o = order.load (std::memory_order_relaxed);
    const float wetGain = wet.load (std::memory_order_relaxed);
    const float dryGain = dry.load (std::memory_order_relaxed);

    const float* carrierPath = carrier;
    const float* voicePath = voice;
    if (swap.load (std::memory_order_relaxed) != 0)
        std::swap (carrierPath, voicePath);

    if (frame <= 0)
    {
        for (int i = 0; i < n; ++i)
            out0[i] = out1[i] = dryGain * voicePath[i];
        return;
    }

    int p0 = position;
    int p1 = (position + frame / 2) % frame;
    const bool secondStage = twoStages.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
    {
        const float v = voicePath[i];
        float x = halfBand (decimator, carrierPath[i]);

        bool halfRateTick = false, analyse = false;
        if (decimate == 0)
        {
            decimate = 1;
        }
        else
        {
            decimate = 0;
            halfRateTick = analyse = true;
            if (secondStage)
            {
                // The halves undo the second stage's gain of 2, here on the way in and below on the way out.
                x = 0.5f * halfBand (decimator2, x);
                decimate2 = 1 - decimate2;
                analyse = decimate2 == 0;
            }
        }

        if (analyse)
        {
            carrierA[(size_t) p0] = x;
            carrierB[(size_t) p1] = x;

            const float e = v - preEmphasis;
            preEmphasis = v;

            const float w = window[(size_t) p0];
            outputHold = analysisA[(size_t) p0] * w;
            analysisA[(size_t) p0] = e * w;
            if (++p0 >= frame)
            {
                lpc (analysisA.get(), carrierA.get(), frame, o);
                p0 = 0;
            }

            const float w2 = 1.0f - w;
            outputHold += analysisB[(size_t) p1] * w2;
            analysisB[(size_t) p1] = e * w2;
            if (++p1 >= frame)
            {
                lpc (analysisB.get(), carrierB.get(), frame, o);
                p1 = 0;
            }
        }

        if (secondStage && halfRateTick)
            halfRateHold = 0.5f * halfBand (interpolator2, outputHold);

        const float y = halfBand (interpolator, secondStage ? halfRateHold : outputHold);
        const float out = wetGain * y + dryGain * v;
        out0[i] = out;
        out1[i] = out;
    }

    position = p0;

    for (auto* state : { &decimator, &interpolator, &decimator2, &interpolator2 })
        flush (*state);
}

float mdaTalkBox::halfBand (HalfBandState& s, float x) noexcept
{
    const float a = s[0] + 0.3f * x;
    s[0] = s[1];
    s[1] = x - 0.3f * a;
    const float b = s[2] + 0.77f * s[4];
    s[2] = s[3];
    s[3] = s[4] - 0.77f * b;
    s[4] = x;
    return a + b;
}

void mdaTalkBox::autocorrelate (const float* buf, int n, int o) noexcept
{
    // Eight lags at a time, each still summed in the order of i (so every sum is exactly the one a
    // lag at a time gives), which keeps eight independent additions in flight instead of one.
    constexpr int lanes = 8;
    int j = 0;
    for (; j + lanes - 1 <= o; j += lanes)
    {
        float sum[lanes] {};
        const int shared = juce::jmax (0, n - (j + lanes - 1)); // i below this is in range for every lane
        for (int i = 0; i < shared; ++i)
        {
            const float x = buf[i];
            const float* y = buf + i + j;
            for (int k = 0; k < lanes; ++k)
                sum[k] += x * y[k];
        }
        for (int k = 0; k < lanes; ++k)
        {
            for (int i = shared; i < n - (j + k); ++i)
                sum[k] += buf[i] * buf[i + j + k];
            acf[(size_t) (j + k)] = sum[k];
        }
    }

    for (; j <= o; ++j)
    {
        float sum = 0.0f;
        for (int i = 0; i < n - j; ++i)
            sum += buf[i] * buf[i + j];
        acf[(size_t) j] = sum;
    }
}

void mdaTalkBox::synthesise (float* buf, const float* car, int n, int o, float gain) noexcept
{
    // The all-pole lattice, two carrier samples at a time: the second runs one stage behind the first,
    // taking the state value the first has just produced, so the two recursions overlap. Each sample
    // sees exactly the operations, in the same order, of one sample at a time.
    const float* k = refl.data();
    float* state = lattice.data();

    int i = 0;
    for (; o >= 1 && i + 1 < n; i += 2)
    {
        float a = gain * car[i];
        float b = gain * car[i + 1];

        a -= k[o] * state[o - 1];
        for (int j = o - 1; j >= 1; --j)
        {
            const float below = state[j - 1];
            a -= k[j] * below;
            const float fromA = below + k[j] * a; // the first sample's new state[j]
            b -= k[j + 1] * fromA;
            state[j + 1] = fromA + k[j + 1] * b;
        }

        // The first sample's new state[0] is its output; the second takes its last stage from it.
        b -= k[1] * a;
        state[1] = a + k[1] * b;
        state[0] = b;
        buf[i] = a;
        buf[i + 1] = b;
    }

    for (; i < n; ++i)
    {
        float x = gain * car[i];
        for (int j = o; j >= 1; --j)
        {
            x -= k[j] * state[j - 1];
            state[j] = state[j - 1] + k[j] * x;
        }
        state[0] = x;
        buf[i] = x;
    }
}

void mdaTalkBox::lpc (float* buf, const float* car, int n, int o) noexcept
{
    autocorrelate (buf, n, o);
    for (int j = 0; j <= o; ++j)
    {
        refl[(size_t) j] = 0.0f;
        lattice[(size_t) j] = 0.0f;
        pred[(size_t) j] = 0.0f;
        predCopy[(size_t) j] = 0.0f;
    }

    acf[0] *= 1.001f; // a touch of white noise keeps the recursion well conditioned

    // A voice loud enough to overflow the energy would leave NaN in the output filter for good.
    if (acf[0] < quietFrameEnergy || ! std::isfinite (acf[0]))
    {
        std::fill (buf, buf + n, 0.0f);
        return;
    }

    // Levinson-Durbin recursion for the reflection coefficients.
    float err = acf[0];
    for (int i = 1; i <= o; ++i)
    {
        float ki = -acf[(size_t) i];
        for (int j = 1; j < i; ++j)
        {
            predCopy[(size_t) j] = pred[(size_t) j];
            ki -= pred[(size_t) j] * acf[(size_t) (i - j)];
        }

        if (std::abs (err) < collapsedError)
        {
            err = 0.0f;
            break;
        }

        ki /= err;
        refl[(size_t) i] = ki;
        pred[(size_t) i] = ki;
        for (int j = 1; j < i; ++j)
            pred[(size_t) j] = predCopy[(size_t) j] + ki * predCopy[(size_t) (i - j)];
        err *= 1.0f - ki * ki;
    }

    if (err < collapsedError)
        err = 0.0f;
    const float gain = std::sqrt (err);

    for (int i = 1; i <= o; ++i)
        refl[(size_t) i] = juce::jlimit (-maxReflection, maxReflection, refl[(size_t) i]);

    synthesise (buf, car, n, o, gain);
}
