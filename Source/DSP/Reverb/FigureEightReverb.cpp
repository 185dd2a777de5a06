/*
 * Runs a two-sided tank in which each side's end feeds the other side's start. Inputs are DC-cut,
 * then pass ten modulated input diffusers and four cross diffusers as block passes per chunk. Per
 * sample, each side's damped input takes a crossfeed of the other side's cross-diffused signal
 * plus the other side's previous end scaled by loopGain, then runs all-passes, delays and two
 * nested all-passes. Outputs sum fixed taps into the tank lines, set up in updateNetwork through
 * lineFor, then take a spin comb and a low-pass. resetDecay turns rt60 and room size into the loop
 * gains.
 */
#include "FigureEightReverb.h"

#include "ReverbSizing.h"

#include <cmath>

namespace
{
constexpr double referenceRate = 34125.0; // Hz, the rate the lengths below were drawn for

// Lengths in samples at referenceRate, scaled by sample rate and room size in sizeLines; the cross
// lengths below work the same way.
constexpr std::array<int, FigureEightReverb::numInputStages> inputLengths[2] {
    { 617, 535, 434, 347, 218, 162, 144, 122, 109, 74 },
    { 603, 547, 416, 364, 236, 162, 140, 131, 111, 79 }
};
constexpr int inputDepth = 10;
constexpr std::array<int, FigureEightReverb::numCrossStages> crossLengths[2] { { 430, 341, 264, 174 }, { 447, 324, 247, 191 } };

// One side's tank lengths, in samples at referenceRate; innerMostDepth, like the other depths,
// scales with the rate alone.
struct TankLengths
{
    int a1, gap, a2, first, nestedInner, nestedSecond, second, innerMost, innerMostDepth, middleSecond, middleThird, third;
};
constexpr TankLengths tankLengths[2] { { 239, 2, 392, 1055, 1944, 612, 344, 1212, 121, 816, 1264, 1572 },
                                       { 205, 1, 329, 1460, 2032, 368, 500, 1452, 5, 688, 1340, 16 } };
constexpr int tankDepth = 32;

// Attenuations normalised to a 1 s decay.
constexpr double crossDecay = 0.237, chainDecay1 = 0.938, chainDecay2 = 0.844, chainDecay3 = 0.906;
constexpr float diffusion1 = 0.375f, diffusion2 = 0.312f, diffusion3 = 0.406f, diffusion4 = 0.25f;

constexpr double dcCutHz = 5.0, inputDampHz = 20000.0, dampHz = 9000.0, outputDampHz = 10000.0, outputDampOctaves = 2.0;
constexpr double spinLimitHz = 20.0, spin2Hz = 2.4, spin2LimitHz = 12.0, combMs = 22.0, maxCombMs = 100.0;
constexpr float wander2 = 0.3f;
constexpr double bassLowPassHz = 500.0, bassOctaves = 2.0;
constexpr float bassBoost = 0.1f;

// Line ids for the output taps.
enum LineId
{
    // lineFor maps these ids in this order; any id past ap3r2 returns the right side's nested3
    // third line.
    l23, l31, l37, r40, r49, r58, ap2l1, ap2l2, ap2r1, ap2r2, ap3l1, ap3l2, ap3l3, ap3r1, ap3r2, ap3r3
};

struct TapLayout
{
    int line, position;
    float gain;
};

// Output tap gains: each tap into its own side's lines takes them as they are, and each tap into
// the other side's lines takes them negated.
constexpr float g1 = 0.469f, g2 = 0.219f, g3 = 0.064f, g4 = 0.045f;
// Positions are samples at referenceRate, scaled by k in updateNetwork; the two sides differ in
// count, and static_asserts tie each table to tapsL or tapsR.
constexpr TapLayout leftTaps[] {
    { l23, 1, g1 }, { l31, 40, g2 }, { r49, 192, -g2 }, { l31, 276, g2 }, { r40, 110, -g2 }, { r49, 468, -g2 },
    { l37, 1572, g3 }, { ap2l1, 121, g3 }, { ap2l2, 480, g3 }, { ap2r2, 103, -g3 }, { ap3l1, 26, g3 }, { ap3l2, 780, g3 },
    { ap3l3, 1200, g3 }, { ap3r2, 310, -g3 }, { l37, 780, g4 }
};
constexpr TapLayout rightTaps[] {
    { r40, 625, g1 }, { r49, 468, g2 }, { l31, 312, -g2 }, { r49, 24, g2 }, { l37, 36, -g2 }, { l23, 790, -g2 },
    { l31, 189, -g2 }, { r58, 8, g3 }, { ap2r1, 10, g3 }, { ap2r2, 359, g3 }, { ap2l2, 30, -g3 }, { ap3r1, 10, g3 },
    { ap3r2, 109, g3 }, { ap3r3, 1310, g3 }, { ap3l2, 800, -g3 }, { r58, 10, g4 }
};
} // namespace

