/*
 * Checks VocalEQ against JUCE IIR peak filters. The tests cover the make-up gain alone at 0 dB
 * bell gain, the bell response at several gains and sample rates, clamping of very low bell
 * frequencies, a bell frequency change applied at the next block with filter history kept,
 * stability with the bell at or beyond Nyquist, and the bell gain ramp. Expected values are built
 * from VocalEQ's public constants (bellQ, makeUpGain, bellSection, smoothingSeconds), and the ramp
 * test inspects live coefficients through getFilter. Setup fields map positionally onto
 * setParameters: mix, gain, lopass, bell, highpass.
 */
#include "DSP/VocalEQ.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

struct Setup
{
    float mix = 1.0f, gainDb = 0.0f, lopass = 800.0f, bell = 1000.0f, highpass = 2500.0f;
};

// The optional rate lets the parameterised bell cases prepare at 44.1, 48 or 96 kHz.
void prepared (VocalEQ& eq, const Setup& s, double rate = sampleRate)
{
    eq.prepare (rate, blockSize);
    eq.setParameters (s.mix, s.gainDb, s.lopass, s.bell, s.highpass);
}
} // namespace

TEST (VocalEQ, ZeroGainBellLeavesOnlyTheMakeUpGain)
{
    // A 0 dB bell at full mix is an identity filter; mix 0 is in the stage table (MixedStage).
    const auto input = measure::whiteNoise (4096, 0.5f);
    VocalEQ eq;
    prepared (eq, { 1.0f, 0.0f, 800.0f, 1000.0f, 2500.0f });
    auto output = harness::bufferOf (input, 2);
    harness::processInBlocks (eq, output, blockSize);

    // Both channels must equal the input times the make-up within 2e-6.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), input[(size_t) i] * VocalEQ::makeUpGain, 2.0e-6f);
    // The make-up is a linear gain of about 2.818, which is 9 dB by the 20 log10 scale of toDb.
    EXPECT_NEAR (measure::toDb (VocalEQ::makeUpGain), 9.0, 1.0e-5);
}

namespace
{
struct BellCase
{
    float gainDb, frequencyHz;
    double rate;
};

const BellCase bellCases[] {
    { 6.0f, 1000.0f, 48000.0 },
    { -6.0f, 1000.0f, 48000.0 },
    { 6.0f, 250.0f, 44100.0 },
    { -6.0f, 4000.0f, 96000.0 },
};

class BellGain : public testing::TestWithParam<BellCase>
{
};
} // namespace

