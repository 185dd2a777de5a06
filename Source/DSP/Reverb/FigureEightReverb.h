/*
 * Declares a stereo late reverb that plugs into ReverbBase through its allocate, update and clear
 * hooks and processReplace. The state is split into two mirrored Side structs, each a chain of DC
 * cut, modulated input diffusion, cross diffusion, filters, modulated and nested all-passes and
 * delays. Shared LFOs, their limit filters and one noise source feed the modulation for both
 * sides. The output is gathered by fixed tap arrays, 15 on the left and 16 on the right, whose
 * lines are looked up through lineFor. sizeLines takes a LineSizer, so one walk over the lines can
 * either allocate storage or set the current lengths.
 */
#pragma once

#include "DcCutFilter.h"
#include "LineSizer.h"
#include "ModulatedAllpass.h"
#include "NestedAllpass.h"
#include "OnePoleFilter.h"
#include "PinkNoise.h"
#include "RbjBiquad.h"
#include "ReverbAllpass.h"
#include "ReverbBase.h"
#include "ReverbLfo.h"
#include "ReverbTap.h"

#include <array>

// Griesinger-style figure-eight late reverb: modulated input diffusion, a cross-fed diffusion path and
// two all-pass and delay chains that feed each other, read by many output taps.
class FigureEightReverb : public ReverbBase
{
public:
    FigureEightReverb();

    void processReplace (const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;

    void setRt60 (double seconds);
    double getRt60() const noexcept { return rt60; }
    void resetDecay() noexcept;
    void setInputDiffusion1 (float g) noexcept { inputDiffusion = g; }
    void setOutputDiffusion1 (float g) noexcept;
    void setCrossfeed (float c) noexcept { crossfeed = c; }
    float getCrossfeed() const noexcept { return crossfeed; }
    void setSpin (double hz) noexcept;
    void setWander (float w) noexcept { wander = w; }
    void setModulationNoise1 (float x) noexcept { modulationNoise1 = x; }
    void setModulationNoise2 (float x) noexcept { modulationNoise2 = x; }
    void setBassAllpass (double hz, double bandwidthOctaves) noexcept;

    // These are public and constexpr because they fix the sizes of each Side's input and cross
    // diffuser arrays.
    static constexpr int numInputStages = 10;
    static constexpr int numCrossStages = 4;

private:
    void allocateNetwork() override;
    void updateNetwork() override;
    void clearNetwork() override;
    // The LineSizer's action decides whether this walk allocates or only sets lengths.
    void sizeLines (double roomSizeFactor, const LineSizer& size);
    void updateFilters() noexcept;
    void processChunk (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    struct Side
    {
        DcCutFilter dcCut;
        std::array<ModulatedAllpass, numInputStages> inputDiffusers;
        std::array<ReverbAllpass, numCrossStages> crossDiffusers;
        OnePoleFilter inputDamp, damp;
        RbjBiquad bassAllpass, bassLowPass;
        ModulatedAllpass a1, a2;
        ReverbDelay gap, first, second, third;
        NestedAllpass nested2, nested3;
        ReverbDelay comb;
        RbjBiquad outputLowPass;
        float last = 0.0f;
    };

    const ReverbDelay& lineFor (int id) const noexcept;

    std::array<Side, 2> sides;
    std::array<ReverbTap, 15> tapsL {};
    std::array<ReverbTap, 16> tapsR {};
    ReverbLfo spinLfo, spin2Lfo;
    OnePoleFilter spinLimitFilter, spin2LimitFilter;
    PinkNoise noise;

    double rt60 = 2.0;
    float loopGain = 0.0f, decay1 = 1.0f, decay2 = 1.0f, decay3 = 1.0f;
    float inputDiffusion = 0.78f, outputDiffusion = 0.78f;
    float crossfeed = 0.4f;
    double spinHz = 0.5, bassAllpassHz = 150.0, bassAllpassOctaves = 4.0;
    float wander = 0.5f, modulationNoise1 = 0.09f, modulationNoise2 = 0.06f;
};