FigureEightReverb::FigureEightReverb()
{
    spinLfo.setFrequency (spinHz, sampleRate);
    spin2Lfo.setFrequency (spin2Hz, sampleRate);
}

void FigureEightReverb::allocateNetwork()
{
    sizeLines (maxRoomSizeFactor, LineSizer (LineSizer::allocate));
    for (auto& side : sides)
        side.comb.allocate (reverbSizing::prime (maxCombMs, sampleRate / 1000.0));
}

void FigureEightReverb::sizeLines (double roomSizeFactor, const LineSizer& size)
{
    // k scales lengths by rate and room size, while depths use depthScale alone, so at 48 kHz
    // tankDepth 32 becomes about 45.0 (32 * 48000 / 34125) before reverbSizing::prime.
    const double k = sampleRate * roomSizeFactor / referenceRate;
    const double depthScale = sampleRate / referenceRate;
    const int inDepth = reverbSizing::prime (inputDepth, depthScale);
    const int depth = reverbSizing::prime (tankDepth, depthScale);

    for (size_t s = 0; s < 2; ++s)
    {
        auto& side = sides[s];
        const auto& t = tankLengths[s];
        for (size_t i = 0; i < numInputStages; ++i)
            size (side.inputDiffusers[i], reverbSizing::prime (inputLengths[s][i], k), inDepth);
        for (size_t i = 0; i < numCrossStages; ++i)
            size (side.crossDiffusers[i], reverbSizing::prime (crossLengths[s][i], k));
        size (side.a1, reverbSizing::prime (t.a1, k), depth);
        size (side.a2, reverbSizing::prime (t.a2, k), depth);
        // The gap and the three plain delays get no modulation depth.
        size (side.gap, reverbSizing::prime (t.gap, k));
        size (side.first, reverbSizing::prime (t.first, k));
        size (side.second, reverbSizing::prime (t.second, k));
        size (side.third, reverbSizing::prime (t.third, k));
        size (side.nested2, reverbSizing::prime (t.nestedInner, k), 0, reverbSizing::prime (t.nestedSecond, k), 0);
        size (side.nested3, reverbSizing::prime (t.innerMost, k), reverbSizing::prime (t.innerMostDepth, depthScale),
              reverbSizing::prime (t.middleSecond, k), reverbSizing::prime (t.middleThird, k));
    }
}

void FigureEightReverb::updateNetwork()
{
    // Lengths come first; the taps below use the same k, and resetDecay reads roomSize.
    sizeLines (roomSize, LineSizer (LineSizer::setLength));
    for (auto& side : sides)
        side.comb.setLength (reverbSizing::prime (combMs, sampleRate / 1000.0));

    const double k = sampleRate * roomSize / referenceRate;
    static_assert (std::size (leftTaps) == std::tuple_size<decltype (tapsL)>::value);
    static_assert (std::size (rightTaps) == std::tuple_size<decltype (tapsR)>::value);
    // Each tap stores the address of its tank line from lineFor, its position scaled like the
    // lengths, and its gain; ReverbTap::sum reads them every sample.
    for (size_t i = 0; i < tapsL.size(); ++i)
        tapsL[i] = { &lineFor (leftTaps[i].line), reverbSizing::truncated (leftTaps[i].position, k), leftTaps[i].gain };
    for (size_t i = 0; i < tapsR.size(); ++i)
        tapsR[i] = { &lineFor (rightTaps[i].line), reverbSizing::truncated (rightTaps[i].position, k), rightTaps[i].gain };

    // Reapplies the stored cross-diffuser feedback after resizing, then the rate-dependent filters
    // and the decay.
    setOutputDiffusion1 (outputDiffusion);
    updateFilters();
    resetDecay();
}

