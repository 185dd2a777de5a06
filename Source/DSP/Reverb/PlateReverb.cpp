/*
 * Implements a plate reverb in a figure-eight layout. A mono input sum passes a DC cut, a low-pass
 * and four all-pass diffusers, then feeds two halves. Each half runs a modulated all-pass, delay,
 * damping low-pass, all-pass and delay, and its end is fed into the other half's start on the next
 * sample. Line lengths and tap positions are tabled at a reference rate and scaled by sample rate
 * and room size. Each side's output sums seven signed taps through a low-pass before mixOutput.
 */
#include "PlateReverb.h"

#include "ReverbSizing.h"

#include <cmath>

namespace
{
constexpr double referenceRate = 29761.0; // Hz, the rate the lengths below were drawn for
constexpr std::array<int, 4> inputLengths { 142, 107, 379, 277 };
constexpr int modulatedLengths[2] { 672, 908 };
constexpr int allpassLengths[2] { 1800, 2656 };
constexpr int firstDelays[2] { 4453, 4217 };  // D30, D54
constexpr int secondDelays[2] { 3720, 3163 }; // D39, D63
constexpr int modulationDepth = 32;

constexpr double inputDampHz = 10000.0, dampHz = 4000.0, outputDampHz = 10000.0;
constexpr float minAutoDiffusion = 0.25f, maxAutoDiffusion = 0.5f, autoDiffusionOffset = 0.15f;

enum LineId
{
    d30, d39, d54, d63, ap33, ap59
};

struct TapLayout
{
    int line, position;
    float gain;
};

// Each side taps lines of both halves with unit gains of either sign. Positions are given at the
// reference rate and are scaled in updateNetwork like the lines.
constexpr TapLayout leftTaps[] { { d54, 266, 1 }, { d54, 2974, 1 }, { ap59, 1913, -1 }, { d63, 1996, 1 },
                               { d30, 1990, -1 }, { ap33, 187, -1 }, { d39, 1066, -1 } };
constexpr TapLayout rightTaps[] { { d30, 353, 1 }, { d30, 3627, 1 }, { ap33, 1228, -1 }, { d39, 2673, 1 },
                                { d54, 2111, -1 }, { ap59, 335, -1 }, { d63, 121, -1 } };
} // namespace

PlateReverb::PlateReverb() = default;

void PlateReverb::allocateNetwork()
{
    // Storage is sized for maxRoomSizeFactor, so the length walk in updateNetwork reuses it
    // without allocating while roomSize stays within that factor.
    sizeLines (maxRoomSizeFactor, LineSizer (LineSizer::allocate));
}

void PlateReverb::sizeLines (double roomSizeFactor, const LineSizer& size)
{
    // k rescales a tabled length. At 48 kHz and room size 1, k is about 1.613, so 142 scales to
    // about 229.
    const double k = sampleRate * roomSizeFactor / referenceRate;
    // Depth follows the sample rate only, not room size, so the modulation excursion in seconds
    // stays fixed as the room grows.
    const int depth = reverbSizing::truncated (modulationDepth, sampleRate / referenceRate);
    for (size_t i = 0; i < inputDiffusers.size(); ++i)
        size (inputDiffusers[i], reverbSizing::truncated (inputLengths[i], k));
    for (size_t h = 0; h < 2; ++h)
    {
        auto& half = halves[h];
        size (half.modulated, reverbSizing::truncated (modulatedLengths[h], k), depth);
        size (half.first, reverbSizing::truncated (firstDelays[h], k));
        size (half.allpass, reverbSizing::truncated (allpassLengths[h], k));
        size (half.second, reverbSizing::truncated (secondDelays[h], k));
    }
}

void PlateReverb::updateNetwork()
{
    sizeLines (roomSize, LineSizer (LineSizer::setLength));
    const double k = sampleRate * roomSize / referenceRate;
    for (auto& half : halves)
        half.damp.setLowPass (dampHz, sampleRate);

    // ap33 and ap59 map to the storage inside each half's decay all-pass. Any id not matched
    // earlier falls to half 1's all-pass line.
    const auto lineFor = [this] (int id) -> const ReverbDelay&
    {
        switch (id)
        {
            case d30: return halves[0].first;
            case d39: return halves[0].second;
            case d54: return halves[1].first;
            case d63: return halves[1].second;
            case ap33: return halves[0].allpass.getLine();
            default: return halves[1].allpass.getLine();
        }
    };
    for (size_t i = 0; i < tapsL.size(); ++i)
    {
        tapsL[i] = { &lineFor (leftTaps[i].line), reverbSizing::truncated (leftTaps[i].position, k), leftTaps[i].gain };
        tapsR[i] = { &lineFor (rightTaps[i].line), reverbSizing::truncated (rightTaps[i].position, k), rightTaps[i].gain };
    }

    inputDamp.setLowPass (inputDampHz, sampleRate);
    outputDampL.setLowPass (outputDampHz, sampleRate);
    outputDampR.setLowPass (outputDampHz, sampleRate);
    dcCut.setCutoff (dcCutHz, sampleRate);
    setSpin (spinHz);
    setSpinLimit (spinLimitHz);
    // setRt60 comes last because its decay is computed from the delay lengths sizeLines has just
    // set.
    setRt60 (rt60);
}

