#include "DSP/ColorSaturation.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Full-mix, 0 dB wet render of a sine; returns channel 0 from the second half (past the filters' settling).
std::vector<float> saturatedSine (int type, float drive, float tone, double hz, float amplitude, int length = 1 << 15)
{
    ColorSaturation color;
    color.prepare (sampleRate, blockSize);
    color.setParameters (1.0f, 0.0f, type, drive, tone);
    auto signal = harness::bufferOf (measure::sine (hz, sampleRate, 2 * length, amplitude), 2);
    harness::processInBlocks (color, signal, blockSize);
    return std::vector<float> (signal.getReadPointer (0, length), signal.getReadPointer (0, 2 * length));
}

double meanOf (const std::vector<float>& data)
{
    double sum = 0.0;
    for (auto x : data)
        sum += x;
    return sum / (double) data.size();
}

double harmonicDb (const std::vector<float>& data, double fundamentalHz, int harmonic)
{
    return measure::toDb (measure::toneAmplitude (data, fundamentalHz * harmonic, sampleRate)
                          / measure::toneAmplitude (data, fundamentalHz, sampleRate));
}
} // namespace

TEST (ColorSaturation, WetGainScalesOnlyTheProcessedPath)
{
    ColorSaturation color;
    color.prepare (sampleRate, blockSize);
    color.setParameters (0.25f, -100.0f, ColorSaturation::tube, 1.0f, 0.5f);

    const auto input = measure::whiteNoise (4096, 0.8f);
    auto output = harness::bufferOf (input, 2);
    harness::processInBlocks (color, output, blockSize);

    // What remains is the dry path: the input held back by the processed path's latency, at 1 - mix.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> latency (16);
    latency.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
    latency.setDelay (color.getLatencyInSamples());
    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        latency.pushSample (0, input[(size_t) i]);
        ASSERT_NEAR (output.getSample (0, i), latency.popSample (0) * 0.75f, 1.0e-6f) << "sample " << i;
    }
}

TEST (ColorSaturation, ToneOneIsNearlyTransparentAtLowLevel)
{
    // A first-order low-pass at 20 kHz on the 192 kHz grid: flat low down, -0.6 dB at 8 kHz.
    const struct
    {
        double hz, expectedDb;
    } rows[] { { 200.0, 0.0 }, { 1000.0, -0.01 }, { 8000.0, -0.61 } };

    for (const auto& row : rows)
    {
        const auto out = saturatedSine (ColorSaturation::tape, 0.0f, 1.0f, row.hz, 0.01f);
        EXPECT_NEAR (measure::toDb (measure::toneAmplitude (out, row.hz, sampleRate) / 0.01), row.expectedDb, 0.05) << row.hz << " Hz";
    }
}

TEST (ColorSaturation, ToneZeroDarkensTheProcessedPath)
{
    const auto out = saturatedSine (ColorSaturation::tape, 0.0f, 0.0f, 4000.0, 0.01f);
    // A first-order low-pass at 500 Hz is about 18 dB down at 4 kHz.
    EXPECT_NEAR (measure::toDb (measure::toneAmplitude (out, 4000.0, sampleRate) / 0.01), -18.1, 0.5);
}

TEST (ColorSaturation, TubeGivesDcOffsetAndStrongSecondHarmonic)
{
    const auto tube = saturatedSine (ColorSaturation::tube, 1.0f, 1.0f, 500.0, 1.0f);
    RecordProperty ("tubeDcAndSecondHarmonicDb", std::to_string (meanOf (tube)) + " " + std::to_string (harmonicDb (tube, 500.0, 2)));
    EXPECT_GT (meanOf (tube), 0.1);
    EXPECT_GT (harmonicDb (tube, 500.0, 2), -20.0);

    const auto tape = saturatedSine (ColorSaturation::tape, 1.0f, 1.0f, 500.0, 1.0f);
    EXPECT_NEAR (meanOf (tape), 0.0, 1.0e-3);
    EXPECT_LT (harmonicDb (tape, 500.0, 2), -70.0);
}

TEST (ColorSaturation, TransistorGivesOddHarmonics)
{
    const auto out = saturatedSine (ColorSaturation::transistor, 1.0f, 1.0f, 500.0, 1.0f);
    RecordProperty ("harmonicsDb2to5", std::to_string (harmonicDb (out, 500.0, 2)) + " " + std::to_string (harmonicDb (out, 500.0, 3)) + " "
                                           + std::to_string (harmonicDb (out, 500.0, 4)) + " " + std::to_string (harmonicDb (out, 500.0, 5)));
    EXPECT_GT (harmonicDb (out, 500.0, 3), -30.0);
    EXPECT_GT (harmonicDb (out, 500.0, 5), -50.0);
    EXPECT_LT (harmonicDb (out, 500.0, 2), -70.0);
    EXPECT_LT (harmonicDb (out, 500.0, 4), -70.0);
}

