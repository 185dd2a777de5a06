#include "LinearPrediction.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float collapsedError = 1.0e-20f;
}

void LinearPrediction::autocorrelate (const float* buf, int n, int order, float* acf) noexcept
{
    // Eight lags at a time, each still summed in the order of i (so every sum is exactly the one a
    // lag at a time gives), which keeps eight independent additions in flight instead of one. The
    // last group may hold fewer lags: the ones past the order are summed over the shared range too and
    // thrown away, which costs less than a lone lag's chain of additions.
    constexpr int lanes = 8;
    for (int j = 0; j <= order; j += lanes)
    {
        const int lags = std::min (lanes, order + 1 - j);
        float sum[lanes] {};
        const int shared = std::max (0, n - (j + lanes - 1)); // i below this is in range for every lane
        for (int i = 0; i < shared; ++i)
        {
            const float x = buf[i];
            const float* y = buf + i + j;
            for (int k = 0; k < lanes; ++k)
                sum[k] += x * y[k];
        }
        for (int k = 0; k < lags; ++k)
        {
            for (int i = shared; i < n - (j + k); ++i)
                sum[k] += buf[i] * buf[i + j + k];
            acf[j + k] = sum[k];
        }
    }
}

float LinearPrediction::reflectionCoefficients (const float* acf, int order, float* refl) noexcept
{
    std::array<float, maxOrder + 1> pred {}, predCopy {};
    std::fill (refl, refl + order + 1, 0.0f);

    float err = acf[0];
    for (int i = 1; i <= order; ++i)
    {
        float ki = -acf[i];
        for (int j = 1; j < i; ++j)
        {
            predCopy[(size_t) j] = pred[(size_t) j];
            ki -= pred[(size_t) j] * acf[i - j];
        }

        if (std::abs (err) < collapsedError)
        {
            err = 0.0f;
            break;
        }

        ki /= err;
        refl[i] = ki;
        pred[(size_t) i] = ki;
        for (int j = 1; j < i; ++j)
            pred[(size_t) j] = predCopy[(size_t) j] + ki * predCopy[(size_t) (i - j)];
        err *= 1.0f - ki * ki;
    }

    if (err < collapsedError)
        err = 0.0f;

    for (int i = 1; i <= order; ++i)
        refl[i] = std::clamp (refl[i], -maxReflection, maxReflection);
    return err;
}

float LinearPrediction::reflectionCoefficientsSchur (const float* acf, int order, float* refl) noexcept
{
    // forward[j] and backward[j] correlate the forward and backward prediction errors of the stages so
    // far with the signal j samples back; each stage's coefficient zeroes the next forward correlation.
    // A stage reads the backward row from one array and writes it to the other: from stage m on only
    // the entries from m up are read again.
    std::array<float, maxOrder + 1> forward {}, backwardA {}, backwardB {};
    std::copy (acf, acf + order + 1, forward.begin());
    std::copy (acf, acf + order + 1, backwardA.begin());
    std::fill (refl, refl + order + 1, 0.0f);
    float* backward = backwardA.data();
    float* nextBackward = backwardB.data();

    float err = acf[0];
    for (int m = 1; m <= order; ++m)
    {
        if (std::abs (err) < collapsedError)
        {
            err = 0.0f;
            break;
        }

        const float k = -forward[(size_t) m] / backward[m - 1];
        refl[m] = k;
        for (int j = m; j <= order; ++j)
        {
            nextBackward[j] = backward[j - 1] + k * forward[(size_t) j];
            forward[(size_t) j] += k * backward[j - 1];
        }
        std::swap (backward, nextBackward);
        err *= 1.0f - k * k;
    }

    if (err < collapsedError)
        err = 0.0f;

    for (int i = 1; i <= order; ++i)
        refl[i] = std::clamp (refl[i], -maxReflection, maxReflection);
    return err;
}
