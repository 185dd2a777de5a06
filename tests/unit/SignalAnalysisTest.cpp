/*
 * Each measuring helper is checked against signals whose answer can be worked out beforehand. The
 * signals include pure and harmonic tones, delayed copies of noise, exponential decays, ramps and
 * steps, and scaled or mixed noise. Local builders make these signals at the shared 48 kHz rate,
 * and butterworth gives the analytic response that filtered output is compared with. Every test
 * loops over a table of cases and streams the case's name or values into its failure message.
 */
#include "SignalAnalysis.h"

#include <cmath>
#include <gtest/gtest.h>

// The measuring helpers on synthetic signals whose answer is known in advance.
namespace
{
// harmonics, decay and butterworth read this rate implicitly, and every sine call passes it
// explicitly.
constexpr double rate = 48000.0;
const double pi = juce::MathConstants<double>::pi;

// Sum of the harmonics of f0 from firstHarmonic up to the Nyquist limit, each at amplitude 1 / k (a
// band-limited sawtooth when firstHarmonic is 1), optionally only the odd ones (a square wave).
std::vector<float> harmonics (double f0, int numSamples, int firstHarmonic = 1, bool oddOnly = false)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    // The loop stops at the first harmonic at or above Nyquist. For 220 Hz it runs to k = 109,
    // since 109 × 220 = 23980 < 24000. The code gives each partial amplitude 0.5 / k.
    for (int k = firstHarmonic; k * f0 < rate / 2; ++k)
    {
        if (oddOnly && k % 2 == 0)
            continue;
        const auto partial = measure::sine (k * f0, rate, numSamples, 0.5f / (float) k);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += partial[i];
    }
    return out;
}

std::vector<float> delayed (const std::vector<float>& signal, int lag)
{
    std::vector<float> out (signal.size(), 0.0f);
    // The first lag samples stay zero and the last lag input samples are dropped, so the length
    // never changes. lag must not be negative.
    for (size_t i = (size_t) lag; i < signal.size(); ++i)
        out[i] = signal[i - (size_t) lag];
    return out;
}

// An impulse response whose envelope falls by 60 dB in t60 seconds, after preDelay silent samples.
std::vector<float> decay (double t60, int preDelay, bool noise)
{
    // For t60 = 0.3 s this makes 21600 samples after the pre-delay.
    const int length = preDelay + (int) (1.5 * t60 * rate); // 90 dB of decay: the fit never sees the end
    const auto carrier = measure::whiteNoise (length, 1.0f, 7);
    std::vector<float> out ((size_t) length, 0.0f);
    for (int i = preDelay; i < length; ++i)
        out[(size_t) i] = (float) std::pow (10.0, -3.0 * (i - preDelay) / (t60 * rate)) * (noise ? carrier[(size_t) i] : 1.0f);
    return out;
}

// Amplitude response of a second-order Butterworth section made by the bilinear transform with
// its cutoff prewarped, as JUCE's makeLowPass and makeHighPass build it.
double butterworth (double f, double cutoff, bool highPass)
{
    const double r = std::tan (pi * f / rate) / std::tan (pi * cutoff / rate);
    const double r4 = std::pow (r, 4.0);
    // The high-pass takes r⁴ / (1 + r⁴) and the low-pass 1 / (1 + r⁴), both under the root.
    return std::sqrt (highPass ? r4 / (1.0 + r4) : 1.0 / (1.0 + r4));
}
} // namespace