const ReverbDelay& FigureEightReverb::lineFor (int id) const noexcept
{
    const auto& left = sides[0];
    const auto& right = sides[1];
    switch (id)
    {
        case l23: return left.first;
        case l31: return left.second;
        case l37: return left.third;
        case r40: return right.first;
        case r49: return right.second;
        case r58: return right.third;
        case ap2l1: return left.nested2.innerLine();
        case ap2l2: return left.nested2.secondLine();
        case ap2r1: return right.nested2.innerLine();
        case ap2r2: return right.nested2.secondLine();
        case ap3l1: return left.nested3.innerLine();
        case ap3l2: return left.nested3.secondLine();
        case ap3l3: return left.nested3.thirdLine();
        case ap3r1: return right.nested3.innerLine();
        case ap3r2: return right.nested3.secondLine();
        default: return right.nested3.thirdLine();
    }
}

void FigureEightReverb::updateFilters() noexcept
{
    for (auto& side : sides)
    {
        side.dcCut.setCutoff (dcCutHz, sampleRate);
        side.inputDamp.setLowPass (inputDampHz, sampleRate);
        side.damp.setLowPass (dampHz, sampleRate);
        side.bassAllpass.setAllPass (bassAllpassHz, bassAllpassOctaves, sampleRate);
        side.bassLowPass.setLowPass (bassLowPassHz, bassOctaves, sampleRate);
        // The output low-pass stays at or below sampleRate / 2.5: 10 kHz at 44.1 kHz, but 8820 Hz
        // at 22.05 kHz.
        side.outputLowPass.setLowPass (std::min (outputDampHz, sampleRate / 2.5), outputDampOctaves, sampleRate);
    }
    spinLfo.setFrequency (spinHz, sampleRate);
    spin2Lfo.setFrequency (spin2Hz, sampleRate);
    spinLimitFilter.setLowPass (spinLimitHz, sampleRate);
    spin2LimitFilter.setLowPass (spin2LimitHz, sampleRate);
}

void FigureEightReverb::clearNetwork()
{
    for (auto& side : sides)
    {
        side.dcCut.clear();
        for (auto& d : side.inputDiffusers)
            d.clear();
        for (auto& d : side.crossDiffusers)
            d.clear();
        side.inputDamp.clear();
        side.damp.clear();
        side.bassAllpass.clear();
        side.bassLowPass.clear();
        side.a1.clear();
        side.a2.clear();
        side.gap.clear();
        side.first.clear();
        side.second.clear();
        side.third.clear();
        side.nested2.clear();
        side.nested3.clear();
        side.comb.clear();
        side.outputLowPass.clear();
        // Zeroing last starts the cross loop from silence.
        side.last = 0.0f;
    }
    spinLfo.reset();
    spin2Lfo.reset();
    spinLimitFilter.clear();
    spin2LimitFilter.clear();
    noise.reset();
}

void FigureEightReverb::setRt60 (double seconds)
{
    rt60 = seconds;
    resetDecay();
}

void FigureEightReverb::resetDecay() noexcept
{
    if (rt60 <= 0.0)
    {
        loopGain = decay1 = decay2 = decay3 = 0.0f;
    }
    else
    {
        // Raising the 1 s gains to roomSize / rt60 rescales them: room size 1 and rt60 2 s give
        // loopGain = 0.237^0.5, about 0.487, and decay1 about 0.968.
        const double exponent = roomSize / rt60;
        loopGain = (float) std::pow (crossDecay, exponent);
        decay1 = (float) std::pow (chainDecay1, exponent);
        decay2 = (float) std::pow (chainDecay2, exponent);
        decay3 = (float) std::pow (chainDecay3, exponent);
    }
    // The nested all-passes take the new decays here; a1 and a2 receive decay2 and decay3 per
    // sample in processChunk, which also reads loopGain.
    for (auto& side : sides)
    {
        side.nested2.setOuter (diffusion3, decay2);
        side.nested2.setInner (diffusion4, decay1);
        side.nested3.setOuter (diffusion3, decay2);
        side.nested3.setInner (diffusion4, decay1);
    }
}

