#pragma once

#include <cmath>
#include <algorithm>

// Length rules shared by the reverb stages: taps are truncated, loops are raised to a prime.
namespace reverbSizing
{
inline int truncated (double length, double factor) noexcept
{
    return std::max (1, (int) (length * factor));
}

inline bool isPrime (int n) noexcept
{
    if (n < 4)
        return n >= 1; // 1 counts as prime here
    if (n % 2 == 0)
        return false;
    for (int d = 3; d * d <= n; d += 2)
        if (n % d == 0)
            return false;
    return true;
}

inline int nextPrime (int n) noexcept
{
    while (! isPrime (n))
        ++n;
    return n;
}

inline int prime (double length, double factor) noexcept
{
    return nextPrime (truncated (length, factor));
}

// Zeroes subnormal, non-finite and vanishing (below -400 dBFS) values, so that tails end in exact zeros.
inline float flushDenormal (float x) noexcept
{
    constexpr float vanishing = 1.0e-20f;
    return std::abs (x) >= vanishing && std::isfinite (x) ? x : 0.0f;
}

// True for a value the flush above would zero.
inline bool vanishes (float x) noexcept
{
    return flushDenormal (x) == 0.0f;
}
} // namespace reverbSizing