TEST (ColorSaturation, OversamplingKeepsAliasesOfA15kHzSineBelowMinus60dB)
{
    constexpr int order = 15;
    const auto out = saturatedSine (ColorSaturation::transistor, 1.0f, 1.0f, 15000.0, 0.5f, 1 << order);
    const auto power = measure::powerSpectrum (out.data(), (int) out.size(), order);
    const double binHz = sampleRate / (double) (1 << order);

    const auto fundamentalBin = (size_t) std::lround (15000.0 / binHz);
    double fundamental = 0.0, strongestOther = 0.0, strongestOtherHz = 0.0;
    for (size_t k = 1; k < power.size(); ++k)
    {
        if (k + 32 >= fundamentalBin && k <= fundamentalBin + 32) // the window's skirt
            fundamental = juce::jmax (fundamental, power[k]);
        else if ((double) k * binHz > 20.0 && power[k] > strongestOther)
        {
            strongestOther = power[k];
            strongestOtherHz = (double) k * binHz;
        }
    }

    // Every harmonic of 15 kHz lies above the host's Nyquist frequency, so all else in the band is aliasing.
    const double aliasDb = 10.0 * std::log10 (strongestOther / fundamental);
    RecordProperty ("strongestAlias", std::to_string (aliasDb) + " dB at " + std::to_string (strongestOtherHz) + " Hz");
    EXPECT_LT (aliasDb, -60.0) << "strongest alias at " << strongestOtherHz << " Hz";
}

TEST (ColorSaturation, OutOfRangeTypeBehavesAsTape)
{
    const auto tape = saturatedSine (ColorSaturation::tape, 0.7f, 0.5f, 300.0, 0.8f, 8192);
    for (const int type : { -1, 3, 42 })
        EXPECT_EQ (saturatedSine (type, 0.7f, 0.5f, 300.0, 0.8f, 8192), tape) << "type " << type;
}

TEST (ColorSaturation, BlocksLongerThanPreparedGiveTheSameResult)
{
    const auto input = measure::whiteNoise (6000, 0.7f);
    ColorSaturation small, large;
    for (auto* color : { &small, &large })
    {
        color->prepare (sampleRate, blockSize);
        color->setParameters (0.6f, 2.0f, ColorSaturation::transistor, 0.8f, 0.3f);
    }

    auto a = harness::bufferOf (input, 2), b = harness::bufferOf (input, 2);
    harness::processInBlocks (small, a, blockSize);
    large.process (b, b.getNumSamples());

    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (1, i), b.getSample (1, i));
}

TEST (ColorSaturation, PartialMixHasNoCombNotch)
{
    // Drive 0 at a low level: the wet path is the input through the oversampler and the tone filter.
    // Mixed with a dry path aligned to it, no frequency falls much below the quieter of the two paths;
    // a misaligned dry path cancels wherever the paths are half a period apart. Above 10 kHz the
    // half-band filters' phase leaves their low-frequency latency, so the check stops there.
    constexpr float amplitude = 0.01f;
    auto levelDb = [] (float mix, double hz)
    {
        ColorSaturation color;
        color.prepare (sampleRate, blockSize);
        color.setParameters (mix, 0.0f, ColorSaturation::tape, 0.0f, 1.0f);
        auto signal = harness::bufferOf (measure::sine (hz, sampleRate, 8192, amplitude), 1);
        harness::processInBlocks (color, signal, blockSize);
        return measure::toDb (measure::toneAmplitude (signal.getReadPointer (0, 4096), 4096, hz, sampleRate) / amplitude);
    };

    for (const float mix : { 0.5f, 0.25f })
    {
        double worstDb = 100.0, worstHz = 0.0;
        for (double hz = 250.0; hz <= 10000.0; hz += 250.0)
        {
            const double belowQuieterDb = levelDb (mix, hz) - juce::jmin (0.0, levelDb (1.0f, hz));
            if (belowQuieterDb < worstDb)
            {
                worstDb = belowQuieterDb;
                worstHz = hz;
            }
        }
        RecordProperty ("deepestDipDb" + std::to_string ((int) (mix * 100)), std::to_string (worstDb) + " at " + std::to_string (worstHz));
        std::printf ("[comb] colorMix %.2f: deepest %.2f dB below the quieter path, at %.0f Hz\n", mix, worstDb, worstHz);
        EXPECT_GT (worstDb, -1.0) << "mix " << mix << " at " << worstHz << " Hz";
    }
}