TEST (SignalAnalysis, EstimatePitchFindsTheFundamental)
{
    struct Case
    {
        const char* name;
        std::vector<float> signal;
        double expectedHz;
    };
    const int n = 4800;
    // The last case has no energy at 200 Hz, so the estimate must come from the spacing of the
    // harmonics. The 0.1% tolerance is 0.11 Hz at 110 Hz.
    const Case cases[] {
        { "sine 110 Hz", measure::sine (110.0, rate, n), 110.0 },
        { "sine 440 Hz", measure::sine (440.0, rate, n), 440.0 },
        { "sine 1500 Hz", measure::sine (1500.0, rate, n), 1500.0 },
        { "sawtooth 220 Hz", harmonics (220.0, n), 220.0 },
        { "square 330 Hz", harmonics (330.0, n, 1, true), 330.0 },
        { "200 Hz without its fundamental", harmonics (200.0, n, 2), 200.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (measure::estimatePitchHz (c.signal, rate), c.expectedHz, 0.001 * c.expectedHz) << c.name;

    // Silence must give exactly 0.0.
    EXPECT_EQ (measure::estimatePitchHz (std::vector<float> ((size_t) n, 0.0f), rate), 0.0) << "silence has no pitch";
}

TEST (SignalAnalysis, ToneAmplitudeReadsOneComponent)
{
    struct Case
    {
        double frequencyHz, amplitude;
        double otherHz, otherAmplitude; // a second tone in the same signal
        double readAtHz, expected;
    };
    // Rows 2 and 3 read the quiet and the loud tone of one signal in turn. The last row reads 700
    // Hz, where nothing lies, so it expects 0 within the 1e-4 floor.
    const Case cases[] {
        { 440.0, 0.5, 0.0, 0.0, 440.0, 0.5 },
        { 1000.0, 0.1, 3000.0, 1.0, 1000.0, 0.1 },
        { 1000.0, 0.1, 3000.0, 1.0, 3000.0, 1.0 },
        { 5000.0, 1.0, 0.0, 0.0, 5000.0, 1.0 },
        { 2000.0, 1.0, 0.0, 0.0, 700.0, 0.0 },
    };
    const int n = 9600;
    for (const auto& c : cases)
    {
        auto signal = measure::sine (c.frequencyHz, rate, n, (float) c.amplitude, 0.3);
        const auto other = measure::sine (c.otherHz, rate, n, (float) c.otherAmplitude, 1.1);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] += other[i];
        // The tolerance is 0.2% plus 1e-4: for an expected 0.1 that is 0.0003.
        EXPECT_NEAR (measure::toneAmplitude (signal, c.readAtHz, rate), c.expected, 0.002 * c.expected + 1.0e-4)
            << c.frequencyHz << " Hz read at " << c.readAtHz << " Hz";
    }
}

TEST (SignalAnalysis, BandEnergyHoldsWhatFallsInTheBand)
{
    // A sine of amplitude a puts 3 a^2 N^2 / 32 into the one-sided Hann-windowed power spectrum; white
    // noise spreads its power evenly, so a band holds its share of the half-rate bandwidth.
    constexpr int order = 14;
    const double size = 1 << order;
    // N = 16384, so 3N²/32 = 25165824. At amplitude 0.5 a sine gives a quarter of that, 6291456.
    const double sineEnergy = 3.0 * size * size / 32.0; // for amplitude 1
    constexpr float noiseAmplitude = 0.5f;
    // The formula reduces to N²a²/16 = 4194304, which takes the noise variance as a²/3 and the
    // Hann power factor as 3/8. The 1 to 3 kHz band expects 2000/24000 of that, about 349525.
    const double noiseEnergy = 0.5 * size * size * (noiseAmplitude * noiseAmplitude / 3.0) * 3.0 / 8.0; // whole half-band

    struct Case
    {
        const char* name;
        std::vector<float> signal;
        double loHz, hiHz, expected, relativeTolerance;
    };
    const int n = (int) size;
    const Case cases[] {
        { "1 kHz sine, amplitude 0.5, in band", measure::sine (1000.0, rate, n, 0.5f), 900.0, 1100.0, 0.25 * sineEnergy, 0.01 },
        { "1 kHz sine, amplitude 0.1, in band", measure::sine (1000.0, rate, n, 0.1f), 500.0, 2000.0, 0.01 * sineEnergy, 0.01 },
        { "1 kHz sine out of band", measure::sine (1000.0, rate, n, 0.5f), 2000.0, 4000.0, 0.0, 0.0 },
        { "noise, 1 to 3 kHz", measure::whiteNoise (n, noiseAmplitude, 3), 1000.0, 3000.0, noiseEnergy * 2000.0 / 24000.0, 0.05 },
        { "noise, 6 to 14 kHz", measure::whiteNoise (n, noiseAmplitude, 4), 6000.0, 14000.0, noiseEnergy * 8000.0 / 24000.0, 0.05 },
    };
    // The floor of 1e-6 × sineEnergy, about 25, is the only allowance in the out-of-band row. It
    // also bounds the window's leakage from 1 kHz.
    for (const auto& c : cases)
        EXPECT_NEAR (measure::bandEnergy (c.signal.data(), n, rate, c.loHz, c.hiHz, order), c.expected,
                     c.relativeTolerance * c.expected + 1.0e-6 * sineEnergy)
            << c.name;
}

TEST (SignalAnalysis, FindDelayRecoversTheLag)
{
    struct Case
    {
        int lag;
        float copyGain;
        float addedNoise; // amplitude of independent noise on the delayed copy
    };
    const Case cases[] {
        { 0, 1.0f, 0.0f },
        { 1, 1.0f, 0.0f },
        { 37, 1.0f, 0.0f },
        { 480, 0.25f, 0.0f },
        { 1000, 0.5f, 0.5f },
    };
    const int n = 8192;
    const auto reference = measure::whiteNoise (n, 0.5f, 11);
    // The reference and the added noise use different seeds, 11 and 12, so the noise is unrelated
    // to the copy. The 2000-sample search covers the largest lag, 1000.
    for (const auto& c : cases)
    {
        auto copy = delayed (reference, c.lag);
        const auto noise = measure::whiteNoise (n, c.addedNoise, 12);
        for (size_t i = 0; i < copy.size(); ++i)
            copy[i] = c.copyGain * copy[i] + noise[i];
        EXPECT_EQ (measure::findDelay (reference.data(), copy.data(), n, 2000), c.lag) << "gain " << c.copyGain;
    }
}

TEST (SignalAnalysis, T30ExtrapolatesTheDecayTime)
{
    struct Case
    {
        double t60;
        int preDelay;
        bool noise;
        double relativeTolerance;
    };
    const Case cases[] {
        { 0.3, 0, false, 0.01 },
        { 1.0, 0, false, 0.01 },
        { 2.5, 0, false, 0.01 },
        { 0.3, 0, true, 0.05 },
        { 1.0, 0, true, 0.05 },
        { 2.5, 2400, true, 0.05 },
    };
    // The 2400-sample pre-delay must not lengthen the estimate. Pure decays must land within 1%
    // and noisy ones within 5%.
    for (const auto& c : cases)
    {
        const auto ir = decay (c.t60, c.preDelay, c.noise);
        EXPECT_NEAR (measure::t30Seconds (ir.data(), (int) ir.size(), rate), c.t60, c.relativeTolerance * c.t60)
            << c.t60 << " s, " << (c.noise ? "noise" : "pure exponential") << ", pre-delay " << c.preDelay;
    }
}

TEST (SignalAnalysis, OnsetIndexFindsTheFirstLoudSample)
{
    struct Burst
    {
        int start, rampSamples;
        float level;
    };
    struct Case
    {
        const char* name;
        std::vector<Burst> bursts;
        float fraction;
        int expected;
    };
    const Case cases[] {
        { "half-way up a 100-sample ramp", { { 1000, 100, 1.0f } }, 0.5f, 1050 },
        { "a tenth of the way up", { { 1000, 100, 1.0f } }, 0.1f, 1010 },
        { "a step", { { 2000, 0, 0.3f } }, 0.5f, 2000 },
        { "a quiet burst before the loud one", { { 500, 0, 0.2f }, { 3000, 0, 1.0f } }, 0.5f, 3000 },
        { "silence", {}, 0.5f, -1 },
    };
    const int n = 4000;
    for (const auto& c : cases)
    {
        std::vector<float> signal ((size_t) n, 0.0f);
        for (const auto& burst : c.bursts)
            for (int i = burst.start; i < n; ++i)
            {
                // The ramp climbs from 0 to 1 over rampSamples. With 100 samples starting at 1000,
                // it reaches 0.1 at 1010 and 0.5 at 1050.
                const float ramp = burst.rampSamples > 0 ? juce::jmin (1.0f, (float) (i - burst.start) / (float) burst.rampSamples) : 1.0f;
                signal[(size_t) i] = ((i % 2) == 0 ? 1.0f : -1.0f) * burst.level * ramp; // a Nyquist tone, so |x| is the envelope
            }
        EXPECT_EQ (measure::onsetIndex (signal.data(), n, c.fraction), c.expected) << c.name;
    }
}

TEST (SignalAnalysis, PeriodicityMeasuresSelfSimilarityAtALag)
{
    struct Case
    {
        const char* name;
        std::vector<float> signal;
        double lag, expected, tolerance;
    };
    const int n = 9600;
    // At 48 kHz, 480 Hz has a period of exactly 100 samples: half a period gives −1 and a quarter
    // gives 0. 440 Hz needs the fractional lag 109.09, and 150 Hz has a period of 320.
    const Case cases[] {
        { "sine, one period", measure::sine (480.0, rate, n), 100.0, 1.0, 1.0e-6 },
        { "sine, half a period", measure::sine (480.0, rate, n), 50.0, -1.0, 1.0e-6 },
        { "sine, a quarter period", measure::sine (480.0, rate, n), 25.0, 0.0, 0.01 },
        { "sine, a fractional period", measure::sine (440.0, rate, n), rate / 440.0, 1.0, 1.0e-3 },
        { "sawtooth, one period", harmonics (150.0, n), 320.0, 1.0, 1.0e-6 },
        { "noise", measure::whiteNoise (n, 0.5f), 37.0, 0.0, 0.05 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (measure::periodicity (c.signal.data(), n, c.lag), c.expected, c.tolerance) << c.name;
}

TEST (SignalAnalysis, CorrelationOfRelatedSignals)
{
    const int n = 48000;
    const auto a = measure::whiteNoise (n, 0.5f, 21);
    const auto b = measure::whiteNoise (n, 0.5f, 22);

    auto transformed = [&] (float gain, float offset, float otherGain)
    {
        std::vector<float> out ((size_t) n);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = gain * a[i] + offset + otherGain * b[i];
        return out;
    };

    struct Case
    {
        const char* name;
        std::vector<float> other;
        double expected, tolerance;
    };
    // Correlation ignores gain and offset, so 3a + 2 still gives 1. Adding independent noise of
    // equal power gives var(a) / √(var(a) · 2 var(a)) = 1/√2 ≈ 0.707.
    const Case cases[] {
        { "itself", a, 1.0, 1.0e-9 },
        { "inverted", transformed (-1.0f, 0.0f, 0.0f), -1.0, 1.0e-9 },
        { "scaled and offset", transformed (3.0f, 2.0f, 0.0f), 1.0, 1.0e-6 },
        { "independent noise", b, 0.0, 0.02 },
        { "plus equal-power independent noise", transformed (1.0f, 0.0f, 1.0f), 1.0 / std::sqrt (2.0), 0.02 },
        { "sine against cosine", measure::sine (100.0, rate, n, 1.0f, pi / 2), 0.0, 1.0e-6 },
    };
    const auto sine = measure::sine (100.0, rate, n);
    for (const auto& c : cases)
    {
        // A name that begins with "sine" selects the 100 Hz sine as the reference. A phase shift
        // of π/2 over 48000 samples, exactly 100 periods, makes the two orthogonal.
        const auto& reference = std::string (c.name).rfind ("sine", 0) == 0 ? sine : a;
        EXPECT_NEAR (measure::correlation (reference.data(), c.other.data(), n), c.expected, c.tolerance) << c.name;
    }
}

TEST (SignalAnalysis, OctaveBandFollowsTheButterworthResponse)
{
    // Two high-pass sections at fc / sqrt 2 and two low-pass sections at fc * sqrt 2.
    struct Case
    {
        double centreHz, toneHz;
    };
    const Case cases[] {
        { 1000.0, 1000.0 },
        { 1000.0, 707.1 },
        { 1000.0, 1414.2 },
        { 1000.0, 250.0 },
        { 1000.0, 4000.0 },
        { 125.0, 125.0 },
        { 8000.0, 8000.0 },
        { 8000.0, 16000.0 },
    };
    const int n = 48000;
    for (const auto& c : cases)
    {
        const double lo = c.centreHz / std::sqrt (2.0), hi = c.centreHz * std::sqrt (2.0);
        // Each band applies two high-pass and two low-pass sections, so the product of one pair is
        // squared. For a 1000 Hz tone each factor is about 0.894, the pair gives 0.8, and the
        // square is about 0.64.
        const double section = butterworth (c.toneHz, lo, true) * butterworth (c.toneHz, hi, false);
        const double expected = section * section;

        const auto tone = measure::sine (c.toneHz, rate, n);
        const auto band = measure::octaveBand (tone.data(), n, rate, c.centreHz);
        // Skipping the first 24000 samples keeps the filters' start-up out of the 0.5% comparison.
        const int settled = n / 2;
        EXPECT_NEAR (measure::toneAmplitude (band.data() + settled, n - settled, c.toneHz, rate), expected, 0.005 * expected)
            << c.toneHz << " Hz through the " << c.centreHz << " Hz band";
    }
}
