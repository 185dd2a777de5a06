#pragma once

#include "ReverbDelay.h"

#include <array>

// An output tap: a fixed position on one of a stage's lines, with its gain.
struct ReverbTap
{
    const ReverbDelay* line = nullptr;
    int position = 0;
    float gain = 0.0f;

    template <size_t N>
    static float sum (const std::array<ReverbTap, N>& taps) noexcept
    {
        float total = 0.0f;
        for (const auto& t : taps)
            total += t.gain * t.line->tap (t.position);
        return total;
    }
};
