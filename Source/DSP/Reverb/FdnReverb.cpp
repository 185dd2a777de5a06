#include "FdnReverb.h"

#include "ReverbSizing.h"

#include <cmath>

namespace
{
// Line totals and their diffusers, in seconds; the diffuser is part of the total.
constexpr std::array<double, FdnReverb::numLines> lineSeconds { .153129, .210389, .127837, .256891, .174713, .192303, .125000, .219991 };
constexpr std::array<double, FdnReverb::numLines> diffuserSeconds { .020346, .024421, .031604, .027333, .022904, .029291, .013458, .019123 };
constexpr double lineModulationMs = 1.0;

constexpr double diffusionReferenceRate = 34125.0; // Hz
constexpr std::array<int, FdnReverb::numInputStages> inputLengths[2] {
    { 617, 535, 434, 347, 218, 162, 144, 122, 109, 74 },
    { 603, 547, 416, 364, 236, 162, 140, 131, 111, 79 }
};
constexpr int inputDepth = 10;

constexpr double dcCutHz = 2.5, outputLowPassHz = 10000.0, outputHighPassHz = 4.0;
constexpr double lfo1Hz = 0.9, lfo2Hz = 1.3;
constexpr float lfoFactor = 0.31f;
constexpr double maxWanderMs = 100.0;
constexpr float outputGain = 0.2f;
const float hadamardScale = 1.0f / std::sqrt (8.0f);

// Per line: the sign of its modulation and feedback, and of the input it takes from its side.
constexpr std::array<float, FdnReverb::numLines> lineSigns { 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f };
constexpr std::array<float, FdnReverb::numLines> inputSigns { 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f };

using Lanes = std::array<float, FdnReverb::numLines>;

// The eight lines' modulated all-passes run side by side through a block: the read point and the
// interpolation, ModulatedAllpass's own arithmetic in the same order, are loops over the lines that
// the compiler turns into four-wide vector operations; only the taps are fetched one line at a time.
// The all-passes' state is taken at the block's start and handed back at its end.
struct AllpassBank
{
    Lanes length, depth, longest, interpolated;
    std::array<float*, FdnReverb::numLines> storage;
    std::array<int, FdnReverb::numLines> mask, position;

    void load (const std::array<ModulatedAllpass*, FdnReverb::numLines>& allpasses) noexcept
    {
        for (size_t l = 0; l < allpasses.size(); ++l)
        {
            auto& allpass = *allpasses[l];
            length[l] = allpass.getLengthSamples();
            depth[l] = allpass.getDepthSamples();
            longest[l] = allpass.getLongestDelay();
            interpolated[l] = allpass.getInterpolated();
            storage[l] = allpass.getLine().getStorage();
            mask[l] = allpass.getLine().getStorageSize() - 1;
            position[l] = allpass.getLine().getWritePosition();
        }
    }

    void store (const std::array<ModulatedAllpass*, FdnReverb::numLines>& allpasses) const noexcept
    {
        for (size_t l = 0; l < allpasses.size(); ++l)
        {
            allpasses[l]->setInterpolated (interpolated[l]);
            allpasses[l]->getLine().setWritePosition (position[l]);
        }
    }

    // ModulatedAllpass::read of every line, u moving each read point.
    void read (const Lanes& u, Lanes& out) noexcept
    {
        Lanes eta, older, newer;
        std::array<int, FdnReverb::numLines> whole;
        for (size_t l = 0; l < whole.size(); ++l)
        {
            const float d = std::clamp (length[l] + depth[l] * std::clamp (u[l], -1.0f, 1.0f), 2.0f, longest[l]);
            int w = (int) d;
            if ((float) w >= d)
                --w;
            whole[l] = w;
            eta[l] = 1.0f - (d - (float) w);
        }
        for (size_t l = 0; l < whole.size(); ++l)
        {
            older[l] = storage[l][(size_t) ((position[l] - (whole[l] + 1)) & mask[l])];
            newer[l] = storage[l][(size_t) ((position[l] - whole[l]) & mask[l])];
        }
        for (size_t l = 0; l < whole.size(); ++l)
        {
            interpolated[l] = reverbSizing::flushDenormal (older[l] + eta[l] * (newer[l] - interpolated[l]));
            out[l] = interpolated[l];
        }
    }

    void write (const Lanes& x) noexcept
    {
        for (size_t l = 0; l < x.size(); ++l)
        {
            storage[l][(size_t) position[l]] = x[l];
            position[l] = (position[l] + 1) & mask[l];
        }
    }
};

// RbjBiquad::process of every line in place, side by side in the same way.
struct ShelfBank
{
    Lanes b0, b1, b2, a1, a2, s1, s2;

    void load (const std::array<RbjBiquad*, FdnReverb::numLines>& sections) noexcept
    {
        for (size_t l = 0; l < sections.size(); ++l)
        {
            const auto c = sections[l]->getCoefficients();
            b0[l] = c.b0;
            b1[l] = c.b1;
            b2[l] = c.b2;
            a1[l] = c.a1;
            a2[l] = c.a2;
            s1[l] = sections[l]->getState1();
            s2[l] = sections[l]->getState2();
        }
    }