void PlateReverb::clearNetwork()
{
    dcCut.clear();
    inputDamp.clear();
    outputDampL.clear();
    outputDampR.clear();
    for (auto& d : inputDiffusers)
        d.clear();
    for (auto& half : halves)
    {
        half.modulated.clear();
        half.first.clear();
        half.second.clear();
        half.damp.clear();
        half.allpass.clear();
        half.last = 0.0f;
    }
    lfo1.reset();
    lfo2.reset();
    limit1.clear();
    limit2.clear();
    noise.reset();
}

void PlateReverb::setRt60 (double seconds)
{
    rt60 = seconds;
    const int meanDelay = (halves[0].first.getLength() + halves[0].second.getLength() + halves[1].first.getLength()
                           + halves[1].second.getLength())
                          / 4;
    // This is the gain per mean loop pass for a 60 dB fall over rt60. For example, a mean of 4000
    // samples with rt60 of 2 s at 48 kHz gives 10^(-0.125), about 0.750; an rt60 of zero or less
    // mutes the loop.
    decay = rt60 > 0.0 ? (float) std::pow (10.0, -3.0 * meanDelay / (rt60 * sampleRate)) : 0.0f;
    // Dattorro's rule for the second decay diffusion, re-applied at every decay setting.
    decayDiffusion2 = std::clamp (decay + autoDiffusionOffset, minAutoDiffusion, maxAutoDiffusion);
}

void PlateReverb::setDcCut (double hz) noexcept
{
    dcCutHz = std::clamp (hz, 0.0, sampleRate / 2.0);
    dcCut.setCutoff (dcCutHz, sampleRate);
}

void PlateReverb::setSpin (double hz) noexcept
{
    spinHz = std::clamp (hz, 0.0, sampleRate / 2.0);
    lfo1.setFrequency (spinHz, sampleRate);
    // The second LFO runs spinDifferenceHz above the first and stops along with it when spin is
    // zero.
    lfo2.setFrequency (spinHz > 0.0 ? spinHz + spinDifferenceHz : 0.0, sampleRate);
}

void PlateReverb::setSpinDifference (double hz) noexcept
{
    spinDifferenceHz = std::clamp (hz, 0.0, sampleRate / 2.0);
    setSpin (spinHz);
}

void PlateReverb::setSpinLimit (double hz) noexcept
{
    spinLimitHz = std::clamp (hz, 0.0, sampleRate / 2.0);
    limit1.setLowPass (spinLimitHz, sampleRate);
    limit2.setLowPass (spinLimitHz, sampleRate);
}

void PlateReverb::processReplace (const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    auto& left = halves[0];
    auto& right = halves[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const float n = noise.next();
        // Noise enters the two modulators with opposite signs, so the halves drift apart. The
        // limit filters low-pass each sum before it moves a read point.
        const float m1 = limit1.process ((lfo1.next() + modulationNoise1 * n) * wander);
        const float m2 = limit2.process ((lfo2.next() - modulationNoise1 * n) * wander);
        const float fm = modulationNoise2 * n;

        float s = inputDamp.process (dcCut.process (0.5f * (inL[i] + inR[i])));
        // Feedback is set on every sample, so changes to the diffusion amounts take effect at
        // once: the first pair uses inputDiffusion1 and the second pair inputDiffusion2.
        inputDiffusers[0].setFeedback (-inputDiffusion1);
        inputDiffusers[1].setFeedback (-inputDiffusion1);
        inputDiffusers[2].setFeedback (-inputDiffusion2);
        inputDiffusers[3].setFeedback (-inputDiffusion2);
        for (auto& d : inputDiffusers)
            s = d.process (s);

        left.allpass.setFeedback (-decayDiffusion1);
        right.allpass.setFeedback (-decayDiffusion1);

        // Each half takes the diffused input plus the other half's previous-sample end scaled by
        // decay. fm raises the feedback on the left and lowers it on the right.
        float x = left.modulated.process (s + decay * right.last, decayDiffusion2 + fm, 1.0f, m1);
        x = left.damp.process (left.first.process (x)) * decay;
        const float endL = reverbSizing::flushDenormal (left.second.process (left.allpass.process (x)));

        float y = right.modulated.process (s + decay * left.last, decayDiffusion2 - fm, 1.0f, m2);
        y = right.damp.process (right.first.process (y)) * decay;
        const float endR = reverbSizing::flushDenormal (right.second.process (right.allpass.process (y)));

        // The ends are stored only after both halves have run, so each half read the other's end
        // from the previous sample.
        left.last = endL;
        right.last = endR;

        const float wetL = outputDampL.process (ReverbTap::sum (tapsL));
        const float wetR = outputDampR.process (ReverbTap::sum (tapsR));
        mixOutput (wetL, wetR, inL[i], inR[i], outL[i], outR[i]);
    }
}
