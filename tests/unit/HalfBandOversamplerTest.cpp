/*
 * Checks HalfBandOversampler sample for sample against juce::dsp::Oversampling built from the same
 * polyphase IIR half-band stages. The cases cover several stage designs, channel counts and
 * cycling block sizes, with tanh shaping applied between up and down and a reset of both partway
 * through. The last test requires a design with more sections than the unrolled paths handle to
 * throw std::invalid_argument.
 */
#include "DSP/HalfBandOversampler.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace
{
struct StageDesign
{
    // Passed in this order to addOversamplingStage on both oversamplers: transition width and
    // stopband level in dB for upsampling, then the same for downsampling.
    float transitionUp, stopbandUp, transitionDown, stopbandDown;
};

struct OversamplerCase
{
    const char* name;
    std::vector<StageDesign> stages;
    size_t channels;
    std::vector<size_t> blockSizes; // visited in turn
};

// The colour stage's pair, a single stage, and the steepest design the unrolled paths take (8 sections up, 1 down).
const StageDesign colourFirst { 0.05f, -90.0f, 0.06f, -75.0f };
const StageDesign colourSecond { 0.10f, -80.0f, 0.12f, -65.0f };
const StageDesign steepest { 0.03f, -90.0f, 0.3f, -20.0f };

// gtest calls this to print a row by its name instead of its raw bytes.
void PrintTo (const OversamplerCase& row, std::ostream* os)
{
    *os << row.name;
}

class HalfBandOversamplerMatchesJuce : public ::testing::TestWithParam<OversamplerCase>
{
};

// Noise, a loud sine and a stretch below JUCE's snap-to-zero level, so that flushing the states counts too.
float inputSample (std::minstd_rand& random, size_t channel, size_t index)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Samples 2401 to 2999 of every 3000 are scaled to about 1e-9.
    if (index % 3000 > 2400)
        return 1.0e-9f * noise (random);
    // Noise plus a sine whose phase is offset by the channel index, so the channels differ.
    return 0.5f * noise (random) + 0.8f * (float) std::sin (0.01 * (double) index + (double) channel);
}
} // namespace

// Up and down, with the oversampled block changed in between as the colour stage does, every sample equals
// JUCE's oversampler with the same stages.
TEST_P (HalfBandOversamplerMatchesJuce, EverySampleEqualsJucesOversampler)
{
    const auto& param = GetParam();
    // The largest block sizes the buffers and both initProcessing calls; every later block fits
    // within it.
    const size_t largestBlock = *std::max_element (param.blockSizes.begin(), param.blockSizes.end());

    HalfBandOversampler ours (param.channels);
    juce::dsp::Oversampling<float> reference (param.channels);
    // Removes any stages the reference already holds, so both end up with exactly the stages added
    // below.
    reference.clearOversamplingStages();
    for (const auto& stage : param.stages)
    {
        ours.addOversamplingStage (stage.transitionUp, stage.stopbandUp, stage.transitionDown, stage.stopbandDown);
        reference.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, stage.transitionUp,
                                        stage.stopbandUp, stage.transitionDown, stage.stopbandDown);
    }
    // Non-integer latency, so the reference adds no extra delay before the latencies are compared.
    reference.setUsingIntegerLatency (false);
    ours.initProcessing (largestBlock);
    reference.initProcessing (largestBlock);
    EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());

    // A fixed seed, so every run sees the same input.
    std::minstd_rand random (7);
    juce::AudioBuffer<float> input ((int) param.channels, (int) largestBlock);
    juce::AudioBuffer<float> outOurs ((int) param.channels, (int) largestBlock), outReference ((int) param.channels, (int) largestBlock);
    size_t position = 0;

    for (int round = 0; round < 40; ++round)
    {
        // Block sizes repeat in a cycle; ColourStereo uses 512, 7, 1, 300, 512, and so on.
        const size_t n = param.blockSizes[(size_t) round % param.blockSizes.size()];
        for (size_t c = 0; c < param.channels; ++c)
            for (size_t i = 0; i < n; ++i)
                input.setSample ((int) c, (int) i, inputSample (random, c, position + i));
        position += n;

        const juce::dsp::AudioBlock<const float> in (input.getArrayOfReadPointers(), param.channels, 0, n);
        auto upOurs = ours.processSamplesUp (in);
        auto upReference = reference.processSamplesUp (in);
        ASSERT_EQ (upOurs.getNumSamples(), upReference.getNumSamples());
        for (size_t c = 0; c < param.channels; ++c)
            for (size_t i = 0; i < upOurs.getNumSamples(); ++i)
            {
                // Exact float equality, not a tolerance; the first mismatch stops the case.
                ASSERT_EQ (upOurs.getSample ((int) c, (int) i), upReference.getSample ((int) c, (int) i))
                    << "up, round " << round << ", channel " << c << ", sample " << i;
                // The same shaped value goes into both blocks, so both downsampling paths start
                // from identical input.
                const float shaped = std::tanh (2.0f * upOurs.getSample ((int) c, (int) i));
                upOurs.setSample ((int) c, (int) i, shaped);
                upReference.setSample ((int) c, (int) i, shaped);
            }

        juce::dsp::AudioBlock<float> downOurs (outOurs.getArrayOfWritePointers(), param.channels, 0, n);
        juce::dsp::AudioBlock<float> downReference (outReference.getArrayOfWritePointers(), param.channels, 0, n);
        ours.processSamplesDown (downOurs);
        reference.processSamplesDown (downReference);
        for (size_t c = 0; c < param.channels; ++c)
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ (downOurs.getSample ((int) c, (int) i), downReference.getSample ((int) c, (int) i))
                    << "down, round " << round << ", channel " << c << ", sample " << i;

        // Both are reset together after round 25, and the rounds that follow check that they
        // restart from the same state.
        if (round == 25)
        {
            ours.reset();
            reference.reset();
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Designs, HalfBandOversamplerMatchesJuce,
    ::testing::Values (OversamplerCase { "ColourStereo", { colourFirst, colourSecond }, 2, { 512, 7, 1, 300 } },
                       OversamplerCase { "ColourMono", { colourFirst, colourSecond }, 1, { 64, 512, 13 } },
                       OversamplerCase { "OneStage", { colourSecond }, 2, { 100, 3 } },
                       OversamplerCase { "Steepest", { steepest }, 1, { 256, 5 } }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (HalfBandOversampler, DesignBeyondTheUnrolledSectionsIsRefused)
{
    HalfBandOversampler oversampler (1);
    // Steeper than the steepest case that is accepted, so the design needs more sections than the
    // unrolled paths provide.
    EXPECT_THROW (oversampler.addOversamplingStage (0.01f, -120.0f, 0.1f, -60.0f), std::invalid_argument);
}