    void store (const std::array<RbjBiquad*, FdnReverb::numLines>& sections) const noexcept
    {
        for (size_t l = 0; l < sections.size(); ++l)
            sections[l]->setState (s1[l], s2[l]);
    }

    void process (Lanes& x) noexcept
    {
        for (size_t l = 0; l < x.size(); ++l)
        {
            const float in = x[l];
            const float y = b0[l] * in + s1[l];
            const float next1 = b1[l] * in - a1[l] * y + s2[l];
            const float next2 = b2[l] * in - a2[l] * y;
            const bool silent = reverbSizing::vanishes (in) & reverbSizing::vanishes (next1) & reverbSizing::vanishes (next2);
            s1[l] = silent ? 0.0f : next1;
            s2[l] = silent ? 0.0f : next2;
            x[l] = silent ? 0.0f : y;
        }
    }
};
} // namespace

FdnReverb::FdnReverb()
{
    lfo1.setFrequency (lfo1Hz, sampleRate);
    lfo2.setFrequency (lfo2Hz, sampleRate);
}

void FdnReverb::allocateNetwork()
{
    sizeLines (maxRoomSizeFactor, LineSizer (LineSizer::allocate));
    for (auto& side : sides)
        side.comb.allocate (reverbSizing::prime (maxWanderMs, sampleRate / 1000.0));
}

void FdnReverb::sizeLines (double roomSizeFactor, const LineSizer& size)
{
    const double k = sampleRate * roomSizeFactor;
    const int depth = reverbSizing::truncated (lineModulationMs / 1000.0, sampleRate);
    for (size_t i = 0; i < numLines; ++i)
    {
        size (lines[i].delay, reverbSizing::prime (lineSeconds[i] - diffuserSeconds[i], k), depth);
        size (lines[i].diffuser, reverbSizing::prime (diffuserSeconds[i], k), depth);
    }
    const double kIn = sampleRate * roomSizeFactor / diffusionReferenceRate;
    const int inDepth = reverbSizing::prime (inputDepth, sampleRate / diffusionReferenceRate);
    for (size_t s = 0; s < 2; ++s)
        for (size_t i = 0; i < numInputStages; ++i)
            size (sides[s].inputDiffusers[i], reverbSizing::prime (inputLengths[s][i], kIn), inDepth);
}

void FdnReverb::updateNetwork()
{
    sizeLines (roomSize, LineSizer (LineSizer::setLength));
    for (auto& side : sides)
    {
        side.dcCut.setCutoff (dcCutHz, sampleRate);
        side.highPass.setHighPass (outputHighPassHz, sampleRate);
        side.lowPass.setLowPass (outputLowPassHz, sampleRate);
    }
    lfo1.setFrequency (lfo1Hz, sampleRate);
    lfo2.setFrequency (lfo2Hz, sampleRate);
    lfo1Filter.setLowPass (lfo1Hz, sampleRate);
    lfo2Filter.setLowPass (lfo2Hz, sampleRate);
    setSpin (spinHz);
    setWander (wanderMs);
    updateDecay();
}

void FdnReverb::clearNetwork()
{
    for (auto& line : lines)
    {
        line.delay.clear();
        line.diffuser.clear();
        line.highShelf.clear();
        line.lowShelf.clear();
    }
    for (auto& side : sides)
    {
        side.dcCut.clear();
        for (auto& d : side.inputDiffusers)
            d.clear();
        side.comb.clear();
        side.highPass.clear();
        side.lowPass.clear();
    }
    lfo1.reset();
    lfo2.reset();
    spinLfo.reset();
    lfo1Filter.clear();
    lfo2Filter.clear();
    spinFilter.clear();
}

void FdnReverb::setRt60 (double seconds)
{
    rt60 = seconds;
    updateDecay();
}

void FdnReverb::setLowCrossover (double hz)
{
    lowCrossoverHz = std::clamp (hz, 0.0, sampleRate / 2.0);
    updateDecay();
}

void FdnReverb::setLoopDamp (double hz)
{
    highCrossoverHz = std::clamp (hz, 0.0, sampleRate / 2.0);
    updateDecay();
}

void FdnReverb::setLowDecayFactor (double f)
{
    lowDecayFactor = f;
    updateDecay();
}

void FdnReverb::setHighDecayFactor (double f)
{
    highDecayFactor = f;
    updateDecay();
}

