/*
 * Designs second-order filters (low-pass, all-pass, low and high shelf) and runs them as a
 * transposed direct form II with two float states. Each setter gets cos(w) and an alpha or beta
 * term from prepare() or shelf(). install() then divides by a0, so process() does no division.
 * Re-tuning leaves s1 and s2 alone, so coefficients can change mid-stream; clear() is the only
 * reset.
 */
#pragma once

#include "ReverbSizing.h"
#include <algorithm>
#include <cmath>

// Second-order sections from the audio-EQ cookbook formulas; setting coefficients keeps the state.
class RbjBiquad
{
public:
    void setLowPass (double fc, double bandwidthOctaves, double sampleRate) noexcept
    {
        const auto [cw, alpha] = prepare (fc, sampleRate, bandwidthOctaves);
        install ((1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
    }

    void setAllPass (double fc, double bandwidthOctaves, double sampleRate) noexcept
    {
        const auto [cw, alpha] = prepare (fc, sampleRate, bandwidthOctaves);
        install (1.0 - alpha, -2.0 * cw, 1.0 + alpha, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
    }

    void setLowShelf (double fc, double gainDb, double sampleRate) noexcept
    {
        // a is the square root of the linear gain. For example, gainDb = 12 gives a = 10^0.3 ≈
        // 2.0, a linear gain of about 4.
        const double a = std::pow (10.0, gainDb / 40.0);
        const auto [cw, beta] = shelf (fc, sampleRate, a);
        install (a * ((a + 1.0) - (a - 1.0) * cw + beta), 2.0 * a * ((a - 1.0) - (a + 1.0) * cw),
                 a * ((a + 1.0) - (a - 1.0) * cw - beta), (a + 1.0) + (a - 1.0) * cw + beta,
                 -2.0 * ((a - 1.0) + (a + 1.0) * cw), (a + 1.0) + (a - 1.0) * cw - beta);
    }

    void setHighShelf (double fc, double gainDb, double sampleRate) noexcept
    {
        const double a = std::pow (10.0, gainDb / 40.0);
        const auto [cw, beta] = shelf (fc, sampleRate, a);
        install (a * ((a + 1.0) + (a - 1.0) * cw + beta), -2.0 * a * ((a - 1.0) + (a + 1.0) * cw),
                 a * ((a + 1.0) + (a - 1.0) * cw - beta), (a + 1.0) - (a - 1.0) * cw + beta,
                 2.0 * ((a - 1.0) - (a + 1.0) * cw), (a + 1.0) - (a - 1.0) * cw - beta);
    }

    void clear() noexcept { s1 = s2 = 0.0f; }

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        // s1 and s2 carry the partial sums owed to the next sample and the one after, so each
        // output needs only the current input.
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        // State is cleared only as a whole, so that a partial flush cannot keep a tiny cycle going.
        if (reverbSizing::vanishes (x) && reverbSizing::vanishes (s1) && reverbSizing::vanishes (s2))
            return s1 = s2 = 0.0f;
        return y;
    }

private:
    struct Angle
    {
        double cw, alpha;
    };

    static Angle prepare (double fc, double sampleRate, double bandwidthOctaves) noexcept
    {
        // The cutoff is clamped to [1 Hz, 0.45·fs], which keeps w inside (0, 0.9π) and sin(w)
        // non-zero for the division below. At 48 kHz, a 30 kHz request becomes 21.6 kHz.
        const double w = 2.0 * M_PI * std::clamp (fc, 1.0, 0.45 * sampleRate) / sampleRate;
        const double sw = std::sin (w);
        // Worked case: fc = fs/4 gives w = π/2 and w/sin w = 1.571. One octave then gives
        // sinh(0.3466·1.571) = sinh(0.544), so alpha ≈ 0.572.
        return { std::cos (w), sw * std::sinh (std::log (2.0) / 2.0 * bandwidthOctaves * w / sw) };
    }

    struct Shelf
    {
        double cw, beta;
    };

    // Shelf slope 1.
    static Shelf shelf (double fc, double sampleRate, double a) noexcept
    {
        const double w = 2.0 * M_PI * std::clamp (fc, 1.0, 0.45 * sampleRate) / sampleRate;
        const double alpha = std::sin (w) / 2.0 * std::sqrt (2.0);
        return { std::cos (w), 2.0 * std::sqrt (a) * alpha };
    }

    void install (double nb0, double nb1, double nb2, double na0, double na1, double na2) noexcept
    {
        b0 = (float) (nb0 / na0);
        b1 = (float) (nb1 / na0);
        b2 = (float) (nb2 / na0);
        a1 = (float) (na1 / na0);
        a2 = (float) (na2 / na0);
    }

    // With these defaults, b0 = 1 and everything else is zero. process() therefore passes x
    // through unchanged until a setter runs.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};
