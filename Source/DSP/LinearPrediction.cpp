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
    // lag at a time gives), which keeps eight independent additions in flight instead of one.
    constexpr int lanes = 8;
    int j = 0;
    for (; j + lanes - 1 <= order; j += lanes)
    {
        float sum[lanes] {};
        const int shared = std::max (0, n - (j + lanes - 1)); // i below this is in range for every lane
        for (int i = 0; i < shared; ++i)
        {
            const float x = buf[i];
            const float* y = buf + i + j;
            for (int k = 0; k < lanes; ++k)
                sum[k] += x * y[k];
        }
        for (int k = 0; k < lanes; ++k)
        {
            for (int i = shared; i < n - (j + k); ++i)
                sum[k] += buf[i] * buf[i + j + k];
            acf[j + k] = sum[k];
        }
    }

    for (; j <= order; ++j)
    {
        float sum = 0.0f;
        for (int i = 0; i < n - j; ++i)
            sum += buf[i] * buf[i + j];
        acf[j] = sum;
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