void FdnReverb::updateDecay() noexcept
{
    for (auto& line : lines)
    {
        if (rt60 <= 0.0)
        {
            line.gain = 0.0f;
            continue;
        }
        // Decay measured over the whole allocated line, modulation padding included.
        const double lineSamples = line.delay.getLength() + line.diffuser.getLength() + 2.0 * reverbSizing::truncated (lineModulationMs / 1000.0, sampleRate);
        const double t = lineSamples / (rt60 * sampleRate);
        line.gain = hadamardScale * (float) std::pow (10.0, -3.0 * t);
        const auto shelfDb = [t] (double factor) { return factor > 0.0 ? -60.0 * t * (1.0 / factor - 1.0) : -100.0; };
        line.highShelf.setHighShelf (highCrossoverHz, shelfDb (highDecayFactor), sampleRate);
        line.lowShelf.setLowShelf (lowCrossoverHz, shelfDb (lowDecayFactor), sampleRate);
    }
}

void FdnReverb::setSpin (double hz) noexcept
{
    spinHz = std::clamp (hz, 0.0, sampleRate / 2.0);
    spinLfo.setFrequency (spinHz, sampleRate);
    spinFilter.setLowPass (spinHz, sampleRate);
}

void FdnReverb::setWander (double ms) noexcept
{
    wanderMs = std::clamp (ms, 0.0, maxWanderMs);
    for (auto& side : sides)
        side.comb.setLength (reverbSizing::prime (wanderMs, sampleRate / 1000.0));
}

void FdnReverb::processReplace (const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    auto& left = sides[0];
    auto& right = sides[1];

    std::array<ModulatedAllpass*, numLines> delays, diffusers;
    std::array<RbjBiquad*, numLines> highShelves, lowShelves;
    std::array<float, numLines> gains;
    for (size_t l = 0; l < numLines; ++l)
    {
        delays[l] = &lines[l].delay;
        diffusers[l] = &lines[l].diffuser;
        highShelves[l] = &lines[l].highShelf;
        lowShelves[l] = &lines[l].lowShelf;
        gains[l] = lines[l].gain;
    }

    AllpassBank delayBank, diffuserBank;
    ShelfBank highBank, lowBank;
    delayBank.load (delays);
    diffuserBank.load (diffusers);
    highBank.load (highShelves);
    lowBank.load (lowShelves);

    for (int i = 0; i < numSamples; ++i)
    {
        const float mod1 = lfo1Filter.process (lfo1.next() * lfoFactor);
        const float mod2 = lfo2Filter.process (lfo2.next() * lfoFactor);

        float sL = left.dcCut.process (inL[i]);
        float sR = right.dcCut.process (inR[i]);
        for (size_t s = 0; s < numInputStages; ++s)
        {
            const float sign = s % 2 == 0 ? 1.0f : -1.0f;
            sL = left.inputDiffusers[s].process (sL, -inputDiffusion, 1.0f, -sign * mod1);
            sR = right.inputDiffusers[s].process (sR, -inputDiffusion, 1.0f, sign * mod2);
        }

        // Each line: its modulated delay, the two shelves, then its diffusing all-pass (a plain
        // ModulatedAllpass::process with no loss), every step taken for all eight lines at once.
        Lanes u, fed;
        for (size_t l = 0; l < numLines; ++l)
            u[l] = lineSigns[l] * (l < 4 ? mod1 : mod2);
        delayBank.read (u, fed);
        highBank.process (fed);
        lowBank.process (fed);

        Lanes z, v, x;
        for (size_t l = 0; l < numLines; ++l)
            u[l] = -lineSigns[l] * (l < 4 ? mod1 : mod2);
        diffuserBank.read (u, z);
        for (size_t l = 0; l < numLines; ++l)
        {
            const float gain = lineSigns[l] * allpassFeedback;
            const float input = (l < 4 ? sL : sR) * inputSigns[l];
            v[l] = reverbSizing::flushDenormal ((fed[l] + input) + gain * z[l]);
            x[l] = z[l] - gain * v[l];
        }
        diffuserBank.write (v);

        auto h = x;
        for (size_t span = 1; span < numLines; span *= 2)
            for (size_t a = 0; a < numLines; a += 2 * span)
                for (size_t b = a; b < a + span; ++b)
                {
                    const float p = h[b], q = h[b + span];
                    h[b] = p + q;
                    h[b + span] = p - q;
                }
        for (size_t l = 0; l < numLines; ++l)
            h[l] = reverbSizing::flushDenormal (gains[l] * h[l]);
        delayBank.write (h);

        float wetL = outputGain * (x[0] - x[1] + x[2] - x[3]);
        float wetR = outputGain * (x[4] + x[5] - x[6] - x[7]);

        const float spin = spinFilter.process (spinLfo.next() * spinFactor);
        wetL += spin * left.comb.process (wetL);
        wetR -= spin * right.comb.process (wetR);

        wetL = left.lowPass.process (left.highPass.process (wetL));
        wetR = right.lowPass.process (right.highPass.process (wetR));

        mixOutput (wetL, wetR, inL[i], inR[i], outL[i], outR[i]);
    }

    delayBank.store (delays);
    diffuserBank.store (diffusers);
    highBank.store (highShelves);
    lowBank.store (lowShelves);
}
