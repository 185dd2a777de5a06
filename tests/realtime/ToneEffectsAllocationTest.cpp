/*
 * Checks that each tone stage (the vowel formant filter, the EQ, the saturation and the
 * compressor) makes no heap calls while it processes 400 blocks with its settings changed every
 * block. Each StageCase builds and prepares its stage outside the counted region and returns a
 * BlockRunner that only sets parameters and processes. The parameterised test feeds that runner
 * views of varying length and channel count, all cut from one prepared stereo buffer. Afterwards
 * it checks that the buffer holds only finite samples.
 */
#include "AllocationCounter.h"
#include "DSP/ColorSaturation.h"
#include "DSP/VocalCompressor.h"
#include "DSP/VocalEQ.h"
#include "DSP/VowelChangerFormantFilter.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>
#include <functional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int preparedBlock = 512;
constexpr int numBlocks = 400;

// One block of a stage with new settings from the block number; returns nothing, allocates nothing.
using BlockRunner = std::function<void (juce::AudioBuffer<float>&, int block)>;

struct StageCase
{
    const char* name;
    // Called once per test, before counting starts, so building the stage is not counted.
    std::function<BlockRunner()> make;
};

// Steps through the range in 101 scattered points, because 37 and 101 are coprime; block 3 gives
// 111 % 101 = 10, so lo + 0.1 · (hi - lo). The result stays within lo..hi.
float wave (int block, float lo, float hi) { return lo + (hi - lo) * (float) ((block * 37) % 101) / 100.0f; }

// Rests at 0 for eight blocks (long enough for the fade-out to end), then moves for eight: every
// stage fades out, is skipped and starts again.
float mixAt (int block)
{
    // Blocks 0 to 7 give 0 and blocks 8 to 15 give wave's value, which is at least 0.1, so the mix
    // never rests at 0 in a moving stretch.
    return (block / 8) % 2 == 0 ? 0.0f : wave (block, 0.1f, 1.0f);
}

// The stage is prepared here, on the test thread; the runner only sets parameters and processes.
template <typename Stage, typename Setter>
BlockRunner runnerFor (Setter setter)
{
    // Held by a shared_ptr because std::function needs a copyable callable, and each copy of the
    // lambda must reach the same prepared stage.
    auto stage = std::make_shared<Stage>();
    stage->prepare (sampleRate, preparedBlock);
    return [stage, setter] (juce::AudioBuffer<float>& buffer, int block)
    {
        setter (*stage, block);
        stage->process (buffer, buffer.getNumSamples());
    };
}

const StageCase stageCases[] {
    { "VowelFilter", []
      {
          // This stage is prepared with the rate alone, so it is built here rather than through
          // runnerFor.
          auto stage = std::make_shared<VowelChangerFormantFilter<float>>();
          stage->prepare (sampleRate);
          return BlockRunner ([stage] (juce::AudioBuffer<float>& buffer, int block)
                              {
                                  stage->setCharacter (wave (block, 0.0f, 1.0f));
                                  stage->process (buffer, buffer.getNumSamples());
                              });
      } },
    { "VocalEQ", []
      {
          // The three frequency arguments use offset block numbers, so they land on different
          // points of the 20 Hz to 20 kHz range in the same block.
          return runnerFor<VocalEQ> ([] (VocalEQ& eq, int block)
                                     { eq.setParameters (mixAt (block), wave (block, -12.0f, 12.0f), wave (block, 20.0f, 20000.0f),
                                                         wave (block + 3, 20.0f, 20000.0f), wave (block + 5, 20.0f, 20000.0f)); });
      } },
    { "ColorSaturation", []
      {
          // block % 3 cycles the integer argument through 0, 1 and 2.
          return runnerFor<ColorSaturation> ([] (ColorSaturation& color, int block)
                                             { color.setParameters (mixAt (block), wave (block, -12.0f, 12.0f), block % 3,
                                                                    wave (block + 1, 0.0f, 1.0f), wave (block + 2, 0.0f, 1.0f)); });
      } },
    { "VocalCompressor", []
      {
          // The ranges passed are -40 to 0, 1 to 100 and 10 to 1000 for the last three arguments.
          return runnerFor<VocalCompressor> ([] (VocalCompressor& compressor, int block)
                                             { compressor.setParameters (mixAt (block), wave (block, -12.0f, 12.0f), wave (block + 1, -40.0f, 0.0f),
                                                                         wave (block + 2, 1.0f, 100.0f), wave (block + 3, 10.0f, 1000.0f)); });
      } },
};

class ToneStageAllocation : public testing::TestWithParam<StageCase>
{
};
} // namespace

TEST_P (ToneStageAllocation, ProcessAllocatesNothingWithSettingsChangingEveryBlock)
{
    // The stage is made and prepared here, before counting starts.
    const auto run = GetParam().make();
    // No size exceeds preparedBlock; 1 and 17 test the smallest and odd-sized blocks.
    const int blockSizes[] = { 512, 300, 64, 1, 441, 512, 17 };
    const auto voice = measure::sine (220.0, sampleRate, preparedBlock, 0.8f);

    juce::AudioBuffer<float> storage (2, preparedBlock);
    const long allocations = AllocationCounter::heapCallsOnOwnThread ([&]
                                                                      {
        for (int block = 0; block < numBlocks; ++block)
        {
            const int n = blockSizes[block % (int) std::size (blockSizes)];
            // Every fifth block is mono. Channel 1 then keeps the samples of an earlier block.
            const int channels = block % 5 == 4 ? 1 : 2; // mono blocks now and then
            for (int c = 0; c < channels; ++c)
                storage.copyFrom (c, 0, voice.data(), n);

            // The view uses storage's channel pointers with n samples, so the stage works in place
            // on storage.
            juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), channels, 0, n);
            run (view, block);
        } });

    EXPECT_EQ (allocations, 0);
    // The magnitude spans the full prepared length, so channel 1 is checked even though the last
    // block, 399, is mono.
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (std::isfinite (storage.getMagnitude (c, 0, preparedBlock)));
}

// Each instantiation is named after its case's name field.
INSTANTIATE_TEST_SUITE_P (EveryStage, ToneStageAllocation, testing::ValuesIn (stageCases),
                          [] (const testing::TestParamInfo<StageCase>& stage) { return std::string (stage.param.name); });
