#pragma once

#include "ReverbSizing.h"
#include <algorithm>
#include <cmath>

// DC blocker y = x - x[n-1] + a y[n-1], pole placed for a -3 dB point at the cutoff.
class DcCutFilter
{
public:
    void setCutoff (double cutoffHz, double sampleRate) noexcept
    {
        const double w = 2.0 * M_PI * std::clamp (cutoffHz, 0.0, 0.45 * sampleRate) / sampleRate;
        const double root3 = std::sqrt (3.0);
        pole = (float) ((root3 - 2.0 * std::sin (w)) / (std::sin (w) + root3 * std::cos (w)));
    }

    void clear() noexcept { x1 = y1 = 0.0f; }

    float process (float x) noexcept
    {
        const float y = x - x1 + pole * y1;
        const bool silent = reverbSizing::vanishes (x) && reverbSizing::vanishes (y);
        x1 = silent ? 0.0f : x;
        y1 = silent ? 0.0f : y;
        return y1;
    }

private:
    float pole = 0.999f;
    float x1 = 0.0f, y1 = 0.0f;
};
