#pragma once

#include "../IIRSection.h"

#include <juce_dsp/juce_dsp.h>
#include <array>

// Band shaping around an engine's late stage: a low-pass on the way in, and on the way out a high
// and a low band, each with its own gain, summed under the late output gain of its channel.
class LateBandShaper
{
public:
    // Clears the filters; the late output gains return to 1.
    void reset();

    void setBands (double sampleRate, float lowPassHz, float highPassHz, float highGain, float lowGain);

    float processInput (size_t channel, float x) noexcept { return inputLowPass[channel].processSample (x); }

    float processOutput (size_t channel, float x) noexcept
    {
        return (outputHighPass[channel].processSample (x) * highBandGain + outputLowPass[channel].processSample (x) * lowBandGain)
               * lateGain[channel];
    }

private:
    using Filter = IIRSection<float>;

    std::array<Filter, 2> inputLowPass, outputHighPass, outputLowPass;
    float highBandGain = 1.0f, lowBandGain = 1.0f;
    std::array<float, 2> lateGain { 1.0f, 1.0f };
};
