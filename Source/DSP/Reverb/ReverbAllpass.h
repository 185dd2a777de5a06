#pragma once

#include "ReverbDelay.h"
#include "ReverbSizing.h"

#include <array>
#include <juce_core/juce_core.h>

// Schroeder all-pass with an optional loss on its delayed path.
class ReverbAllpass
{
public:
    void allocate (int maxLength) { line.allocate (maxLength); }
    void setLength (int n) noexcept { line.setLength (std::max (1, n)); }
    void setFeedback (float g) noexcept { feedback = g; }
    void setDecay (float d) noexcept { decay = d; }
    void clear() noexcept { line.clear(); }
    const ReverbDelay& getLine() const noexcept { return line; }

    float process (float x) noexcept
    {
        const float z = line.tap (line.getLength());
        const float v = reverbSizing::flushDenormal (x + feedback * z);
        line.write (v);
        return decay * z - feedback * v;
    }

    // process() for each sample of a block no longer than the delay, in place: every read then lands on
    // samples written before the block, so the writes can wait for its end.
    static constexpr int maxBlock = 64;
    int getBlockLimit() const noexcept { return std::clamp (line.getLength(), 1, maxBlock); }

    void processBlock (float* io, int numSamples) noexcept
    {
        jassert (numSamples <= getBlockLimit());
        std::array<float, maxBlock> written;
        const int length = line.getLength();
        for (int i = 0; i < numSamples; ++i)
        {
            const float z = line.tap (length - i);
            const float v = reverbSizing::flushDenormal (io[i] + feedback * z);
            io[i] = decay * z - feedback * v;
            written[(size_t) i] = v;
        }
        line.writeBlock (written.data(), numSamples);
    }

private:
    ReverbDelay line;
    float feedback = 0.5f;
    float decay = 1.0f;
};
