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

    void processRun (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    // Writes n inputs into the channel's line and sums the taps of each into taps[0..n).
    static void sumTaps (Channel& channel, const std::array<float, numTaps>& gains, const float* input, float* taps, int n) noexcept;

    static constexpr int maxTapRun = 256; // samples whose taps are summed together

    std::array<Channel, 2> channels;
    std::array<float, maxTapRun> tapSumsL {}, tapSumsR {};
    double leftRightDelayMs = 0.3, crossAllpassHz = 750.0, diffusionAllpassHz = 150.0;
    double lowPassHz = 20000.0, highPassHz = 4.0;
};
