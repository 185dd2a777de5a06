/*
 * Checks VocalCompressor's static gain, dry/wet mix, static curve above threshold and
 * attack/release timing, each on a freshly prepared compressor fed in 480-sample blocks through
 * the harness. prepared() always calls prepare before setParameters, and expected gains assume the
 * make-up is gainDb + 0.75 x -thresholdDb. The curve test cancels the make-up with a negative
 * gainDb so the slope is read directly. The step test recovers the detector envelope from the
 * ratio output/input by inverting the expected above-threshold gain law, then fits its exponential
 * decay.
 */
#include "DSP/VocalCompressor.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
constexpr float defaultMakeUpDb = 13.5f; // 0 dB gain, 0.75 x 18 dB threshold

struct Setup
{
    float mix = 1.0f, gainDb = 0.0f, thresholdDb = -18.0f, attackMs = 10.0f, releaseMs = 100.0f;
};

void prepared (VocalCompressor& compressor, const Setup& s)
{
    compressor.prepare (sampleRate, blockSize);
    compressor.setParameters (s.mix, s.gainDb, s.thresholdDb, s.attackMs, s.releaseMs);
}
} // namespace

TEST (VocalCompressor, BelowThresholdFullMixIsAPureMakeUpGain)
{
    VocalCompressor compressor;
    prepared (compressor, {});

    // At -30 dB the sine sits 12 dB under the -18 dB threshold, so the only gain is make-up:
    // 10^(13.5/20) ≈ 4.73 on every sample of the 9600 (20 blocks).
    const auto input = measure::sine (440.0, sampleRate, 9600, juce::Decibels::decibelsToGain (-30.0f));
    auto output = harness::bufferOf (input, 2);
    harness::processInBlocks (compressor, output, blockSize);

    const float gain = juce::Decibels::decibelsToGain (defaultMakeUpDb);
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (1, i), input[(size_t) i] * gain, 1.0e-6f);
}

TEST (VocalCompressor, HalfMixAddsTheDryAndTheMadeUpWetPaths)
{
    VocalCompressor compressor;
    prepared (compressor, { 0.5f, -3.0f, -24.0f, 10.0f, 100.0f });

    const auto input = measure::sine (440.0, sampleRate, 4800, juce::Decibels::decibelsToGain (-40.0f));
    auto output = harness::bufferOf (input, 2);
    harness::processInBlocks (compressor, output, blockSize);

    // Make-up here is -3 + 0.75 x 24 = 15 dB ≈ 5.62, so with mix 0.5 each sample is input x (0.5 +
    // 2.81) ≈ 3.31 x input; -40 dB stays under the -24 dB threshold.
    const float wetGain = juce::Decibels::decibelsToGain (-3.0f + 0.75f * 24.0f);
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (0, i), input[(size_t) i] * (0.5f + 0.5f * wetGain), 1.0e-6f);
}

TEST (VocalCompressor, StaticCurveAboveThresholdHasSlopeOneQuarter)
{
    // Level in and out of the wet path (mix 1, make-up removed) for steady sines above threshold.
    std::vector<double> inDb, outDb;
    for (const float levelDb : { -12.0f, -9.0f, -6.0f, -3.0f, 0.0f })
    {
        VocalCompressor compressor;
        // A gainDb of -13.5 exactly cancels the 13.5 dB make-up for an -18 dB threshold, leaving
        // only the compression curve.
        prepared (compressor, { 1.0f, -defaultMakeUpDb, -18.0f, 10.0f, 100.0f });

        const auto input = measure::sine (1000.0, sampleRate, 48000, juce::Decibels::decibelsToGain (levelDb));
        auto output = harness::bufferOf (input, 2);
        harness::processInBlocks (compressor, output, blockSize);

        // Only the second half-second is measured, so the attack transient at the start is
        // excluded.
        inDb.push_back (measure::toDb (measure::rms (input.data() + 24000, 24000)));
        outDb.push_back (measure::toDb (measure::rms (output.getReadPointer (0, 24000), 24000)));
    }

    for (size_t k = 1; k < inDb.size(); ++k)
    {
        // A 4:1 ratio gives 0.25: each 3 dB rise in input should move the output by 0.75 dB.
        const double slope = (outDb[k] - outDb[k - 1]) / (inDb[k] - inDb[k - 1]);
        RecordProperty ("slope" + std::to_string (k), std::to_string (slope));
        EXPECT_NEAR (slope, 0.25, 0.01) << "between " << inDb[k - 1] << " and " << inDb[k] << " dB";
    }
}

