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

    // One sample through the all-pole lattice of reflection coefficients k[1..order]; state holds
    // order values. Returns the output.
    static float latticeSample (const float* k, float* state, int order, float x) noexcept
    {
        for (int j = order; j >= 1; --j)
        {
            x -= k[j] * state[j - 1];
            state[j] = state[j - 1] + k[j] * x;
        }
        state[0] = x;
        return x;
    }

    // Two consecutive samples through the lattice (order at least 1), a and b in, their outputs out.
    // The second runs one stage behind the first, taking the state value the first has just
    // produced, so the two recursions overlap; each sees exactly latticeSample's operations.
    static void latticePair (const float* k, float* state, int order, float& a, float& b) noexcept
    {
        a -= k[order] * state[order - 1];
        for (int j = order - 1; j >= 1; --j)
        {
            const float below = state[j - 1];
            a -= k[j] * below;
            const float fromA = below + k[j] * a; // the first sample's new state[j]
            b -= k[j + 1] * fromA;
            state[j + 1] = fromA + k[j + 1] * b;
        }

        // The first sample's new state[0] is its output; the second takes its last stage from it.
        b -= k[1] * a;
        state[1] = a + k[1] * b;
        state[0] = b;
    }
};
