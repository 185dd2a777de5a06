#include "LivePitchShifter.h"

#include <cmath>
#include <rubberband/RubberBandStretcher.h>

namespace
{
using Stretcher = RubberBand::RubberBandStretcher;

constexpr int scratchFrames = 2048;
constexpr int burstHeadroomFrames = 8192; // the stretcher hands over several hundred frames at a time
constexpr int spliceFadeFrames = 64;
constexpr double measureBurstSeconds = 0.1;
constexpr double measureBurstHz = 400.0; // at the output, whatever the pitch

// Pitch steps (semitones) whose resampler tables are the largest any 0.1-semitone step of the
// -24..+24 range needs, found by measurement; visited twice because the resampler keeps two.
constexpr double warmUpSemitones[] = {24.0, -24.0, -23.7, -23.5, -23.3, -23.1, -12.7, -12.0, -11.8, -11.3, -0.7, 0.7};
} // namespace

int LivePitchShifter::defaultOptions()
{
    // Against the standard window: half the start delay, half the cost and a cleaner harmonic spectrum.
    return Stretcher::OptionWindowShort;
}

int LivePitchShifter::standardWindowOptions()
{
    return Stretcher::OptionWindowStandard;
}

LivePitchShifter::LivePitchShifter (unsigned int rate, int channels, int options)
    : numChannels (juce::jmax (1, channels))
    , sampleRate ((double) rate)
{
    // High consistency keeps the output continuous while the pitch moves across 1.
    const auto fixedOptions = Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionFormantShifted | Stretcher::OptionPitchHighConsistency;

    stretcher = std::make_unique<Stretcher> ((size_t) rate, (size_t) numChannels,
                                             (Stretcher::Options) (fixedOptions | options), 1.0, 1.0);
    stretcher->setMaxProcessSize (blockSize);

    scratch.setSize (numChannels, scratchFrames);
    warmUp();

    // The stretcher's delay is a straight line in the ratio of output to input period; its own
    // report is exact only at unity, and the restarted resampler adds a lag of its own.
    unityDelay = measureDelay (1.0);
    delayPerPeriodRatio = (measureDelay (2.0) - unityDelay) / (0.5 - 1.0);

    // The output lags most at the lowest pitch. On top of that the stretcher holds back a start pad
    // of input (its window is two pads and prime() supplies one), and an eighth of a pad more covers
    // the bursts it delivers in while the pitch ramps or jumps (found by test). Whole multiples of
    // 64 frames keep the delay the same at rates where the stretcher is the same.
    const int pad = (int) stretcher->getPreferredStartPad();
    const int needed = stretcherDelay (lowestPitchScale) + pad + pad / 8;
    startDelay = (needed + 63) / 64 * 64;

    fifoSize = startDelay + burstHeadroomFrames;
    fifo.setSize (numChannels, fifoSize);
    reset();
}

LivePitchShifter::~LivePitchShifter() = default;

void LivePitchShifter::warmUp()
{
    // The stretcher's resampler grows its tables on the first visit to a larger ratio, with the C
    // allocator; growing them here keeps every later pitch change on the audio thread allocation-free.
    // It alternates between two tables, so the second pass starts one step later to put every ratio
    // in both; two blocks per visit make the resampler run at every ratio up to 192 kHz.
    constexpr int blocksPerVisit = 2;
    const size_t numSteps = std::size (warmUpSemitones);
    for (size_t pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < numSteps; ++i)
            runSilence (std::pow (2.0, warmUpSemitones[(i + pass) % numSteps] / 12.0), blocksPerVisit);

    for (const double scale : {1.0, lowestPitchScale, 1.0})
        runSilence (scale, 1);
}

int LivePitchShifter::runSilence (double pitchScale, int numBlocks)
{
    stretcher->setPitchScale (pitchScale);
    int retrieved = 0;
    for (int block = 0; block < numBlocks; ++block)
    {
        scratch.clear();
        stretcher->process (scratch.getArrayOfReadPointers(), (size_t) blockSize, false);
        while (stretcher->available() > 0)
            retrieved += (int) stretcher->retrieve (scratch.getArrayOfWritePointers(), (size_t) juce::jmin ((int) stretcher->available(), scratchFrames));
    }
    scratch.clear();
    return retrieved;
}

