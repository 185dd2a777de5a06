#pragma once

#include "ReverbSizing.h"
#include "ReverbDelay.h"
#include <array>
#include <cmath>
#include <juce_core/juce_core.h>

// All-pass whose delay moves by +-depth samples, read through a first-order all-pass interpolator.
class ModulatedAllpass
{
public:
    void allocate (int maxLength, int maxDepth)
    {
        line.allocate (maxLength + maxDepth + 2);
        longestDelay = (float) (line.getCapacity() - 1);
    }
    void setLength (int n) noexcept
    {
        length = std::max (1, n);
        lengthSamples = (float) length;
    }
    void setDepth (int m) noexcept
    {
        depth = std::max (0, m);
        depthSamples = (float) depth;
    }
    int getLength() const noexcept { return length; }
    void clear() noexcept
    {
        line.clear();
        interpolated = 0.0f;
    }
    const ReverbDelay& getLine() const noexcept { return line; }

    // u in [-1, 1] moves the read point; gain is the feedback, decay the loss on the delayed path.
    float process (float x, float gain, float decay, float u) noexcept
    {
        const float z = readDelayed (u);
        const float v = reverbSizing::flushDenormal (x + gain * z);
        line.write (v);
        return decay * z - gain * v;
    }

    // Longest block the block methods take: up to it, every read of a block lands on samples written before it.
    // The shortest delay a read can have is the length less the depth, or the storage's end if that is shorter.
    static constexpr int maxBlock = 64;
    int getBlockLimit() const noexcept { return std::clamp (std::min (length - depth, (int) longestDelay) - 2, 1, maxBlock); }

    // process() for a block, in two steps. The interpolating reads depend on stored samples only, so
    // readBlocks() makes them for many all-passes at once; writeBlock() then runs the signal through
    // each, in order. The results are those of process() sample by sample.

    // For each all-pass k: delayed[k][i] = the read of sample i with u = modulation[k][i].
    static void readBlocks (ModulatedAllpass* const* allpasses, const float* const* modulation, float* const* delayed,
                            int count, int numSamples) noexcept;

    // The signal through the all-pass, in place: gains[i] is sample i's feedback, delayed its readBlocks() row.
    void writeBlock (float* io, const float* gains, const float* delayed, float decay, int numSamples) noexcept
    {
        jassert (numSamples <= getBlockLimit());
        std::array<float, maxBlock> written;
        for (int i = 0; i < numSamples; ++i)
        {
            const float v = reverbSizing::flushDenormal (io[i] + gains[i] * delayed[i]);
            io[i] = decay * delayed[i] - gains[i] * v;
            written[(size_t) i] = v;
        }
        line.writeBlock (written.data(), numSamples);
    }

    // Plain modulated delay through the same storage: read the output first, then push the input.
    float read (float u) noexcept { return readDelayed (u); }
    void push (float x) noexcept { line.write (x); }
    void pushBlock (const float* x, int numSamples) noexcept { line.writeBlock (x, numSamples); }

private:
    float readDelayed (float u) noexcept
    {
        const float d = std::clamp (lengthSamples + depthSamples * std::clamp (u, -1.0f, 1.0f), 2.0f, longestDelay);
        // Integer part chosen so that the fraction lies in (0, 1]: an exact integer delay needs no recursion.
        // It is the ceiling less one, found from the truncation (d >= 2, far below 2^31).
        int whole = (int) d;
        if ((float) whole >= d)
            --whole;
        const float eta = 1.0f - (d - (float) whole);
        interpolated = line.tap (whole + 1) + eta * (line.tap (whole) - interpolated);
        interpolated = reverbSizing::flushDenormal (interpolated);
        return interpolated;
    }

    ReverbDelay line;
    int length = 1;
    int depth = 0;
    // The same as floats, kept so that no read converts them.
    float lengthSamples = 1.0f, depthSamples = 0.0f, longestDelay = -1.0f;
    float interpolated = 0.0f;
};
