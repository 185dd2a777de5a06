/*
 * Tests run SibilanceDetector over talkbox output held in a buffer, in 256-sample blocks, with a
 * separate voice signal fed in alongside, and then read the result with the measure helpers. With
 * amount 0 the output must be the input delayed by exactly the look-ahead. With amount 1, hiss in
 * the voice must swap the talkbox output for 0.7 of the voice high-passed at 3 kHz, while a voiced
 * vowel must leave the talkbox output untouched. Further cases cover quiet hiss, low host rates, a
 * tone near Nyquist and huge voice samples. Every test calls prepare before it processes anything.
 */
#include "DSP/SibilanceDetector.h"
#include "SignalAnalysis.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
// Runs the restore over io in blocks of 256, the voice alongside.
void run (SibilanceDetector& detector, juce::AudioBuffer<float>& io, const std::vector<float>& voice)
{
    // The last block may be short: 9600 samples is 37 full blocks and one of 128. The voice
    // pointer moves by the same start, so voice and output stay in step.
    for (int start = 0; start < io.getNumSamples(); start += 256)
    {
        const int n = juce::jmin (256, io.getNumSamples() - start);
        // The view points into io's own channel memory at offset start, so process writes its
        // result in place into io.
        juce::AudioBuffer<float> view (io.getArrayOfWritePointers(), io.getNumChannels(), start, n);
        detector.process (view, voice.data() + start, n);
    }
}

// The buffer is sized from left, so right must be at least as long as left.
juce::AudioBuffer<float> stereoOf (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> io (2, (int) left.size());
    io.copyFrom (0, 0, left.data(), (int) left.size());
    io.copyFrom (1, 0, right.data(), (int) right.size());
    return io;
}

// The look-ahead expected at each rate is 4 ms rounded: 176.4 becomes 176 at 44.1 kHz, 192 at 48
// kHz and 384 at 96 kHz.
struct DelayCase
{
    double sampleRate;
    int lookAhead;
    int channels;
};

class SibilanceDelay : public ::testing::TestWithParam<DelayCase>
{
};
} // namespace

