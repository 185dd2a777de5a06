/*
 * Runs a stereo feedback delay network of eight lines. Each side's input loses its DC and passes
 * ten modulated all-pass diffusers. Each line reads its modulated delay, applies a high and a low
 * shelf, adds one side's diffused input and runs the sum through its own modulated diffuser
 * all-pass. The eight diffuser outputs are mixed by an 8-point Hadamard butterfly, scaled by each
 * line's gain and pushed back into the delays, while signed sums of them, wobbled by a spin comb
 * and band-limited, form the output. updateNetwork resizes every line before updateDecay, which
 * derives gains and shelves from those lengths; processReplace splits blocks into chunks that
 * processChunk runs as block passes.
 */
#include "FdnReverb.h"

#include "ReverbSizing.h"

#include <cmath>

namespace
{
// Line totals and their diffusers, in seconds; the diffuser is part of the total.
constexpr std::array<double, FdnReverb::numLines> lineSeconds { .153129, .210389, .127837, .256891, .174713, .192303, .125000, .219991 };
constexpr std::array<double, FdnReverb::numLines> diffuserSeconds { .020346, .024421, .031604, .027333, .022904, .029291, .013458, .019123 };
constexpr double lineModulationMs = 1.0;

// The input diffuser lengths are samples at this rate: at 48 kHz and room size 1 the first left
// one, 617, scales by 48000 / 34125 to about 867.9 before reverbSizing::prime.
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
// The butterfly in processChunk has entries of plus or minus one and so gains sqrt(8); this scale
// makes it norm-preserving, leaving each line's decay to the pow term in updateDecay.
const float hadamardScale = 1.0f / std::sqrt (8.0f);
} // namespace

FdnReverb::FdnReverb()
{
    lfo1.setFrequency (lfo1Hz, sampleRate);
    lfo2.setFrequency (lfo2Hz, sampleRate);
}

void FdnReverb::allocateNetwork()
{
    // Allocates at maxRoomSizeFactor so that the lengths updateNetwork later sets from roomSize
    // fit, as long as roomSize does not exceed that factor.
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
    // Input diffusers scale their lengths by rate and room size, but their modulation depth by the
    // rate alone.
    const double kIn = sampleRate * roomSizeFactor / diffusionReferenceRate;
    const int inDepth = reverbSizing::prime (inputDepth, sampleRate / diffusionReferenceRate);
    for (size_t s = 0; s < 2; ++s)
        for (size_t i = 0; i < numInputStages; ++i)
            size (sides[s].inputDiffusers[i], reverbSizing::prime (inputLengths[s][i], kIn), inDepth);
}

void FdnReverb::updateNetwork()
{
    // sizeLines comes first because updateDecay reads the new line lengths; spin and wander are
    // reapplied since their settings depend on sampleRate.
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

// The crossovers are clamped to 0 through Nyquist before updateDecay redesigns the shelves.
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
        // A zero or negative rt60 silences the feedback, and the shelves keep their previous
        // settings.
        if (rt60 <= 0.0)
        {
            line.gain = 0.0f;
            continue;
        }
        // Decay measured over the whole allocated line, modulation padding included.
        const double lineSamples = line.delay.getLength() + line.diffuser.getLength() + 2.0 * reverbSizing::truncated (lineModulationMs / 1000.0, sampleRate);
        // t is one trip round the line as a fraction of rt60, and 10^(-3t) is -60t dB, so the loop
        // falls 60 dB over rt60. For about 7446 samples at 48 kHz with rt60 2 s, t is about 0.0776
        // and the gain is 0.3536 * 0.585, about 0.207.
        const double t = lineSamples / (rt60 * sampleRate);
        line.gain = hadamardScale * (float) std::pow (10.0, -3.0 * t);
        // A band's decay factor stretches its decay time: with t about 0.0776, factor 1.3 gives
        // about +1.07 dB and 0.3 about -10.9 dB; a factor of zero or below gives -100 dB, all but
        // cutting that band.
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
    // Clamped to maxWanderMs, the length allocateNetwork gave the combs, so setLength stays within
    // them.
    wanderMs = std::clamp (ms, 0.0, maxWanderMs);
    for (auto& side : sides)
        side.comb.setLength (reverbSizing::prime (wanderMs, sampleRate / 1000.0));
}

