/*
 * Declares the eight-line network and its controls. Line groups each line's delay, diffuser,
 * shelves and feedback gain, and Side groups each channel's DC cut, input diffusers, spin comb and
 * output filters. The decay setters rerun updateDecay at once, while setInputDiffusion1,
 * setAllpassFeedback and setSpinFactor only store a value that the next chunk reads.
 */
#pragma once

#include "DcCutFilter.h"
#include "LineSizer.h"
#include "ModulatedAllpass.h"
#include "OnePoleFilter.h"
#include "RbjBiquad.h"
#include "ReverbBase.h"
#include "ReverbLfo.h"

#include <array>

// Eight-line feedback delay network with a diffusing all-pass in every line, Hadamard mixing and a
// decay set separately for a low, a middle and a high band.
class FdnReverb : public ReverbBase
{
public:
    FdnReverb();

    void processReplace (const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;

    void setRt60 (double seconds);
    double getRt60() const noexcept { return rt60; }
    void setInputDiffusion1 (float g) noexcept { inputDiffusion = g; }
    void setAllpassFeedback (float g) noexcept { allpassFeedback = g; }
    void setLowCrossover (double hz);
    void setLoopDamp (double hz); // the high crossover
    void setLowDecayFactor (double f);
    void setHighDecayFactor (double f);
    void setSpin (double hz) noexcept;
    void setWander (double ms) noexcept; // the spin comb's length
    void setSpinFactor (float f) noexcept { spinFactor = f; }

    static constexpr int numLines = 8;
    static constexpr int numInputStages = 10;

private:
    void allocateNetwork() override;
    void updateNetwork() override;
    void clearNetwork() override;
    void sizeLines (double roomSizeFactor, const LineSizer& size);
    void updateDecay() noexcept;
    void processChunk (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    struct Line
    {
        ModulatedAllpass delay, diffuser;
        RbjBiquad highShelf, lowShelf;
        // Includes the 1/sqrt(8) mixing scale; updateDecay sets it to zero when rt60 is not
        // positive.
        float gain = 0.0f;
    };

    struct Side
    {
        DcCutFilter dcCut;
        std::array<ModulatedAllpass, numInputStages> inputDiffusers;
        ReverbDelay comb;
        OnePoleFilter highPass, lowPass;
    };

    std::array<Line, numLines> lines;
    std::array<Side, 2> sides;
    ReverbLfo lfo1, lfo2, spinLfo;
    OnePoleFilter lfo1Filter, lfo2Filter, spinFilter;

    double rt60 = 2.0;
    float inputDiffusion = 0.78f, allpassFeedback = 0.6f;
    double lowCrossoverHz = 500.0, highCrossoverHz = 3600.0, lowDecayFactor = 1.3, highDecayFactor = 0.3;
    double spinHz = 2.4, wanderMs = 22.0;
    float spinFactor = 0.3f;
};
