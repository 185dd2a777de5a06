/*
 * Runs each of the three SpaceReverb engines, prepared for 2048-frame blocks, and expects no heap
 * calls in blocks 4 to 299. Blocks 0 to 3 go in the second lambda, as a warm-up. Block sizes cycle
 * through five values up to the prepared maximum. The settings change every block, and the mix
 * alternates between 1 and 0 every eight blocks.
 */
#include "AllocationCounter.h"
#include "DSP/SpaceReverb.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

TEST (RealTimeSafety, EveryReverbEngineAllocatesNothingWhileItsSettingsMoveEveryBlock)
{
    constexpr double sampleRate = 48000.0;
    constexpr int maxBlock = 2048;
    const int blockSizes[] = { 512, 2048, 64, 1500, 441 };

    for (int type : { SpaceReverb::room, SpaceReverb::hall, SpaceReverb::plate })
    {
        SpaceReverb reverb;
        reverb.prepare (sampleRate, maxBlock);
        juce::AudioBuffer<float> buffer (2, maxBlock), wet (2, maxBlock);
        const auto noise = measure::whiteNoise (maxBlock, 0.5f);
        auto runBlock = [&] (int block)
        {
            const int n = blockSizes[block % (int) std::size (blockSizes)];
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, noise.data(), n);
            // The second argument climbs by 0.01 a block over a 400-block cycle, and the third
            // steps by tenths; block 150 gives 2.0 and 0.0.
            reverb.setParameters (type, 0.5f + 0.01f * (float) (block % 400), (float) (block % 10) / 10.0f);
            // The mix rests at 0 now and then, so that the reverb also fades out and starts again.
            const float mix = (block / 8) % 2 == 0 ? 1.0f : 0.0f;
            // The last argument runs from -3 to 3 as block % 7 goes from 0 to 6.
            reverb.process (buffer, wet, n, mix, (float) (block % 7) - 3.0f);
        };
        const long allocations = AllocationCounter::heapCallsOnOwnThread ([&] { for (int block = 4; block < 300; ++block) runBlock (block); },
                                                                          [&] { for (int block = 0; block < 4; ++block) runBlock (block); });
        EXPECT_EQ (allocations, 0) << "type " << type;
    }
}
