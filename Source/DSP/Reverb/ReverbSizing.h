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

inline float flushDenormal (float x) noexcept
{
    return std::isnormal (x) ? x : 0.0f;
}
} // namespace reverbSizing
