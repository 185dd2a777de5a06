/*
 * Declares a plate reverb stage built on ReverbBase. Input passes a DC cut, an input damping
 * filter and four input all-pass diffusers, then feeds two Half blocks. Each Half chains a
 * modulated all-pass, two delays, a damping filter and an all-pass, and keeps a `last` value. Two
 * ReverbLfo oscillators, two limiting filters and a pink-noise source sit beside them. The public
 * setters only store values; clamping happens only in setWander().
 */
#pragma once

#include "DcCutFilter.h"
#include "LineSizer.h"
#include "ModulatedAllpass.h"
#include "OnePoleFilter.h"
#include "PinkNoise.h"
#include "ReverbAllpass.h"
#include "ReverbBase.h"
#include "ReverbLfo.h"
#include "ReverbTap.h"

#include <array>

// Plate tank after Dattorro: four input diffusers feeding a two-half loop of modulated all-passes,
// damped delays and all-passes, read by seven taps per side.
class PlateReverb : public ReverbBase
{
public:
    PlateReverb();

    void processReplace (const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;

    void setRt60 (double seconds);
    double getRt60() const noexcept { return rt60; }
    float getDecay() const noexcept { return decay; }
    void setInputDiffusion1 (float g) noexcept { inputDiffusion1 = g; }
    void setInputDiffusion2 (float g) noexcept { inputDiffusion2 = g; }
    void setDecayDiffusion1 (float g) noexcept { decayDiffusion1 = g; }
    void setDecayDiffusion2 (float g) noexcept { decayDiffusion2 = g; }
    float getDecayDiffusion2() const noexcept { return decayDiffusion2; }
    void setDcCut (double hz) noexcept;
    void setSpin (double hz) noexcept;
    void setSpinDifference (double hz) noexcept;
    void setSpinLimit (double hz) noexcept;
    void setWander (float w) noexcept { wander = std::clamp (w, 0.0f, 1.0f); }
    void setModulationNoise1 (float x) noexcept { modulationNoise1 = x; }
    void setModulationNoise2 (float x) noexcept { modulationNoise2 = x; }

private:
    // These hooks are called by ReverbBase. setSampleRate() calls allocateNetwork() and then
    // updateNetwork(). Room-size changes call updateNetwork(). mute() calls clearNetwork().
    void allocateNetwork() override;
    void updateNetwork() override;
    void clearNetwork() override;
    void sizeLines (double roomSizeFactor, const LineSizer& size);

    struct Half
    {
        ModulatedAllpass modulated;
        ReverbDelay first, second;
        OnePoleFilter damp;
        ReverbAllpass allpass;
        float last = 0.0f;
    };

    DcCutFilter dcCut;
    OnePoleFilter inputDamp, outputDampL, outputDampR;
    std::array<ReverbAllpass, 4> inputDiffusers;
    std::array<Half, 2> halves;
    // Each tap holds a raw pointer to a ReverbDelay, and the default taps hold null.
    // ReverbTap::sum() dereferences that pointer, so every tap must be pointed at a line before
    // any sum is taken.
    std::array<ReverbTap, 7> tapsL {}, tapsR {};
    // A ReverbLfo returns 0 until setFrequency() gets a positive rate, so modulation stays still
    // until then.
    ReverbLfo lfo1, lfo2;
    OnePoleFilter limit1, limit2;
    PinkNoise noise;

    double rt60 = 1.0;
    float decay = 0.5f;
    float inputDiffusion1 = 0.75f, inputDiffusion2 = 0.625f, decayDiffusion1 = 0.7f, decayDiffusion2 = 0.5f;
    double dcCutHz = 10.0, spinHz = 1.0, spinDifferenceHz = 0.1, spinLimitHz = 10.0;
    float wander = 0.1f, modulationNoise1 = 0.05f, modulationNoise2 = 0.03f;
};
