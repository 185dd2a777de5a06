#pragma once

#include "ReverbSizing.h"
#include "ReverbDelay.h"
#include <cmath>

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

    // Plain modulated delay through the same storage: read the output first, then push the input.
    float read (float u) noexcept { return readDelayed (u); }
    void push (float x) noexcept { line.write (x); }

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
