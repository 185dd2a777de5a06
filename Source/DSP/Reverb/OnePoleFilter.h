#pragma once

#include "ReverbSizing.h"
#include <algorithm>
#include <cmath>

// First-order bilinear Butterworth low- or high-pass.
class OnePoleFilter
{
public:
    void setLowPass (double cutoffHz, double sampleRate) noexcept { design (cutoffHz, sampleRate, false); }
    void setHighPass (double cutoffHz, double sampleRate) noexcept { design (cutoffHz, sampleRate, true); }
    void clear() noexcept { x1 = y1 = 0.0f; }

    float process (float x) noexcept
    {
        const float y = b0 * x + b1 * x1 + a1 * y1;
        // State is cleared only as a whole, so that a partial flush cannot keep a tiny cycle going.
        const bool silent = reverbSizing::vanishes (x) && reverbSizing::vanishes (y);
        x1 = silent ? 0.0f : x;
        y1 = silent ? 0.0f : y;
        return y1;
    }

private:
    void design (double cutoffHz, double sampleRate, bool highPass) noexcept
    {
        const double fc = std::clamp (cutoffHz, 0.0, 0.45 * sampleRate);
        const double k = std::tan (M_PI * fc / sampleRate);
        a1 = (float) ((1.0 - k) / (1.0 + k));
        b0 = (float) (highPass ? 1.0 / (1.0 + k) : k / (1.0 + k));
        b1 = highPass ? -b0 : b0;
    }

    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    float x1 = 0.0f, y1 = 0.0f;
};
