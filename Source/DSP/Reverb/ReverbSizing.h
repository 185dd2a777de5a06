#pragma once

#include <cmath>
#include <algorithm>
#include <limits>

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

// True for a value the flush below zeroes: one range test on the magnitude (NaN fails it too).
inline bool vanishes (float x) noexcept
{
    constexpr float vanishing = 1.0e-20f;
    const float magnitude = std::abs (x);
    // Both comparisons are always made (no short circuit): a branch fewer in every line of the reverbs.
    return ! ((magnitude >= vanishing) & (magnitude <= std::numeric_limits<float>::max()));
}

// Zeroes subnormal, non-finite and vanishing (below -400 dBFS) values, so that tails end in exact zeros.
inline float flushDenormal (float x) noexcept
{
    return vanishes (x) ? 0.0f : x;
}
} // namespace reverbSizing
