#pragma once

// The analysis both talkbox engines share: autocorrelation of a windowed stretch of voice and the
// Levinson-Durbin recursion that turns it into the reflection coefficients of an all-pole lattice.
class LinearPrediction
{
public:
    static constexpr int maxOrder = 63;
    static constexpr float maxReflection = 0.995f; // keeps every lattice stage, and so the filter, stable

    // Lags 0 to order of buf (n samples) into acf.
    static void autocorrelate (const float* buf, int n, int order, float* acf) noexcept;

    // Reflection coefficients 1 to order into refl (refl[0] is 0), each limited to maxReflection, from
    // acf; returns the prediction error, 0 where the recursion collapsed.
    static float reflectionCoefficients (const float* acf, int order, float* refl) noexcept;

    // The same by Schur's recursion, whose every step updates all lags independently of one another
    // (no running sums), for callers that need it hundreds of times a second.
    static float reflectionCoefficientsSchur (const float* acf, int order, float* refl) noexcept;
};
