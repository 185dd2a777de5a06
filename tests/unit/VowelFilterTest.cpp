#include "DSP/VowelChangerFormantFilter.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
using VowelFilter = VowelChangerFormantFilter<float>;

// Low enough that the soft clip is its slope of 1.5.
constexpr float probeLevel = 1.0e-3f;

struct VowelCase
{
    float character;
    float formantsHz[3]; // where the vowel table and the crossfades put them
    double weight;       // the strongest vowel's share, 0 to 1: boost 30 dB and trim -15 dB at 1
};

void PrintTo (const VowelCase& c, std::ostream* os)
{
    *os << "character " << c.character;
}

const VowelCase vowelCases[] {
    { 0.0f, { 660.0f, 1700.0f, 2400.0f }, 0.0 },          // no weight: the neutral vowel at unity
    { 0.2f, { 300.0f, 870.0f, 2250.0f }, 0.2 / 0.33 },    // within the first fade: the close back vowel exactly
    { 0.5f, { 285.0f, 1585.0f, 2625.0f }, 0.5 },          // halfway between close back and close front
    { 1.0f, { 660.0f, 1700.0f, 2400.0f }, 1.0 },          // the open front vowel at full strength
};

// The filter's output for input, after its gains have settled.
juce::AudioBuffer<float> filtered (float character, const std::vector<float>& input)
{
    VowelFilter filter;
    filter.prepare (sampleRate);
    filter.setCharacter (character);
    auto buffer = harness::bufferOf (input, 1);
    harness::processInBlocks (filter, buffer, blockSize);
    return buffer;
}

// The band-passes block DC, so a settled DC input comes out scaled by the trim alone.
double trimOf (float character)
{
    const auto out = filtered (character, std::vector<float> (24000, probeLevel));
    return out.getSample (0, out.getNumSamples() - 1) / probeLevel;
}

// Gain of the formant part (output over the trim, less the input) for a quiet tone at hz.
double formantPartGain (float character, double trim, double hz)
{
    const auto input = measure::sine (hz, sampleRate, 9600, probeLevel);
    const auto out = filtered (character, input);
    std::vector<float> part (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        part[i] = (float) (out.getSample (0, (int) i) / trim - input[i]);
    return measure::toneAmplitude (part.data() + 4800, 4800, hz, sampleRate) / probeLevel;
}

class VowelFormants : public testing::TestWithParam<VowelCase>
{
};
} // namespace

TEST_P (VowelFormants, FormantPartPeaksAtTheVowelsFormantsWithItsBoostAndBandGains)
{
    const auto& row = GetParam();
    const double trim = trimOf (row.character);
    EXPECT_NEAR (measure::toDb (trim), -15.0 * row.weight, 0.05) << "trim";

    // Each band-pass peaks at unity; the bands sit at 0, -15 and -9 dB, the sum is raised by the soft
    // clip's slope of 1.5 and the boost. Neighbouring bands leak into each peak by up to about a dB.
    double peakDb[3] {};
    for (int k = 0; k < 3; ++k)
    {
        const double formant = row.formantsHz[k];
        double bestGain = 0.0, bestHz = 0.0;
        for (double hz = formant * 0.9; hz < formant * 1.1; hz *= 1.0025)
        {
            const double gain = formantPartGain (row.character, trim, hz);
            if (gain > bestGain)
            {
                bestGain = gain;
                bestHz = hz;
            }
        }
        peakDb[k] = measure::toDb (bestGain);
        RecordProperty ("formant" + std::to_string (k + 1), std::to_string (bestHz) + " Hz, " + std::to_string (peakDb[k]) + " dB");
        EXPECT_NEAR (bestHz / formant, 1.0, 0.03) << "formant " << k + 1;
    }
    EXPECT_NEAR (peakDb[0], measure::toDb (1.5) + 30.0 * row.weight, 0.5) << "first formant: the boosted band at 0 dB";
    EXPECT_NEAR (peakDb[2] - peakDb[1], 6.0, 1.0) << "third formant's band 6 dB above the second's";
}

INSTANTIATE_TEST_SUITE_P (CharacterTable, VowelFormants, testing::ValuesIn (vowelCases));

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
