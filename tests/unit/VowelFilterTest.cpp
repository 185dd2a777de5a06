#include "DSP/VowelChangerFormantFilter.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
using VowelFilter = VowelChangerFormantFilter<float>;

struct FormantCase
{
    float character;
    float f1, f2, f3; // Hz
};

const FormantCase formantCases[] {
    { 0.0f, 660.0f, 1700.0f, 2400.0f },  // no weight: the neutral vowel
    { 0.2f, 300.0f, 870.0f, 2250.0f },   // within the first fade: the close back vowel exactly
    { 0.5f, 285.0f, 1585.0f, 2625.0f },  // halfway between close back and close front
    { 1.0f, 660.0f, 1700.0f, 2400.0f },  // the open front vowel
};

class VowelFormants : public testing::TestWithParam<FormantCase>
{
};
} // namespace

TEST_P (VowelFormants, CharacterPlacesTheFormantsAndEachBandPassPeaksThere)
{
    const auto& row = GetParam();
    VowelFilter filter;
    filter.prepare (sampleRate);
    filter.setCharacter (row.character);

    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    filter.process (silence, blockSize);

    const float expected[] { row.f1, row.f2, row.f3 };
    for (int k = 0; k < VowelFilter::numFormants; ++k)
    {
        EXPECT_NEAR (filter.getFormant (k), expected[k], 0.05f) << "formant " << k + 1;

        // Sweep a copy of the installed band-pass in 0.5 % steps and find where it peaks.
        double bestGain = 0.0, bestHz = 0.0;
        for (double hz = expected[k] * 0.8; hz < expected[k] * 1.25; hz *= 1.005)
        {
            juce::dsp::IIR::Filter<float> probe (new juce::dsp::IIR::Coefficients<float> (*filter.getFilter (2 * k).coefficients));
            auto tone = measure::sine (hz, sampleRate, 9600, 0.5f);
            for (auto& x : tone)
                x = probe.processSample (x);
            const double gain = measure::toneAmplitude (tone.data() + 4800, 4800, hz, sampleRate) / 0.5;
            if (gain > bestGain)
            {
                bestGain = gain;
                bestHz = hz;
            }
        }
        RecordProperty ("peak" + std::to_string (k + 1), std::to_string (bestHz) + " Hz, gain " + std::to_string (bestGain));
        EXPECT_NEAR (bestHz / expected[k], 1.0, 0.006) << "formant " << k + 1;
        EXPECT_NEAR (bestGain, 1.0, 0.01) << "formant " << k + 1;
        EXPECT_EQ (filter.getFilter (2 * k).coefficients->coefficients, filter.getFilter (2 * k + 1).coefficients->coefficients);
    }
}

INSTANTIATE_TEST_SUITE_P (CharacterTable, VowelFormants, testing::ValuesIn (formantCases));

namespace
{
struct BoostCase
{
    float character;
    double boostDb, trimDb;
};

const BoostCase boostCases[] {
    { 0.33f, 30.0, -15.0 }, // close back vowel at full weight
    { 0.5f, 15.0, -7.5 },   // middle of the close back to close front fade
    { 1.0f, 30.0, -15.0 },  // open front vowel at full weight
    { 0.0f, 0.0, 0.0 },
};

class VowelBoost : public testing::TestWithParam<BoostCase>
{
};
} // namespace