// The comparison is exact: loud hiss drives the detector, yet with amount 0 no sample may differ
// from the input taken lookAhead samples earlier.
TEST_P (SibilanceDelay, MicPosZeroAddsNothingButDelaysByTheLookAhead)
{
    const auto param = GetParam();
    SibilanceDetector detector;
    detector.prepare (param.sampleRate);
    detector.setAmount (0.0f);
    EXPECT_EQ (detector.getLookAheadSamples(), param.lookAhead);

    const int length = 4096;
    const auto hiss = measure::whiteNoise (length, 0.5f, 7); // drives the detector hard
    // The channels carry different signals, noise on channel 0 and a 440 Hz sine on channel 1, so
    // swapped or mixed channels would fail. A mono case uses only the noise.
    std::vector<std::vector<float>> inputs{measure::whiteNoise (length, 0.3f, 3), measure::sine (440.0, param.sampleRate, length, 0.4f)};

    juce::AudioBuffer<float> io (param.channels, length);
    for (int c = 0; c < param.channels; ++c)
        io.copyFrom (c, 0, inputs[(size_t) c].data(), length);
    run (detector, io, hiss);

    for (int c = 0; c < param.channels; ++c)
    {
        // The first lookAhead output samples must be exactly zero, because nothing has come out of
        // the delay yet.
        EXPECT_EQ (measure::peak (io.getReadPointer (c), param.lookAhead), 0.0f);
        for (int i = param.lookAhead; i < length; ++i)
            ASSERT_EQ (io.getSample (c, i), inputs[(size_t) c][(size_t) (i - param.lookAhead)]) << "channel " << c << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, SibilanceDelay,
                          ::testing::Values (DelayCase{44100.0, 176, 2}, DelayCase{48000.0, 192, 2},
                                             DelayCase{48000.0, 192, 1}, DelayCase{96000.0, 384, 2}));

namespace
{
// Amplitude response of a second-order Butterworth high-pass made by the bilinear transform with its
// cutoff prewarped.
double butterworthHighPass (double hz, double cutoffHz, double rate)
{
    // r is the prewarped frequency ratio, and |H| = r² / √(1 + r⁴). At f = fc, r = 1, which gives
    // 1/√2.
    const double r = std::tan (juce::MathConstants<double>::pi * hz / rate) / std::tan (juce::MathConstants<double>::pi * cutoffHz / rate);
    return r * r / std::sqrt (1.0 + std::pow (r, 4.0));
}
} // namespace

TEST (SibilanceDetector, HissIsRestoredAtSeventyPercentThroughAThreeKilohertzHighPassAfterTheLookAhead)
{
    // With only hiss in the voice the restore opens fully and the talkbox output gives way to 0.7 of
    // the voice high-passed at 3 kHz, 4 ms later: tones at 6 and 3.5 kHz read the high-pass, a noise
    // burst the delay. A lower tone in the talkbox output must be gone.
    constexpr double rate = 48000.0;
    constexpr int length = 9600;
    // 0.004 × 48000 = 192 samples.
    const int lookAhead = (int) std::lround (0.004 * rate);
    // 480 + 192 = 672 samples are skipped so the restore has opened before any amplitude is read.
    const int settled = (int) (0.010 * rate) + lookAhead;
    const auto talkbox = measure::sine (300.0, rate, length, 0.5f);

    for (int channels : { 2, 1 })
    {
        for (const double hz : { 6000.0, 3500.0 })
        {
            SibilanceDetector detector;
            detector.prepare (rate);
            detector.setAmount (1.0f);
            juce::AudioBuffer<float> io (channels, length);
            for (int c = 0; c < channels; ++c)
                io.copyFrom (c, 0, talkbox.data(), length);
            run (detector, io, measure::sine (hz, rate, length, 0.5f));

            // At 6 kHz, r = tan(22.5°) / tan(11.25°) ≈ 2.082, so |H| ≈ 0.974 and the expected
            // amplitude is 0.5 × 0.7 × 0.974 ≈ 0.341. At 3.5 kHz it is ≈ 0.283.
            const double expected = 0.5 * 0.7 * butterworthHighPass (hz, 3000.0, rate);
            for (int c = 0; c < channels; ++c)
            {
                EXPECT_NEAR (measure::toneAmplitude (io.getReadPointer (c) + settled, length - settled, hz, rate), expected, 0.01 * expected)
                    << hz << " Hz, " << channels << " channels";
                // The 300 Hz talkbox tone must fall below 1e-3, so none of it may linger under the
                // restored voice.
                EXPECT_LT (measure::toneAmplitude (io.getReadPointer (c) + settled, length - settled, 300.0, rate), 1.0e-3)
                    << hz << " Hz, " << channels << " channels";
            }
        }

        // io starts cleared, so the output holds only the restored hiss. Its best match against
        // the hiss, searched over lags up to 1000, must lie at exactly 192 samples.
        SibilanceDetector detector;
        detector.prepare (rate);
        detector.setAmount (1.0f);
        const auto hiss = measure::whiteNoise (length, 0.5f, 13);
        juce::AudioBuffer<float> io (channels, length);
        io.clear();
        run (detector, io, hiss);
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ (measure::findDelay (hiss.data(), io.getReadPointer (c), length, 1000), lookAhead) << channels << " channels";
    }
}

TEST (SibilanceDetector, VoicedVowelLeavesTheDelayedTalkboxOutput)
{
    constexpr double rate = 44100.0;
    constexpr int length = 22050;
    // Harmonics of 150 Hz with falling level: energy mostly below 1 kHz.
    std::vector<float> voice ((size_t) length, 0.0f);
    // Partial h has amplitude 0.4 / h²: 0.4 at 150 Hz, 0.1 at 300 Hz, and only 0.001 for the 20th
    // partial at 3 kHz.
    for (int h = 1; h <= 20; ++h)
    {
        const auto partial = measure::sine (150.0 * h, rate, length, 0.4f / (float) (h * h));
        for (int i = 0; i < length; ++i)
            voice[(size_t) i] += partial[(size_t) i];
    }
    // A 30 ms fade-in, as a sung vowel has: an abrupt start would be a click, and clicks are hiss.
    const int fade = (int) (0.03 * rate);
    for (int i = 0; i < fade; ++i)
        voice[(size_t) i] *= 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) i / (float) fade);

    // The two channels get different tones so that each one is checked against its own delayed
    // input.
    const auto left = measure::sine (220.0, rate, length, 0.5f);
    const auto right = measure::sine (330.0, rate, length, 0.5f);

    SibilanceDetector detector;
    detector.prepare (rate);
    detector.setAmount (1.0f);
    auto io = stereoOf (left, right);
    run (detector, io, voice);

    // A gain under 1e-4 means the restore never opened for the vowel.
    EXPECT_LT (detector.getGain(), 1.0e-4f);
    const int lookAhead = detector.getLookAheadSamples();
    float worst = 0.0f;
    // Every sample after the look-ahead is compared with the input delayed by lookAhead. A worst
    // error under 1e-4 leaves only the delay.
    for (int i = lookAhead; i < length; ++i)
    {
        worst = std::max (worst, std::abs (io.getSample (0, i) - left[(size_t) (i - lookAhead)]));
        worst = std::max (worst, std::abs (io.getSample (1, i) - right[(size_t) (i - lookAhead)]));
    }
    EXPECT_LT (worst, 1.0e-4f);
}

