#include "AllocationCounter.h"
#include "DSP/PitchShiftStage.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
class ShifterRate : public testing::TestWithParam<unsigned int>
{
};
} // namespace

TEST_P (ShifterRate, ShifterAllocatesNothingOnAnyPitchStep)
{
    LivePitchShifter shifter (GetParam(), 2);
    std::vector<float> silence (LivePitchShifter::blockSize, 0.0f), left (silence), right (silence);
    const float* in[] = {silence.data(), silence.data()};
    float* out[] = {left.data(), right.data()};

    // Every 0.1-semitone step of the pitch range, in a scrambled order, with resets in between,
    // then once more rising step by step from the bottom of the range.
    const long allocations = AllocationCounter::heapCallsOnOwnThread ([&]
                                                                      {
        for (int i = 0; i < 3 * 481; ++i)
        {
            const int step = i < 2 * 481 ? (i * 193) % 481 - 240 : i - 2 * 481 - 240;
            if (i % 50 == 0)
                shifter.reset();
            shifter.setPitchScale (std::pow (2.0, step / 120.0));
            shifter.setFormantScale (std::pow (2.0, (i % 25 - 12) / 12.0));
            shifter.shift (in, out);
        } });

    EXPECT_EQ (allocations, 0);
}

// The stretcher's processing hop, and so when its resampler runs, scales with the sample rate.
INSTANTIATE_TEST_SUITE_P (HostRates, ShifterRate, testing::Values (22050u, 44100u, 48000u, 96000u, 192000u));

TEST (RealTimeSafety, ShifterAllocatesNothingWhileShiftingSwitchingAndReset)
{
    constexpr double sampleRate = 48000.0;
    constexpr int maxBlock = 2048;
    const int blockSizes[] = {512, 300, 2048, 64, 441, 768, 1};
    // Semitone pairs (pitch, formant): neutral ones switch the stage to its delay line and back.
    const double settings[][2] = {{12.0, 0.0}, {0.0, 0.0}, {-24.0, 0.0}, {0.0, -3.0}, {24.0, 12.0}, {0.0, 0.0}, {5.0, -12.0}, {-1.0, 0.0}};

    PitchShiftStage stage;
    stage.prepare (sampleRate, maxBlock);
    LivePitchShifter shifter ((unsigned int) sampleRate, 2);

    const auto tone = measure::sine (220.0, sampleRate, maxBlock, 0.5f);
    juce::AudioBuffer<float> storage (2, maxBlock);
    std::vector<float> left (LivePitchShifter::blockSize), right (LivePitchShifter::blockSize);

    auto runBlock = [&] (int block)
    {
        const int n = blockSizes[block % (int) std::size (blockSizes)];
        for (int c = 0; c < 2; ++c)
            storage.copyFrom (c, 0, tone.data(), n);
        const auto* setting = settings[(block / 10) % (int) std::size (settings)];
        juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), 2, 0, n);
        stage.process (view, n, std::pow (2.0, setting[0] / 12.0), std::pow (2.0, setting[1] / 12.0));

        // The adapter on its own, reset and primed again every few blocks.
        if (block % 7 == 0)
            shifter.reset();
        shifter.setPitchScale (std::pow (2.0, setting[0] / 12.0));
        shifter.setFormantScale (std::pow (2.0, setting[1] / 12.0));
        const float* in[] = { tone.data(), tone.data() };
        float* out[] = { left.data(), right.data() };
        shifter.shift (in, out);
    };

    const long allocations = AllocationCounter::heapCallsOnOwnThread ([&] { for (int block = 10; block < 400; ++block) runBlock (block); },
                                                                      [&] { for (int block = 0; block < 10; ++block) runBlock (block); });
    EXPECT_EQ (allocations, 0);
}
