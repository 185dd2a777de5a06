#include "LivePitchShifter.h"

#include <cmath>
#include <rubberband/RubberBandStretcher.h>

namespace
{
using Stretcher = RubberBand::RubberBandStretcher;

constexpr int scratchFrames = 2048;
constexpr int burstHeadroomFrames = 8192; // the stretcher hands over several hundred frames at a time
constexpr int spliceFadeFrames = 64;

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

LivePitchShifter::LivePitchShifter (unsigned int sampleRate, int channels, int options)
    : numChannels (juce::jmax (1, channels))
{
    // High consistency keeps the output continuous while the pitch moves across 1.
    const auto fixedOptions = Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionFormantShifted | Stretcher::OptionPitchHighConsistency;

    stretcher = std::make_unique<Stretcher> (sampleRate, (size_t) numChannels,
                                             (Stretcher::Options) (fixedOptions | options), 1.0, 1.0);
    stretcher->setMaxProcessSize (blockSize);

    // The stretcher's own delay, and its lag behind the input, are largest at the lowest pitch.
    stretcher->setPitchScale (lowestPitchScale);
    startDelay = (int) stretcher->getStartDelay() + (int) stretcher->getPreferredStartPad() + blockSize;
    stretcher->setPitchScale (1.0);

    fifoSize = startDelay + burstHeadroomFrames;
    fifo.setSize (numChannels, fifoSize);
    scratch.setSize (numChannels, scratchFrames);
    warmUp();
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

    const int delay = (int) stretcher->getStartDelay();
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
    // The stretcher's output, once its own start delay is trimmed, lines up with the input; padding
    // it with silence up to the fixed start delay keeps the output aligned for every pitch scale.
    ownDelay = (int) stretcher->getStartDelay();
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