TEST_P (BellGain, MeasuredGainMatchesThePeakFilter)
{
    const auto& row = GetParam();
    VocalEQ eq;
    prepared (eq, { 1.0f, row.gainDb, 800.0f, row.frequencyHz, 2500.0f }, row.rate);

    // The reference uses the same Q and gain, so its magnitude plus the 9 dB make-up is the exact
    // expected response.
    const auto reference = juce::dsp::IIR::Coefficients<float>::makePeakFilter (row.rate, row.frequencyHz, VocalEQ::bellQ,
                                                                                 juce::Decibels::decibelsToGain (row.gainDb));

    // The response is probed at the centre and an octave on each side.
    for (const double ratio : { 1.0, 0.5, 2.0 })
    {
        const double hz = row.frequencyHz * ratio;
        const int length = (int) row.rate;
        auto output = harness::bufferOf (measure::sine (hz, row.rate, length, 0.1f), 2);
        // prepare is called again for every tone, so one EQ object serves all three test
        // frequencies.
        eq.prepare (row.rate, blockSize);
        harness::processInBlocks (eq, output, blockSize);

        for (int c = 0; c < 2; ++c)
        {
            // The tone amplitude over the second half of the one-second sine, divided by the 0.1
            // input amplitude, gives the gain; a +6 dB bell at its centre should read 15 dB.
            const double measuredDb = measure::toDb (measure::toneAmplitude (output.getReadPointer (c, length / 2), length / 2, hz, row.rate) / 0.1);
            const double expectedDb = 9.0 + measure::toDb (reference->getMagnitudeForFrequency (hz, row.rate));
            RecordProperty ("gainDbAt" + std::to_string ((int) hz) + "Hz", std::to_string (measuredDb));
            EXPECT_NEAR (measuredDb, expectedDb, 0.02) << hz << " Hz, channel " << c;
            if (ratio == 1.0)
            {
                // At its centre the peak filter's magnitude equals its gain, so the reading must
                // be 9 + gainDb.
                EXPECT_NEAR (measuredDb, 9.0 + row.gainDb, 0.02);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (GainsAndRates, BellGain, testing::ValuesIn (bellCases));

// Output at 0.5 Hz must be bit-identical to output at 2 Hz, which shows that lower settings are
// raised to 2 Hz.
TEST (VocalEQ, BellBelowTwoHertzIsTreatedAsTwoHertz)
{
    VocalEQ low, two;
    prepared (low, { 1.0f, 12.0f, 800.0f, 0.5f, 2500.0f });
    prepared (two, { 1.0f, 12.0f, 800.0f, 2.0f, 2500.0f });

    const auto input = measure::whiteNoise (8192, 0.5f);
    auto a = harness::bufferOf (input, 2), b = harness::bufferOf (input, 2);
    harness::processInBlocks (low, a, blockSize);
    harness::processInBlocks (two, b, blockSize);

    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
}

TEST (VocalEQ, FrequencyChangeActsAtTheNextBlockWithoutClearingState)
{
    // Mix and bell gain ramp instead (ToneSmoothingTest); a new bell frequency applies at once.
    VocalEQ eq;
    prepared (eq, { 1.0f, 9.0f, 800.0f, 700.0f, 2500.0f });

    // The same two blocks through one filter whose coefficients change between them.
    juce::dsp::IIR::Filter<float> reference (juce::dsp::IIR::Coefficients<float>::makePeakFilter (sampleRate, 700.0f, VocalEQ::bellQ, juce::Decibels::decibelsToGain (9.0f)));

    const auto input = measure::whiteNoise (2 * blockSize, 0.3f);
    auto first = harness::bufferOf (std::vector<float> (input.begin(), input.begin() + blockSize), 1);
    auto second = harness::bufferOf (std::vector<float> (input.begin() + blockSize, input.end()), 1);

    // Blocks are driven directly rather than through the harness, so the frequency can change
    // between exactly these two blocks.
    eq.process (first, blockSize);
    eq.setParameters (1.0f, 9.0f, 800.0f, 2100.0f, 2500.0f);
    eq.process (second, blockSize);

    for (int i = 0; i < blockSize; ++i)
    {
        const float x = input[(size_t) i] * VocalEQ::makeUpGain;
        ASSERT_NEAR (first.getSample (0, i), reference.processSample (x), 1.0e-5f) << "first block, sample " << i;
    }

    *reference.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, 2100.0f, VocalEQ::bellQ, juce::Decibels::decibelsToGain (9.0f));
    // The reference filter keeps its history across the coefficient swap, so a match here shows
    // the EQ applies 2100 Hz at once without resetting its state.
    for (int i = 0; i < blockSize; ++i)
    {
        const float x = input[(size_t) (blockSize + i)] * VocalEQ::makeUpGain;
        ASSERT_NEAR (second.getSample (0, i), reference.processSample (x), 1.0e-5f) << "second block, sample " << i;
    }
}

TEST (VocalEQ, BellAtOrAboveHalfTheSampleRateStaysStable)
{
    for (const double rate : { 32000.0, 22050.0 })
    {
        VocalEQ eq;
        // Every frequency is set to 20 kHz, which lies above half of both 32 kHz (16 kHz) and
        // 22.05 kHz (11.025 kHz).
        prepared (eq, { 1.0f, 12.0f, 20000.0f, 20000.0f, 20000.0f }, rate);

        auto output = harness::bufferOf (measure::whiteNoise ((int) rate * 2, 0.5f), 2);
        harness::processInBlocks (eq, output, blockSize);

        // getMagnitude is the largest absolute sample over the final 4096 samples; it must be
        // finite and under the bound.
        const float last = output.getMagnitude (0, output.getNumSamples() - 4096, 4096);
        EXPECT_TRUE (std::isfinite (last)) << rate;
        EXPECT_LT (last, 0.5f * VocalEQ::makeUpGain * 4.0f * 4.0f) << rate; // +12 dB at most on the peak
    }
}

TEST (VocalEQ, BellGainRampsToTheCoefficientsOfItsSetting)
{
    VocalEQ eq, settled;
    prepared (eq, { 1.0f, 0.0f, 800.0f, 1000.0f, 2500.0f });
    prepared (settled, { 1.0f, 12.0f, 800.0f, 1000.0f, 2500.0f });

    auto block = harness::bufferOf (measure::whiteNoise (blockSize, 0.3f), 2);
    eq.process (block, blockSize);
    settled.process (block, blockSize);
    // These are the bell coefficients after one block at 0 dB, kept to show that the next block
    // moves them.
    const auto start = eq.getFilter (VocalEQ::bellSection, 0).coefficients->coefficients;

    auto peakDb = [] (const VocalEQ& e)
    { return measure::toDb (e.getFilter (VocalEQ::bellSection, 0).coefficients->getMagnitudeForFrequency (1000.0, sampleRate)); };

    // One block into a 20 ms ramp from 0 to +12 dB the bell stands between the two.
    eq.setParameters (1.0f, 12.0f, 800.0f, 1000.0f, 2500.0f);
    eq.process (block, blockSize);
    EXPECT_GT (peakDb (eq), 0.5);
    EXPECT_LT (peakDb (eq), 6.0);
    EXPECT_NE (eq.getFilter (VocalEQ::bellSection, 0).coefficients->coefficients, start);

    // The block count covers the whole smoothing time plus one block; a 20 ms ramp at 48 kHz is
    // 960 samples, so 960 / 256 + 1 = 4 blocks.
    const int rampBlocks = (int) (VocalEQ::smoothingSeconds * sampleRate) / blockSize + 1;
    for (int i = 0; i < rampBlocks; ++i)
        eq.process (block, blockSize);
    // Once the ramp ends, each channel's coefficients must equal exactly those of an EQ prepared
    // at +12 dB.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (eq.getFilter (VocalEQ::bellSection, channel).coefficients->coefficients,
                   settled.getFilter (VocalEQ::bellSection, channel).coefficients->coefficients);
}
