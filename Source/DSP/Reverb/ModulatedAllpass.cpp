/*
 * Implements ModulatedAllpass::readBlocks, the read half of the block path, which makes the
 * interpolated delayed reads for many all-passes from stored samples before any of them writes.
 * With SSE2, groups of four all-passes run side by side, one per lane. The rest run one by one
 * through readBlockOneByOne. Both follow readDelayed step for step, and each all-pass's
 * interpolator state is carried in and written back, so the next block continues from it.
 */
#include "ModulatedAllpass.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#include <limits>

namespace
{
// readDelayed() for a block: the write position stays where it is until the block's writes, so sample i's
// tap (k) is tap (k - i) now.
void readBlockOneByOne (const ReverbDelay& line, float& state, float lengthSamples, float depthSamples, float longestDelay,
                        const float* modulation, float* delayed, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Uses the same clamp as readDelayed. For example, length 100, depth 8 and modulation 0.5
        // give d = 104, which is then kept within [2, longestDelay].
        const float d = std::clamp (lengthSamples + depthSamples * std::clamp (modulation[i], -1.0f, 1.0f), 2.0f, longestDelay);
        int whole = (int) d;
        // For d = 104.0, truncation gives 104, which is not below d, so whole drops to 103 and eta
        // becomes 0. The read is then just tap(104 - i).
        if ((float) whole >= d)
            --whole;
        const float eta = 1.0f - (d - (float) whole);
        state = line.tap (whole + 1 - i) + eta * (line.tap (whole - i) - state);
        state = reverbSizing::flushDenormal (state);
        delayed[i] = state;
    }
}
} // namespace

void ModulatedAllpass::readBlocks (ModulatedAllpass* const* allpasses, const float* const* modulation, float* const* delayed,
                                   int count, int numSamples) noexcept
{
    // first counts the all-passes already handled. With SSE2 and count 6, one group of four runs
    // vectorised and the scalar loop reads the last two.
    int first = 0;

#if defined(__SSE2__)
    // Four all-passes side by side, one per lane: each lane makes exactly the scalar operations (min and max
    // clamp as std::clamp does for the finite values modulation takes), only the reads are one by one.
    for (; first + 4 <= count; first += 4)
    {
        ModulatedAllpass* const* group = allpasses + first;
        const __m128 length = _mm_setr_ps (group[0]->lengthSamples, group[1]->lengthSamples, group[2]->lengthSamples, group[3]->lengthSamples);
        const __m128 depth = _mm_setr_ps (group[0]->depthSamples, group[1]->depthSamples, group[2]->depthSamples, group[3]->depthSamples);
        const __m128 longest = _mm_setr_ps (group[0]->longestDelay, group[1]->longestDelay, group[2]->longestDelay, group[3]->longestDelay);
        const __m128 one = _mm_set1_ps (1.0f), minusOne = _mm_set1_ps (-1.0f), two = _mm_set1_ps (2.0f);
        const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 vanishing = _mm_set1_ps (1.0e-20f), largest = _mm_set1_ps (std::numeric_limits<float>::max());
        __m128 state = _mm_setr_ps (group[0]->interpolated, group[1]->interpolated, group[2]->interpolated, group[3]->interpolated);

        const float* data[4];
        int mask[4], writePos[4];
        for (int k = 0; k < 4; ++k)
        {
            const auto& line = group[k]->line;
            data[k] = line.getStorage();
            mask[k] = line.getStorageSize() - 1;
            writePos[k] = line.getWritePosition();
        }
        const float* const* mod = modulation + first;
        float* const* out = delayed + first;

        for (int i = 0; i < numSamples; ++i)
        {
            const __m128 u = _mm_min_ps (_mm_max_ps (_mm_setr_ps (mod[0][i], mod[1][i], mod[2][i], mod[3][i]), minusOne), one);
            const __m128 d = _mm_min_ps (_mm_max_ps (_mm_add_ps (length, _mm_mul_ps (depth, u)), two), longest);
            __m128i whole = _mm_cvttps_epi32 (d);
            // cmpge yields all ones, which is -1 as an integer, in lanes where whole >= d. Adding
            // it therefore subtracts one in exactly the lanes where the scalar code would run
            // --whole.
            whole = _mm_add_epi32 (whole, _mm_castps_si128 (_mm_cmpge_ps (_mm_cvtepi32_ps (whole), d)));
            const __m128 eta = _mm_sub_ps (one, _mm_sub_ps (d, _mm_cvtepi32_ps (whole)));

            alignas (16) int w[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (w), whole);
            // These indices stand for the two taps readBlockOneByOne uses, tap(whole + 1 - i) and
            // tap(whole - i), in the same roles, wrapped by the storage mask.
            const __m128 newer = _mm_setr_ps (data[0][(writePos[0] + i - w[0] - 1) & mask[0]], data[1][(writePos[1] + i - w[1] - 1) & mask[1]],
                                              data[2][(writePos[2] + i - w[2] - 1) & mask[2]], data[3][(writePos[3] + i - w[3] - 1) & mask[3]]);
            const __m128 older = _mm_setr_ps (data[0][(writePos[0] + i - w[0]) & mask[0]], data[1][(writePos[1] + i - w[1]) & mask[1]],
                                              data[2][(writePos[2] + i - w[2]) & mask[2]], data[3][(writePos[3] + i - w[3]) & mask[3]]);
            state = _mm_add_ps (newer, _mm_mul_ps (eta, _mm_sub_ps (older, state)));

            // flushDenormal: keep a value whose magnitude lies in [vanishing, largest], else +0.
            const __m128 magnitude = _mm_and_ps (state, magnitudeMask);
            // The compares give all-ones masks, so the AND keeps the value or yields +0. A NaN
            // fails both compares and is zeroed too.
            state = _mm_and_ps (state, _mm_and_ps (_mm_cmpge_ps (magnitude, vanishing), _mm_cmple_ps (magnitude, largest)));

            alignas (16) float lanes[4];
            _mm_store_ps (lanes, state);
            for (int k = 0; k < 4; ++k)
                out[k][i] = lanes[k];
        }

        // Each lane's final state becomes that all-pass's interpolated value, so its next read
        // continues the interpolator without a jump.
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, state);
        for (int k = 0; k < 4; ++k)
            group[k]->interpolated = lanes[k];
    }
#endif

    for (; first < count; ++first)
    {
        auto& a = *allpasses[first];
        // numSamples must stay within getBlockLimit for every all-pass, including those read in
        // groups of four, so that no read lands on a sample this block writes.
        jassert (numSamples <= a.getBlockLimit());
        readBlockOneByOne (a.line, a.interpolated, a.lengthSamples, a.depthSamples, a.longestDelay, modulation[first], delayed[first], numSamples);
    }
}
