/*
 * Checks the block paths of ModulatedAllpass and ReverbAllpass against their per-sample process().
 * Two identically set-up instances get the same random input, and their outputs must be bit-equal.
 * The modulated all-pass block path runs in two steps over a group: readBlocks first fetches each
 * line's modulated delayed samples, then writeBlock per line takes input, gains and those samples
 * and writes the output in place. Spans never exceed the group's smallest getBlockLimit.
 */
#include "DSP/Reverb/ModulatedAllpass.h"
#include "DSP/Reverb/ReverbAllpass.h"

#include <gtest/gtest.h>
#include <random>

// The block paths of the reverbs' all-passes must give exactly what process() gives sample by sample.

TEST (ReverbBlocks, ModulatedAllpassBlocksEqualSampleBySample)
{
    // Six all-passes: one group of four side by side and two one by one; lengths down to where the block
    // limit is 1, modulation beyond +-1 so that the clamps take part, and loud and vanishing stretches.
    struct Shape
    {
        int length, depth;
    };
    // Pairs of {length, depth}.
    const std::vector<Shape> shapes { { 104, 17 }, { 300, 17 }, { 71, 40 }, { 997, 48 }, { 5, 2 }, { 40, 3 } };

    std::vector<ModulatedAllpass> blocks (shapes.size()), reference (shapes.size());
    for (size_t k = 0; k < shapes.size(); ++k)
        for (auto* a : { &blocks[k], &reference[k] })
        {
            a->allocate (shapes[k].length, shapes[k].depth);
            a->setLength (shapes[k].length);
            a->setDepth (shapes[k].depth);
        }

    std::minstd_rand random (3);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    const int count = (int) shapes.size();
    // The smallest limit over all six lines; the {5, 2} line brings it down to 1.
    int chunk = ModulatedAllpass::maxBlock;
    for (const auto& a : blocks)
        chunk = std::min (chunk, a.getBlockLimit());
    ASSERT_EQ (chunk, 1);

    // All six at the shortest line's limit of 1, then the four long ones side by side at theirs (29 samples).
    for (const int groupSize : { count, 4 })
    {
        int limit = ModulatedAllpass::maxBlock;
        for (int k = 0; k < groupSize; ++k)
            limit = std::min (limit, blocks[(size_t) k].getBlockLimit());

        for (int start = 0; start < 6000; start += limit)
        {
            // Frames 2000–2999 and 5000–5999 carry the 1e-21 level; every other stretch of 1000
            // carries 0.8.
            const float level = (start / 1000) % 3 == 2 ? 1.0e-21f : 0.8f;
            // Input, gain and modulation are drawn per sample, in that order, and the same values
            // are given to both paths.
            std::vector<std::vector<float>> io ((size_t) groupSize), gains ((size_t) groupSize), modulation ((size_t) groupSize), delayed ((size_t) groupSize);
            for (int k = 0; k < groupSize; ++k)
                for (int i = 0; i < limit; ++i)
                {
                    io[(size_t) k].push_back (level * unit (random));
                    gains[(size_t) k].push_back (0.6f * unit (random));
                    modulation[(size_t) k].push_back (1.5f * unit (random));
                    delayed[(size_t) k].push_back (0.0f);
                }

            std::vector<ModulatedAllpass*> group;
            std::vector<const float*> mods;
            std::vector<float*> outs;
            for (int k = 0; k < groupSize; ++k)
            {
                group.push_back (&blocks[(size_t) k]);
                mods.push_back (modulation[(size_t) k].data());
                outs.push_back (delayed[(size_t) k].data());
            }
            // Must come before writeBlock for the same span, which consumes the delayed samples
            // read here.
            ModulatedAllpass::readBlocks (group.data(), mods.data(), outs.data(), groupSize, limit);

            for (int k = 0; k < groupSize; ++k)
            {
                auto expected = io[(size_t) k];
                for (int i = 0; i < limit; ++i)
                    expected[(size_t) i] = reference[(size_t) k].process (expected[(size_t) i], gains[(size_t) k][(size_t) i], 0.9f, modulation[(size_t) k][(size_t) i]);
                blocks[(size_t) k].writeBlock (io[(size_t) k].data(), gains[(size_t) k].data(), delayed[(size_t) k].data(), 0.9f, limit);
                for (int i = 0; i < limit; ++i)
                    ASSERT_EQ (io[(size_t) k][(size_t) i], expected[(size_t) i]) << "all-pass " << k << ", sample " << start + i;
            }
        }
    }
}

TEST (ReverbBlocks, AllpassBlocksEqualSampleBySample)
{
    // Lengths down to 1; each length seeds its own generator.
    for (const int length : { 1, 37, 400 })
    {
        ReverbAllpass block, reference;
        for (auto* a : { &block, &reference })
        {
            a->allocate (length);
            a->setLength (length);
            a->setFeedback (0.55f);
            a->setDecay (0.95f);
        }
        std::minstd_rand random ((unsigned) length);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        // Blocks are exactly as long as the line allows, 3000 frames in all.
        const int limit = block.getBlockLimit();
        for (int start = 0; start < 3000; start += limit)
        {
            std::vector<float> io ((size_t) limit);
            for (auto& x : io)
                x = unit (random);
            auto expected = io;
            for (auto& x : expected)
                x = reference.process (x);
            block.processBlock (io.data(), limit);
            for (int i = 0; i < limit; ++i)
                ASSERT_EQ (io[(size_t) i], expected[(size_t) i]) << "length " << length << ", sample " << start + i;
        }
    }
}
