#pragma once

#include <array>
#include <cmath>

// Two all-pass branches whose sum is a half-band low-pass with a gain of 2: the talkbox engines'
// rate changes, cheap enough to run on every host sample and only a few samples late.
struct TalkBoxHalfBand
{
    float process (float x) noexcept
    {
        const float a = s[0] + 0.3f * x;
        s[0] = s[1];
        s[1] = x - 0.3f * a;
        const float b = s[2] + 0.77f * s[4];
        s[2] = s[3];
        s[3] = s[4] - 0.77f * b;
        s[4] = x;
        return a + b;
    }

    void reset() noexcept { s = {}; }

    // The last entry holds the previous input, which silence clears by itself.
    void flushDenormals() noexcept
    {
        constexpr float denormalFloor = 1.0e-10f;
        for (size_t i = 0; i < 4; ++i)
            if (std::abs (s[i]) < denormalFloor)
                s[i] = 0.0f;
    }

    std::array<float, 5> s {};
};