void FigureEightReverb::setOutputDiffusion1 (float g) noexcept
{
    outputDiffusion = g;
    // Sets the same feedback on all four cross diffusers of both sides.
    for (auto& side : sides)
        for (auto& d : side.crossDiffusers)
            d.setFeedback (g);
}

void FigureEightReverb::setSpin (double hz) noexcept
{
    // Clamped to 0 through Nyquist.
    spinHz = std::clamp (hz, 0.0, sampleRate / 2.0);
    spinLfo.setFrequency (spinHz, sampleRate);
}

void FigureEightReverb::setBassAllpass (double hz, double bandwidthOctaves) noexcept
{
    bassAllpassHz = hz;
    bassAllpassOctaves = bandwidthOctaves;
    for (auto& side : sides)
        side.bassAllpass.setAllPass (bassAllpassHz, bassAllpassOctaves, sampleRate);
}

void FigureEightReverb::processReplace (const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    // The input and cross diffusers feed nothing back, so each runs over a chunk before the next, in chunks
    // short enough for their block processing; the tank then runs sample by sample.
    int chunk = ModulatedAllpass::maxBlock;
    for (const auto& side : sides)
    {
        for (const auto& d : side.inputDiffusers)
            chunk = std::min (chunk, d.getBlockLimit());
        for (const auto& d : side.crossDiffusers)
            chunk = std::min (chunk, d.getBlockLimit());
    }

    // The tank runs per sample in processChunk, so it adds no limit on chunk size.
    for (int start = 0; start < numSamples; start += chunk)
        processChunk (inL + start, inR + start, outL + start, outR + start, std::min (chunk, numSamples - start));
}

