/*
 * Runs an LPC vocoder. The voice is pre-emphasised and cut into two Hann-weighted frames half a
 * frame apart. When a frame fills, lpc fits an all-pole filter to it and runs the buffered,
 * decimated carrier through that filter, writing the result back over the frame. The next frame
 * reads that result out, and the two overlapped streams sum before the interpolator returns to the
 * host rate. recalc turns the atomic settings and sample rate into the frame length, order, window
 * and gains that process loads at its start.
 */
#include "mdaTalkBox.h"

#include <cmath>

namespace
{
std::unique_ptr<float[]> makeBuffer()
{
    // Every buffer holds maxFrameLength samples, so any frame length recalc picks fits without
    // reallocating.
    return std::make_unique<float[]> ((size_t) mdaTalkBox::maxFrameLength); // value-initialised: zeros
}

// A frame whose zero-lag autocorrelation falls below this is synthesised by lpc as zeros.
constexpr float quietFrameEnergy = 0.00001f;

constexpr float singleStageMaxRate = 96000.0f;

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
    // fs is the rate the frame length and order scale with: the host rate, or half of it with two
    // stages, clamped to 8 to 96 kHz; at 192 kHz it is 96000.
    const float fs = juce::jlimit (8000.0f, singleStageMaxRate, useTwoStages ? 0.5f * hostRate : hostRate);

    swap.store (settings[swapSetting].load (std::memory_order_relaxed) > 0.5f ? 1 : 0, std::memory_order_relaxed);

    const float quality = settings[qualitySetting].load (std::memory_order_relaxed);
    // At fs 44100 and quality 1: (0.0004 + 0.0001) * 44100 = 22.05, truncated to 22, then clamped
    // to 0..maxOrder.
    order.store (juce::jlimit (0, maxOrder, (int) ((quality * 0.0004f + 0.0001f) * fs)), std::memory_order_relaxed);

    // The window only changes with the sample rate, which prepareToPlay sets while the audio thread is idle.
    const auto n = (int) (0.01633f * fs);
    // At 44.1 kHz n is (int) (0.01633 * 44100) = 720; at 192 kHz it is 1567, still under
    // maxFrameLength.
    const int newLength = juce::jmin (n, maxFrameLength);
    if (newLength != frameLength.load (std::memory_order_relaxed))
    {
        if (n > 0)
        {
            // A periodic Hann window over newLength steps; process weights the half-frame-offset
            // stream by 1 - w, which for an even length equals this window shifted by half a
            // frame.
            const float step = 6.2831855f / (float) newLength;
            float angle = 0.0f;
            for (int i = 0; i < newLength; ++i)
            {
                window[(size_t) i] = 0.5f - 0.5f * std::cos (angle);
                angle += step;
            }
        }
        // Release pairs with the acquire in process, so the window written above is visible before
        // the new length is.
        frameLength.store (newLength, std::memory_order_release);
    }

    const float wetLevel = settings[wetSetting].load (std::memory_order_relaxed);
    const float dryLevel = settings[drySetting].load (std::memory_order_relaxed);
    // Gains are squared settings: wet 0.3 gives 0.5 * 0.09 = 0.045, and dry 1 gives 2.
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
    for (auto* filter : { &decimator, &interpolator, &decimator2, &interpolator2 })
        filter->reset();
    decimate2 = 0;
    halfRateHold = 0.0f;
    // Zeroed buffers make the first frame after reset read out silence instead of stale synthesis.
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

    // With no usable frame no analysis can run, so only the dry voice passes.
    if (frame <= 0)
    {
        for (int i = 0; i < n; ++i)
            out0[i] = out1[i] = dryGain * voicePath[i];
        return;
    }

    int p0 = position;
    // Only position is stored, because both counters advance and wrap together, so p1 can always
    // be derived from p0.
    int p1 = (position + frame / 2) % frame;
    const bool secondStage = twoStages.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
    {
        const float v = voicePath[i];
        float x = decimator.process (carrierPath[i]);

        bool halfRateTick = false, analyse = false;
        // decimate alternates: the first sample after reset is skipped, and every second sample is
        // a half-rate tick.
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
                x = 0.5f * decimator2.process (x);
                // Analysis runs when decimate2 returns to 0, so with two stages it happens on
                // every fourth host sample.
                decimate2 = 1 - decimate2;
                analyse = decimate2 == 0;
            }
        }

        if (analyse)
        {
            carrierA[(size_t) p0] = x;
            carrierB[(size_t) p1] = x;

            // First-difference pre-emphasis, taken only on analysis ticks.
            const float e = v - preEmphasis;
            preEmphasis = v;

            const float w = window[(size_t) p0];
            // The slot is read before it is overwritten. After lpc it holds the synthesised
            // carrier from the finished frame, so the output trails the input by one frame, 1440
            // host samples for a frame of 720.
            outputHold = analysisA[(size_t) p0] * w;
            analysisA[(size_t) p0] = e * w;
            if (++p0 >= frame)
            {
                // lpc replaces frame A's windowed voice with the filtered carrier, in place.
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
            halfRateHold = 0.5f * interpolator2.process (outputHold);

        const float y = interpolator.process (secondStage ? halfRateHold : outputHold);
        const float out = wetGain * y + dryGain * v;
        out0[i] = out;
        out1[i] = out;
    }

    position = p0;

    for (auto* filter : { &decimator, &interpolator, &decimator2, &interpolator2 })
        filter->flushDenormals();
}

void mdaTalkBox::synthesise (float* buf, const float* car, int n, int o, float gain) noexcept
{
    // The all-pole lattice, two carrier samples at a time so that their recursions overlap.
    const float* k = refl.data();
    float* state = lattice.data();

    int i = 0;
    // Pairs run only while two samples remain and the order is at least 1; an odd n or order 0
    // leaves the rest to the single-sample loop.
    for (; o >= 1 && i + 1 < n; i += 2)
    {
        float a = gain * car[i];
        float b = gain * car[i + 1];
        LinearPrediction::latticePair (k, state, o, a, b);
        buf[i] = a;
        buf[i + 1] = b;
    }

    for (; i < n; ++i)
        buf[i] = LinearPrediction::latticeSample (k, state, o, gain * car[i]);
}

void mdaTalkBox::lpc (float* buf, const float* car, int n, int o) noexcept
{
    LinearPrediction::autocorrelate (buf, n, o, acf.data());
    // The lattice state restarts at zero for every frame, so each frame's synthesis does not
    // depend on the last.
    for (int j = 0; j <= o; ++j)
        lattice[(size_t) j] = 0.0f;

    acf[0] *= 1.001f; // a touch of white noise keeps the recursion well conditioned

    // A voice loud enough to overflow the energy would leave NaN in the output filter for good.
    if (acf[0] < quietFrameEnergy || ! std::isfinite (acf[0]))
    {
        std::fill (buf, buf + n, 0.0f);
        return;
    }

    // The gain is the square root of what reflectionCoefficients returns when given acf and refl.
    const float gain = std::sqrt (LinearPrediction::reflectionCoefficients (acf.data(), o, refl.data()));
    synthesise (buf, car, n, o, gain);
}
