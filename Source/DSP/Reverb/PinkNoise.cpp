#include "PinkNoise.h"

namespace
{
constexpr juce::int64 noiseSeed = 0x5eed;
constexpr float firstDisplacement = 0.5f;
constexpr float hurstScale = 0.70710678f; // 2^-0.5 per halving: Hurst exponent 0.5
} // namespace

PinkNoise::PinkNoise()
    : block ((size_t) blockLength + 1, 0.0f), random (noiseSeed)
{
}

void PinkNoise::reset() noexcept
{
    random.setSeed (noiseSeed);
    std::fill (block.begin(), block.end(), 0.0f);
    index = blockLength;
}

float PinkNoise::next() noexcept
{
    if (index >= blockLength)
        generateBlock();
    return block[(size_t) index++];
}

void PinkNoise::generateBlock() noexcept
{
    // The new block starts where the last one ended; its far end is drawn afresh so the walk stays near zero.
    block[0] = block[(size_t) blockLength];
    block[(size_t) blockLength] = firstDisplacement * (2.0f * random.nextFloat() - 1.0f);

    float displacement = firstDisplacement;
    for (int step = blockLength; step > 1; step /= 2)
    {
        const int half = step / 2;
        for (int i = 0; i < blockLength; i += step)
        {
            const float mid = 0.5f * (block[(size_t) i] + block[(size_t) (i + step)]);
            block[(size_t) (i + half)] = mid + displacement * (2.0f * random.nextFloat() - 1.0f);
        }
        displacement *= hurstScale;
    }

    for (auto& v : block)
        v = juce::jlimit (-1.0f, 1.0f, v);
    index = 0;
}
