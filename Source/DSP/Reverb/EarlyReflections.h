#pragma once

#include "OnePoleFilter.h"
#include "RbjBiquad.h"
#include "ReverbBase.h"

#include <array>

// Stereo tapped delay line after Moorer's 18-tap concert-hall pattern, with a cross path that carries
// the opposite input and taps through a short delay and two all-passes.
class EarlyReflections : public ReverbBase
{
public:
    EarlyReflections();

    void processReplace (const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;

    void setLeftRightDelay (double ms);
    void setCrossAllpass (double hz);
    void setDiffusionAllpass (double hz);
    void setOutputLowPass (double hz);
    void setOutputHighPass (double hz);

    static constexpr int numTaps = 18;
    static constexpr double maxLeftRightDelayMs = 1.0;

private:
    void allocateNetwork() override;
    void updateNetwork() override;
    void clearNetwork() override;

    struct Channel
    {
        ReverbDelay input, crossDelay;
        RbjBiquad crossAllpass, diffusionAllpass;
        OnePoleFilter highPass, lowPass;
        std::array<int, numTaps> tapDelays {};
    };

    std::array<Channel, 2> channels;
    double leftRightDelayMs = 0.3, crossAllpassHz = 750.0, diffusionAllpassHz = 150.0;
    double lowPassHz = 20000.0, highPassHz = 4.0;
};