TEST_P (VowelBoost, FormantSumIsBoostedAndTheTotalTrimmed)
{
    const auto& row = GetParam();
    VowelFilter filter;
    filter.prepare (sampleRate);
    filter.setCharacter (row.character);

    // The band-passes block DC, so a settled DC input comes out scaled by the trim alone.
    auto dc = harness::bufferOf (std::vector<float> (24000, 0.01f), 1);
    harness::processInBlocks (filter, dc, blockSize);
    const double trimDb = measure::toDb (dc.getSample (0, dc.getNumSamples() - 1) / 0.01);
    EXPECT_NEAR (trimDb, row.trimDb, 0.01);

    // At a low level the soft clip is 1.5 s; the formant part is the output over the trim minus the input.
    filter.prepare (sampleRate);
    filter.setCharacter (row.character);
    const auto input = measure::whiteNoise (9600, 1.0e-4f);
    auto output = harness::bufferOf (input, 1);
    harness::processInBlocks (filter, output, blockSize);

    std::array<juce::dsp::IIR::Filter<float>, 3> bands;
    for (size_t k = 0; k < bands.size(); ++k)
        bands[k].coefficients = new juce::dsp::IIR::Coefficients<float> (*filter.getFilter (2 * (int) k).coefficients);

    const float bandGains[] { 1.0f, juce::Decibels::decibelsToGain (-15.0f), juce::Decibels::decibelsToGain (-9.0f) };
    const float trim = juce::Decibels::decibelsToGain ((float) trimDb);
    std::vector<float> formantPart (input.size()), reference (input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        float sum = 0.0f;
        for (size_t k = 0; k < bands.size(); ++k)
            sum += bandGains[k] * bands[k].processSample (input[i]);
        reference[i] = 1.5f * sum;
        formantPart[i] = output.getSample (0, (int) i) / trim - input[i];
    }

    const double boostDb = measure::toDb (measure::rms (formantPart) / measure::rms (reference));
    RecordProperty ("boostAndTrimDb", std::to_string (boostDb) + " " + std::to_string (trimDb));
    EXPECT_NEAR (boostDb, row.boostDb, 0.05);
}

INSTANTIATE_TEST_SUITE_P (CharacterTable, VowelBoost, testing::ValuesIn (boostCases));

TEST (VowelFilter, LoudInputLimitsTheFormantPartBeforeTheBoost)
{
    VowelFilter filter;
    filter.prepare (sampleRate);
    filter.setCharacter (1.0f);

    const auto input = measure::sine (660.0, sampleRate, 9600, 20.0f);
    auto output = harness::bufferOf (input, 1);
    harness::processInBlocks (filter, output, blockSize);

    const float boost = juce::Decibels::decibelsToGain (30.0f);
    const float trim = juce::Decibels::decibelsToGain (-15.0f);
    float largestFormantPart = 0.0f;
    for (size_t i = 0; i < input.size(); ++i)
        largestFormantPart = juce::jmax (largestFormantPart, std::abs (output.getSample (0, (int) i) / trim - input[i]));

    EXPECT_LE (largestFormantPart, boost * 1.0001f);
    EXPECT_GE (largestFormantPart, boost * 0.999f); // the clip is reached, not merely approached
}

TEST (VowelFilter, LeftAndRightChannelsKeepSeparateFilterStates)
{
    VowelFilter stereo, mono;
    for (auto* filter : { &stereo, &mono })
    {
        filter->prepare (sampleRate);
        filter->setCharacter (0.8f);
    }

    const auto input = measure::sine (500.0, sampleRate, 4800, 0.3f);
    juce::AudioBuffer<float> both (2, (int) input.size());
    both.copyFrom (0, 0, input.data(), (int) input.size());
    both.clear (1, 0, both.getNumSamples());
    auto alone = harness::bufferOf (input, 1);

    harness::processInBlocks (stereo, both, blockSize);
    harness::processInBlocks (mono, alone, blockSize);

    EXPECT_EQ (both.getMagnitude (1, 0, both.getNumSamples()), 0.0f);
    for (int i = 0; i < alone.getNumSamples(); ++i)
        ASSERT_EQ (both.getSample (0, i), alone.getSample (0, i)) << "sample " << i;
}

TEST (VowelFilter, NeutralCharacterStillAddsTheFormantSum)
{
    VowelFilter filter;
    filter.prepare (sampleRate);
    filter.setCharacter (0.0f);

    const auto input = measure::sine (660.0, sampleRate, 9600, 0.1f);
    auto output = harness::bufferOf (input, 1);
    harness::processInBlocks (filter, output, blockSize);

    // At the first formant the band-pass passes the sine at unity, so 1.5 x of it is added in phase.
    const double gain = measure::toneAmplitude (output.getReadPointer (0, 4800), 4800, 660.0, sampleRate) / 0.1;
    EXPECT_GT (measure::toDb (gain), 6.0);
}
