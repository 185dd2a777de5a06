/*
 * Produces a sine by rotating the point (re, im) through a fixed angle each sample and returning
 * im. setFrequency() changes only the step, so the phase carries on. reset() returns to phase
 * zero. A non-positive frequency stops the rotation, and next() then repeats the current value.
 */
#pragma once

#include <cmath>

// Sine oscillator by a rotating complex phasor; re-tuning keeps the phase.
class ReverbLfo
{
public:
    void setFrequency (double hz, double sampleRate) noexcept
    {
        running = hz > 0.0;
        const double w = running ? 2.0 * M_PI * hz / sampleRate : 0.0;
        stepCos = std::cos (w);
        stepSin = std::sin (w);
    }

    void reset() noexcept
    {
        re = 1.0;
        im = 0.0;
        counter = 0;
    }

    float next() noexcept
    {
        if (running)
        {
            const double r = re * stepCos - im * stepSin;
            im = re * stepSin + im * stepCos;
            re = r;
            // Every 10000 samples the magnitude is scaled back to 1, because rounding in the
            // repeated rotation lets it drift.
            if (++counter >= renormalisePeriod)
            {
                const double mag = std::sqrt (re * re + im * im);
                re /= mag;
                im /= mag;
                counter = 0;
            }
        }
        return (float) im;
    }

private:
    static constexpr int renormalisePeriod = 10000; // samples
    double re = 1.0, im = 0.0;
    double stepCos = 1.0, stepSin = 0.0;
    int counter = 0;
    bool running = false;
};