void LivePitchShifter::restartStretcher()
{
    // The stretcher's reset leaves its resampler to bring back, on the next start, the state it
    // held before its last ratio change, audio and all. A block of silence through it at unity,
    // more than it holds, and then a ratio change leave a silent state there, always equally
    // full, so that the lag it adds on a start is always the same.
    const double pitchScale = stretcher->getPitchScale();
    stretcher->reset();
    const int maxBlocks = 4 * (int) stretcher->getPreferredStartPad() / blockSize + 8;
    for (int block = 0, retrieved = 0; block < maxBlocks && retrieved < blockSize; ++block)
        retrieved += runSilence (1.0, 1);
    for (int block = 0, retrieved = 0; block < maxBlocks && retrieved == 0; ++block)
        retrieved += runSilence (2.0, 1);
    stretcher->reset();
    stretcher->setPitchScale (pitchScale);
}

double LivePitchShifter::measureDelay (double pitchScale)
{
    // Sends a tone burst, Hann-shaped, through a restarted stretcher and compares the centres of
    // energy of its input and of the output stream, start pad included, as prime() feeds them.
    restartStretcher();
    stretcher->setPitchScale (pitchScale);
    const int pad = (int) stretcher->getPreferredStartPad();
    const int burstFrames = juce::roundToInt (measureBurstSeconds * sampleRate);
    const double step = juce::MathConstants<double>::twoPi * measureBurstHz / pitchScale / sampleRate;
    const int leadIn = pad + 4 * pad; // the burst starts once the stretcher has settled
    const int numFrames = leadIn + burstFrames + 8 * pad;

    juce::AudioBuffer<float> input (numChannels, blockSize);
    double inputEnergy = 0.0, inputMoment = 0.0, outputEnergy = 0.0, outputMoment = 0.0;
    for (int done = 0, outputFrames = 0; done < numFrames; done += blockSize)
    {
        input.clear();
        for (int i = 0; i < blockSize; ++i)
        {
            const int n = done + i - leadIn;
            if (n < 0 || n >= burstFrames)
                continue;

            const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / burstFrames);
            const auto x = (float) (0.5 * window * std::sin (step * n));
            for (int c = 0; c < numChannels; ++c)
                input.setSample (c, i, x);
            inputEnergy += (double) x * x;
            inputMoment += (double) (n + leadIn - pad) * x * x;
        }

        stretcher->process (input.getArrayOfReadPointers(), (size_t) blockSize, false);
        while (stretcher->available() > 0)
        {
            const int k = (int) stretcher->retrieve (scratch.getArrayOfWritePointers(), (size_t) juce::jmin ((int) stretcher->available(), scratchFrames));
            for (int i = 0; i < k; ++i)
            {
                const double y = scratch.getSample (0, i);
                outputEnergy += y * y;
                outputMoment += (double) (outputFrames + i) * y * y;
            }
            outputFrames += k;
        }
    }
    scratch.clear();
    return outputEnergy > 0.0 ? outputMoment / outputEnergy - inputMoment / inputEnergy : 0.0;
}

int LivePitchShifter::stretcherDelay (double pitchScale) const
{
    return juce::roundToInt (unityDelay + delayPerPeriodRatio * (1.0 / pitchScale - 1.0));
}

void LivePitchShifter::reset()
{
    restartStretcher();
    fifo.clear();
    fifoRead = fifoFill = 0;
    framesToDrop = 0;
    pendingSplice = 0;
    primed = false;
}

void LivePitchShifter::setPitchScale (double scale)
{
    stretcher->setPitchScale (scale);
    followOwnDelay();
}

void LivePitchShifter::followOwnDelay()
{
    // The stretcher's own delay follows the pitch scale while it runs; the FIFO takes up the
    // difference so that the total lag stays at the fixed start delay.
    if (!primed)
        return;

    const int delay = stretcherDelay (stretcher->getPitchScale());
    pendingSplice += delay - ownDelay;
    ownDelay = delay;
}

void LivePitchShifter::setFormantScale (double scale)
{
    // The envelope moves with the pitch, times scale. This library version applies an explicit
    // formant scale only while its envelope processing is switched on by the preserved option.
    if (std::abs (scale - 1.0) <= 1.0e-6)
    {
        stretcher->setFormantOption (Stretcher::OptionFormantShifted);
        stretcher->setFormantScale (0.0);
    }
    else
    {
        stretcher->setFormantOption (Stretcher::OptionFormantPreserved);
        stretcher->setFormantScale (scale);
    }
}

void LivePitchShifter::prime()
{
    // The stretcher's output lags the input by its own delay at the pitch set; padding it with
    // silence up to the fixed start delay keeps the output aligned for every pitch scale.
    ownDelay = stretcherDelay (stretcher->getPitchScale());
    if (ownDelay <= startDelay)
        pushSilence (startDelay - ownDelay);
    else
        framesToDrop = ownDelay - startDelay;

    for (int pad = (int) stretcher->getPreferredStartPad(); pad > 0; pad -= blockSize)
    {
        // collect() retrieves into the same scratch buffer, so the pad is silenced again each time.
        scratch.clear();
        stretcher->process (scratch.getArrayOfReadPointers(), (size_t) juce::jmin (pad, blockSize), false);
        collect();
    }

    primed = true;
}