void FigureEightReverb::processChunk (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    auto& left = sides[0];
    auto& right = sides[1];
    const float inputGain = -inputDiffusion;

    // m and -m, the input gain moved up and down by the modulation noise, and the inputs after the DC cut.
    constexpr size_t block = ModulatedAllpass::maxBlock;
    std::array<float, block> modulation, negatedModulation, gainModulation, gainUp, gainDown, diffusedL, diffusedR;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto k = (size_t) i;
        // One noise sample per step drives both the delay wander, together with the spin LFO
        // scaled by wander and low-passed, and the gain wobble fm.
        const float n = noise.next();
        modulation[k] = spinLimitFilter.process ((spinLfo.next() + modulationNoise1 * n) * wander);
        negatedModulation[k] = -1.0f * modulation[k];
        gainModulation[k] = modulationNoise2 * n;
        // gainUp and gainDown move the input diffusers' gain of -inputDiffusion by fm in opposite
        // directions.
        gainUp[k] = inputGain + gainModulation[k];
        gainDown[k] = inputGain + -1.0f * gainModulation[k];
        diffusedL[k] = left.dcCut.process (inL[i]);
        diffusedR[k] = right.dcCut.process (inR[i]);
    }

    // Every input stage's reads first (they come from before the chunk), then the signal through the stages in order.
    constexpr size_t numStages = 2 * numInputStages;
    std::array<ModulatedAllpass*, numStages> stages;
    std::array<const float*, numStages> stageModulation;
    std::array<std::array<float, block>, numStages> delayed;
    std::array<float*, numStages> stageDelayed;
    // Left stages read with -m when even and +m when odd, right stages always with +m; left stages
    // all take gainUp, right ones gainDown when even and gainUp when odd.
    for (size_t s = 0; s < numInputStages; ++s)
    {
        const bool even = s % 2 == 0;
        stages[2 * s] = &left.inputDiffusers[s];
        stages[2 * s + 1] = &right.inputDiffusers[s];
        stageModulation[2 * s] = even ? negatedModulation.data() : modulation.data();
        stageModulation[2 * s + 1] = modulation.data();
    }
    for (size_t k = 0; k < numStages; ++k)
        stageDelayed[k] = delayed[k].data();
    ModulatedAllpass::readBlocks (stages.data(), stageModulation.data(), stageDelayed.data(), (int) numStages, numSamples);
    for (size_t s = 0; s < numInputStages; ++s)
    {
        const bool even = s % 2 == 0;
        left.inputDiffusers[s].writeBlock (diffusedL.data(), gainUp.data(), delayed[2 * s].data(), 1.0f, numSamples);
        right.inputDiffusers[s].writeBlock (diffusedR.data(), even ? gainDown.data() : gainUp.data(), delayed[2 * s + 1].data(), 1.0f, numSamples);
    }

    // The cross diffusers rewrite crossedL and crossedR in place, stage by stage, leaving
    // diffusedL and diffusedR for the tank inputs.
    std::array<float, block> crossedL, crossedR;
    std::copy (diffusedL.begin(), diffusedL.begin() + numSamples, crossedL.begin());
    std::copy (diffusedR.begin(), diffusedR.begin() + numSamples, crossedR.begin());
    for (size_t s = 0; s < numCrossStages; ++s)
    {
        left.crossDiffusers[s].processBlock (crossedL.data(), numSamples);
        right.crossDiffusers[s].processBlock (crossedR.data(), numSamples);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = modulation[(size_t) i];
        const float fm = gainModulation[(size_t) i];
        const float sL = diffusedL[(size_t) i];
        const float sR = diffusedR[(size_t) i];
        const float crossL = crossedL[(size_t) i];
        const float crossR = crossedR[(size_t) i];

        // Each side takes the other side's cross-diffused signal and, below, its previous end, so
        // the loop runs from right.last into the left side and from left.last back into the right.
        float aL = left.inputDamp.process (sL + crossfeed * crossR);
        float aR = right.inputDamp.process (sR + crossfeed * crossL);
        aL += loopGain * (right.last + bassBoost * left.bassLowPass.process (left.bassAllpass.process (right.last)));
        aR += loopGain * (left.last + bassBoost * right.bassLowPass.process (right.bassAllpass.process (left.last)));

        // The right side below mirrors the left with fm and m negated, so the two sides'
        // modulations move in opposite directions.
        float x = left.damp.process (aL);
        x = left.a1.process (x, diffusion1 + fm, decay2, m);
        x = left.gap.process (x);
        x = left.a2.process (x, diffusion2 - fm, decay3, -m);
        x = left.first.process (x);
        x = left.nested2.process (x, 0.0f, 0.0f);
        x = left.second.process (x);
        x = left.nested3.process (x, m, 0.0f);
        // The end passes through flushDenormal before it is kept as last and fed round the loop.
        const float endL = reverbSizing::flushDenormal (left.third.process (x));

        float y = right.damp.process (aR);
        y = right.a1.process (y, diffusion1 - fm, decay2, -m);
        y = right.gap.process (y);
        y = right.a2.process (y, diffusion2 + fm, decay3, m);
        y = right.first.process (y);
        y = right.nested2.process (y, 0.0f, 0.0f);
        y = right.second.process (y);
        y = right.nested3.process (y, -m, 0.0f);
        const float endR = reverbSizing::flushDenormal (right.third.process (y));

        // Both ends are stored only after both sides have run, so each side's input this sample
        // used the other side's end from the previous sample.
        left.last = endL;
        right.last = endR;

        // The wet outputs come only from the taps, not from endL or endR.
        float wetL = ReverbTap::sum (tapsL);
        float wetR = ReverbTap::sum (tapsR);

        const float spin2 = spin2LimitFilter.process (spin2Lfo.next() * wander2);
        // The comb wobble is added on the left and subtracted on the right.
        wetL += spin2 * left.comb.process (wetL);
        wetR -= spin2 * right.comb.process (wetR);

        wetL = left.outputLowPass.process (wetL);
        wetR = right.outputLowPass.process (wetR);

        mixOutput (wetL, wetR, inL[i], inR[i], outL[i], outR[i]);
    }
}