void FdnReverb::processReplace (const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    // Chunks no longer than any line's or all-pass's block limit: within one, every read of a line or all-pass
    // lands on samples written before it, so the network can run as passes over the chunk, each stage's
    // reads before its writes, with the operations of running it sample by sample.
    int chunk = ModulatedAllpass::maxBlock;
    for (const auto& side : sides)
        for (const auto& d : side.inputDiffusers)
            chunk = std::min (chunk, d.getBlockLimit());
    for (const auto& line : lines)
        chunk = std::min ({ chunk, line.delay.getBlockLimit(), line.diffuser.getBlockLimit() });

    // An empty block runs no chunk; the last chunk may be shorter than the rest.
    for (int start = 0; start < numSamples; start += chunk)
        processChunk (inL + start, inR + start, outL + start, outR + start, std::min (chunk, numSamples - start));
}

void FdnReverb::processChunk (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    auto& left = sides[0];
    auto& right = sides[1];

    // The two modulators, then the same negated (the sign of every other stage).
    std::array<std::array<float, ModulatedAllpass::maxBlock>, 4> modulation;
    std::array<float, ModulatedAllpass::maxBlock> gains, diffusedL, diffusedR;
    // One pass fills the four modulation rows, a constant gain row of -inputDiffusion and the
    // DC-cut inputs for every sample of the chunk.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto k = (size_t) i;
        modulation[0][k] = lfo1Filter.process (lfo1.next() * lfoFactor);
        modulation[1][k] = lfo2Filter.process (lfo2.next() * lfoFactor);
        modulation[2][k] = -1.0f * modulation[0][k];
        modulation[3][k] = -1.0f * modulation[1][k];
        gains[k] = -inputDiffusion;
        diffusedL[k] = left.dcCut.process (inL[i]);
        diffusedR[k] = right.dcCut.process (inR[i]);
    }
    // Every stage's reads first (they come from before the chunk), then the signal through the stages in order.
    constexpr size_t numStages = 2 * numInputStages;
    std::array<ModulatedAllpass*, numStages> stages;
    std::array<const float*, numStages> stageModulation;
    std::array<std::array<float, ModulatedAllpass::maxBlock>, numStages> delayed;
    std::array<float*, numStages> stageDelayed;
    // Left stage s reads with -lfo1 when s is even and +lfo1 when odd; right stage s reads with
    // +lfo2 when even and -lfo2 when odd.
    for (size_t s = 0; s < numInputStages; ++s)
    {
        const bool even = s % 2 == 0;
        stages[2 * s] = &left.inputDiffusers[s];
        stages[2 * s + 1] = &right.inputDiffusers[s];
        stageModulation[2 * s] = modulation[even ? 2 : 0].data();
        stageModulation[2 * s + 1] = modulation[even ? 1 : 3].data();
    }
    for (size_t k = 0; k < numStages; ++k)
        stageDelayed[k] = delayed[k].data();
    // One call reads all twenty stages before any writeBlock, which the chunk limit allows.
    ModulatedAllpass::readBlocks (stages.data(), stageModulation.data(), stageDelayed.data(), (int) numStages, numSamples);
    for (size_t s = 0; s < numInputStages; ++s)
    {
        // The same diffusedL and diffusedR buffers go to every stage in turn, left and right in
        // step.
        left.inputDiffusers[s].writeBlock (diffusedL.data(), gains.data(), delayed[2 * s].data(), 1.0f, numSamples);
        right.inputDiffusers[s].writeBlock (diffusedR.data(), gains.data(), delayed[2 * s + 1].data(), 1.0f, numSamples);
    }

    // The lines' delayed outputs, through their shelves (each line's own recursion, all eight lines per sample).
    constexpr size_t block = ModulatedAllpass::maxBlock;
    std::array<std::array<float, block>, numLines> fed, lineDelayed, x;
    std::array<ModulatedAllpass*, numLines> delays, diffusers;
    std::array<const float*, numLines> delayModulation, diffuserModulation;
    std::array<float*, numLines> fedRows, diffuserRows;
    for (size_t l = 0; l < numLines; ++l)
    {
        // Line l reads its delay at sign * mod and its diffuser at -sign * mod, sign alternating from +1.
        const bool even = l % 2 == 0;
        const size_t modulator = l < 4 ? 0 : 1;
        delays[l] = &lines[l].delay;
        diffusers[l] = &lines[l].diffuser;
        delayModulation[l] = modulation[even ? modulator : modulator + 2].data();
        diffuserModulation[l] = modulation[even ? modulator + 2 : modulator].data();
        fedRows[l] = fed[l].data();
        diffuserRows[l] = lineDelayed[l].data();
    }
    // Both reads come before the diffusers and delays are written later in this chunk.
    ModulatedAllpass::readBlocks (delays.data(), delayModulation.data(), fedRows.data(), (int) numLines, numSamples);
    ModulatedAllpass::readBlocks (diffusers.data(), diffuserModulation.data(), diffuserRows.data(), (int) numLines, numSamples);
    // Each line's high shelf runs before its low shelf, sample by sample, since both filters keep
    // state.
    for (int i = 0; i < numSamples; ++i)
        for (size_t l = 0; l < numLines; ++l)
            fed[l][(size_t) i] = lines[l].lowShelf.process (lines[l].highShelf.process (fed[l][(size_t) i]));

    // Into the diffusers: the shelved line plus the diffused input, left into lines 0 to 3, right into 4 to 7.
    std::array<float, block> feedbackUp, feedbackDown;
    std::fill_n (feedbackUp.begin(), numSamples, 1.0f * allpassFeedback);
    std::fill_n (feedbackDown.begin(), numSamples, -1.0f * allpassFeedback);
    for (size_t l = 0; l < numLines; ++l)
    {
        const auto& diffused = l < 4 ? diffusedL : diffusedR;
        const float polarity = (l % 4) < 2 ? 1.0f : -1.0f;
        for (int i = 0; i < numSamples; ++i)
            x[l][(size_t) i] = fed[l][(size_t) i] + diffused[(size_t) i] * polarity;
        lines[l].diffuser.writeBlock (x[l].data(), l % 2 == 0 ? feedbackUp.data() : feedbackDown.data(), lineDelayed[l].data(), 1.0f, numSamples);
    }

    // Mixed by the Hadamard matrix back into the lines.
    std::array<std::array<float, block>, numLines> pushed;
    // Spans of 1, 2 and 4 make the three butterfly stages of the 8-point Hadamard transform; h[0]
    // ends as the sum of all eight inputs.
    for (int i = 0; i < numSamples; ++i)
    {
        std::array<float, numLines> h;
        for (size_t l = 0; l < numLines; ++l)
            h[l] = x[l][(size_t) i];
        for (size_t span = 1; span < numLines; span *= 2)
            for (size_t a = 0; a < numLines; a += 2 * span)
                for (size_t b = a; b < a + span; ++b)
                {
                    const float p = h[b], q = h[b + span];
                    h[b] = p + q;
                    h[b + span] = p - q;
                }
        for (size_t l = 0; l < numLines; ++l)
            pushed[l][(size_t) i] = reverbSizing::flushDenormal (lines[l].gain * h[l]);
    }
    // The delays are pushed only after every line's mixed value is known, since each value draws
    // on all eight lines.
    for (size_t l = 0; l < numLines; ++l)
        lines[l].delay.pushBlock (pushed[l].data(), numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto k = (size_t) i;
        // Each output side sums only the four lines its own input feeds, with alternating signs.
        float wetL = outputGain * (x[0][k] - x[1][k] + x[2][k] - x[3][k]);
        float wetR = outputGain * (x[4][k] + x[5][k] - x[6][k] - x[7][k]);

        const float spin = spinFilter.process (spinLfo.next() * spinFactor);
        // The spin moves the two channels opposite ways: it is added on the left comb and
        // subtracted on the right.
        wetL += spin * left.comb.process (wetL);
        wetR -= spin * right.comb.process (wetR);

        wetL = left.lowPass.process (left.highPass.process (wetL));
        wetR = right.lowPass.process (right.highPass.process (wetR));

        mixOutput (wetL, wetR, inL[i], inR[i], outL[i], outR[i]);
    }
}
