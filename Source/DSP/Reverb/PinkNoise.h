#pragma once

#include <juce_core/juce_core.h>
#include <vector>

// Fractal (midpoint displacement) noise made a block at a time, clipped to +-1.
class PinkNoise
{
public:
    PinkNoise();

    void reset() noexcept;
    float next() noexcept;

private:
    void generateBlock() noexcept;

    static constexpr int blockLength = 32768; // samples
    std::vector<float> block;
    juce::Random random;
    int index = blockLength;
};