void LivePitchShifter::pushSilence (int numFrames)
{
    numFrames = juce::jmin (numFrames, fifoSize - fifoFill);
    for (int i = 0; i < numFrames; ++i)
    {
        const int index = (fifoRead + fifoFill + i) % fifoSize;
        for (int c = 0; c < numChannels; ++c)
            fifo.setSample (c, index, 0.0f);
    }
    fifoFill += numFrames;
}

void LivePitchShifter::collect()
{
    for (;;)
    {
        const int room = fifoSize - fifoFill;
        const int k = juce::jmin ((int) stretcher->available(), room, scratchFrames);
        if (k <= 0)
            return;

        stretcher->retrieve (scratch.getArrayOfWritePointers(), (size_t) k);

        const int skip = juce::jmin (framesToDrop, k);
        framesToDrop -= skip;
        const int count = k - skip;

        const int writeStart = (fifoRead + fifoFill) % fifoSize;
        const int first = juce::jmin (count, fifoSize - writeStart);
        for (int c = 0; c < numChannels; ++c)
        {
            fifo.copyFrom (c, writeStart, scratch, c, skip, first);
            if (count > first)
                fifo.copyFrom (c, 0, scratch, c, skip + first, count - first);
        }
        fifoFill += count;
    }
}

void LivePitchShifter::shift (const float* const* input, float* const* output)
{
    if (!primed)
        prime();

    stretcher->process (input, (size_t) blockSize, false);
    collect();
    if (pendingSplice != 0)
        spliceTail();

    leastHeadroom = juce::jmin (leastHeadroom, fifoFill - blockSize);
    const int k = juce::jmin (fifoFill, blockSize);
    const int first = juce::jmin (k, fifoSize - fifoRead);
    for (int c = 0; c < numChannels; ++c)
    {
        juce::FloatVectorOperations::copy (output[c], fifo.getReadPointer (c, fifoRead), first);
        if (k > first)
            juce::FloatVectorOperations::copy (output[c] + first, fifo.getReadPointer (c, 0), k - first);
        if (k < blockSize)
            juce::FloatVectorOperations::clear (output[c] + k, blockSize - k);
    }

    fifoRead = (fifoRead + k) % fifoSize;
    fifoFill -= k;
    shortfallFrames += blockSize - k;
}

void LivePitchShifter::spliceTail()
{
    // Cuts or repeats as much as the frames waiting in the FIFO allow; the rest waits for the next block.
    const int tail = fifoRead + fifoFill;
    if (pendingSplice > 0)
    {
        const int cut = juce::jmin (pendingSplice, fifoFill - blockSize, fifoFill - spliceFadeFrames);
        if (cut <= 0)
            return;

        crossfadeTail (tail - cut - spliceFadeFrames, tail - spliceFadeFrames);
        fifoFill -= cut;
        pendingSplice -= cut;
    }
    else
    {
        const int repeat = juce::jmin (-pendingSplice, fifoFill - spliceFadeFrames, fifoSize - fifoFill);
        if (repeat <= 0)
            return;

        for (int i = 0; i < repeat; ++i)
        {
            const int from = (tail - repeat + i) % fifoSize;
            const int to = (tail + i) % fifoSize;
            for (int c = 0; c < numChannels; ++c)
                fifo.setSample (c, to, fifo.getSample (c, from));
        }
        crossfadeTail (tail - spliceFadeFrames, tail - repeat - spliceFadeFrames);
        fifoFill += repeat;
        pendingSplice += repeat;
    }
}

void LivePitchShifter::crossfadeTail (int start, int sourceStart)
{
    // Fades the frames from start over to those from sourceStart, which then continue the stream; the
    // loop runs in the direction that reads every source frame before it can be overwritten.
    const bool forwards = sourceStart > start;
    for (int step = 0; step < spliceFadeFrames; ++step)
    {
        const int i = forwards ? step : spliceFadeFrames - 1 - step;
        const float phase = juce::MathConstants<float>::halfPi * ((float) i + 0.5f) / (float) spliceFadeFrames;
        const float in = std::sin (phase) * std::sin (phase);
        const int to = (start + i) % fifoSize;
        const int from = (sourceStart + i) % fifoSize;
        for (int c = 0; c < numChannels; ++c)
            fifo.setSample (c, to, fifo.getSample (c, to) * (1.0f - in) + fifo.getSample (c, from) * in);
    }
}