namespace
{
struct StepCase
{
    bool rising; // true: attack, false: release
    float timeMs;
};

// Attack rows keep release at 100 ms and release rows keep attack at 10 ms, as chosen in the
// setParameters call below.
const StepCase stepCases[] {
    { true, 1.0f }, { true, 10.0f }, { true, 80.0f },
    { false, 10.0f }, { false, 100.0f }, { false, 800.0f },
};

class EnvelopeStep : public testing::TestWithParam<StepCase>
{
};
} // namespace

TEST_P (EnvelopeStep, TimeConstantIsTheSettingOverTwoPi)
{
    const auto& row = GetParam();
    constexpr float thresholdDb = -30.0f;
    const float threshold = juce::Decibels::decibelsToGain (thresholdDb);
    const float low = 0.25f, high = 1.0f; // both above threshold, so the gain always reveals the envelope

    VocalCompressor compressor;
    // gainDb of 0.75 x -30 = -22.5 cancels the make-up, so the gain seen is the compression alone.
    prepared (compressor, { 1.0f, 0.75f * thresholdDb, thresholdDb, row.rising ? row.timeMs : 10.0f, row.rising ? 100.0f : row.timeMs });

    const float from = row.rising ? low : high, to = row.rising ? high : low;
    // Eight seconds at the starting level let even the 800 ms release settle before the step; four
    // seconds follow it.
    const int settle = (int) sampleRate * 8, after = (int) sampleRate * 4;
    std::vector<float> input ((size_t) (settle + after), from);
    std::fill (input.begin() + settle, input.end(), to);
    auto output = harness::bufferOf (input, 1);
    harness::processInBlocks (compressor, output, blockSize);

    // Gain = (envelope / threshold)^-0.75 above threshold, so the envelope is threshold x gain^(-4/3).
    auto envelopeAt = [&] (int i) { return threshold * std::pow (output.getSample (0, i) / input[(size_t) i], -4.0f / 3.0f); };
    // Before the step the recovered envelope must match the steady input level within 0.1 %.
    ASSERT_NEAR (envelopeAt (settle - 1), from, from * 1.0e-3f);

    // Least-squares slope of log distance-to-target between 90 % and 5 % of the step remaining.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (int i = settle; i < settle + after; ++i)
    {
        const double remaining = (envelopeAt (i) - to) / (double) (from - to);
        // Only samples between 90 % and 5 % of the step remaining enter the fit, keeping the
        // exponential middle of the transition.
        if (remaining > 0.9 || remaining < 0.05)
            continue;
        const double t = (i - settle) / sampleRate, y = std::log (remaining);
        sx += t;
        sy += y;
        sxx += t * t;
        sxy += t * y;
        ++count;
    }
    ASSERT_GT (count, 10);
    // Ordinary least-squares slope of log(remaining) against time; for exp(-t/tau) it is -1/tau
    // per second, hence tau in ms = -1000 / slope.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    const double timeConstantMs = -1000.0 / slope;
    // For example a 10 ms setting expects 10 / 2pi ≈ 1.59 ms, and the fit must land within 10 % of
    // that.
    const double expectedMs = row.timeMs / juce::MathConstants<double>::twoPi;
    RecordProperty ("timeConstantMs", std::to_string (timeConstantMs) + " expected " + std::to_string (expectedMs));
    EXPECT_NEAR (timeConstantMs / expectedMs, 1.0, 0.1) << timeConstantMs << " ms";
}

INSTANTIATE_TEST_SUITE_P (AttackAndRelease, EnvelopeStep, testing::ValuesIn (stepCases));