TEST (SibilanceDetector, QuietHissBelowTheFloorRestoresNothing)
{
    constexpr double rate = 48000.0;
    // A peak of 0.0005 is about −66 dBFS. Amount is never set here, so the detector runs at its
    // prepared default.
    const auto hiss = measure::whiteNoise (9600, 0.0005f, 11);
    SibilanceDetector detector;
    detector.prepare (rate);
    juce::AudioBuffer<float> io (2, 9600);
    io.clear();
    run (detector, io, hiss);
    // Both the gain and the output must be exactly zero, not merely small: below the floor the
    // restore must not open at all.
    EXPECT_EQ (detector.getGain(), 0.0f);
    EXPECT_EQ (measure::peak (io.getReadPointer (0), 9600), 0.0f);
}

namespace
{
int countNonFinite (const float* data, int numSamples)
{
    int count = 0;
    for (int i = 0; i < numSamples; ++i)
        count += std::isfinite (data[i]) ? 0 : 1;
    return count;
}
} // namespace

class SibilanceLowRate : public ::testing::TestWithParam<double>
{
};

TEST_P (SibilanceLowRate, LongHissStaysBoundedAtLowHostRates)
{
    // Twenty seconds of loud hiss are run at rates down to 6000 Hz, where Nyquist is 3 kHz.
    const double rate = GetParam();
    const int length = (int) (20.0 * rate);
    const auto hiss = measure::whiteNoise (length, 0.5f, 5);
    const auto talkbox = measure::sine (300.0, rate, length, 0.5f);

    SibilanceDetector detector;
    detector.prepare (rate);
    detector.setAmount (1.0f);
    auto io = stereoOf (talkbox, talkbox);
    run (detector, io, hiss);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (countNonFinite (io.getReadPointer (c), length), 0) << "channel " << c;
        // The delayed talkbox output plus at most 0.7 of the high-passed hiss.
        EXPECT_LT (measure::peak (io.getReadPointer (c), length), 1.5f) << "channel " << c;
    }
    // The gain must end inside 0 to 1, the range the other tests read it in.
    EXPECT_GE (detector.getGain(), 0.0f);
    EXPECT_LE (detector.getGain(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Rates, SibilanceLowRate, ::testing::Values (6000.0, 7000.0, 8000.0, 11025.0));

TEST (SibilanceDetector, ToneJustBelowNyquistOpensTheRestoreAtEightKilohertz)
{
    // At 8 kHz the 4 kHz detector band sits on Nyquist; it must still hear what lies just below it.
    constexpr double rate = 8000.0;
    // 3950 Hz lies 50 Hz below the 4 kHz Nyquist. 4000 samples is half a second.
    const auto voice = measure::sine (3950.0, rate, 4000, 0.5f);
    SibilanceDetector detector;
    detector.prepare (rate);
    detector.setAmount (1.0f);
    juce::AudioBuffer<float> io (2, 4000);
    io.clear();
    run (detector, io, voice);
    EXPECT_GT (detector.getGain(), 0.9f);
}

TEST (SibilanceDetector, HugeVoiceSamplesLeaveNoLastingTrace)
{
    constexpr double rate = 48000.0;
    constexpr int length = 3 * 48000;
    const auto talkbox = measure::sine (300.0, rate, length, 0.5f);
    const auto clean = measure::whiteNoise (length, 0.3f, 3);
    auto spoilt = clean;
    for (int k = 0; k < 5; ++k)
        spoilt[(size_t) (24000 + k)] = k % 2 == 0 ? 3.0e38f : -3.0e38f; // finite, near the float limit

    // Each render builds a fresh detector, so the two runs differ only in their voice input.
    auto render = [&] (const std::vector<float>& voice)
    {
        SibilanceDetector detector;
        detector.prepare (rate);
        detector.setAmount (1.0f);
        auto io = stereoOf (talkbox, talkbox);
        run (detector, io, voice);
        return io;
    };
    const auto reference = render (clean);
    const auto out = render (spoilt);

    EXPECT_EQ (countNonFinite (out.getReadPointer (0), length), 0);
    // Two seconds on, the envelopes have long forgotten the burst.
    float worst = 0.0f;
    // The comparison runs from sample 96000 to the end at 144000. The burst must leave less than
    // 1e-5 of difference there.
    for (int i = 2 * 48000; i < length; ++i)
        worst = std::max (worst, std::abs (out.getSample (0, i) - reference.getSample (0, i)));
    EXPECT_LT (worst, 1.0e-5f);
}
