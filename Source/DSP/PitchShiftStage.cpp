#include "PitchShiftStage.h"

namespace
{
// Every channel reaching this stage carries the same signal, so the stretcher, by far the dearest
// part, runs on the first channel only and the others take copies of its output. The stretcher keeps
// its channels apart, so its first channel sounds the same alone as beside a second one.
constexpr int numShifterChannels = 1;
constexpr int numBypassChannels = 2;
constexpr double neutralTolerance = 0.0001;
} // namespace

PitchShiftStage::PitchShiftStage() = default;

PitchShiftStage::~PitchShiftStage() = default;

void PitchShiftStage::prepare (double sampleRate, int maxBlockSize)
{
    shifter.reset();
    shifter = std::make_unique<LivePitchShifter> ((unsigned int) sampleRate, numShifterChannels);

    // Room for one whole host block of shifted frames plus what was already waiting.
    outputFifoFrames = juce::jmax (minOutputFifoFrames, maxBlockSize + 2 * shifterBlock);

    inputFifo.setSize (numShifterChannels, shifterBlock);
    inputFifo.clear();
    outputFifo.setSize (numShifterChannels, outputFifoFrames);
    outputFifo.clear();
    inputFill = outputAvailable = outputRead = 0;

    delayFrames = juce::jmax (1, shifter->getStartDelay() + shifterBlock);
    bypassDelay.setSize (numBypassChannels, delayFrames);
    bypassDelay.clear();
    bypassPosition = 0;
    active = false;
}

void PitchShiftStage::release()
{
    if (shifter != nullptr)
        shifter->reset();

    inputFill = outputAvailable = outputRead = 0;

    // The next block starts either state from scratch, so that the FIFOs never start empty.
    active = false;
    bypassDelay.clear();
    bypassPosition = 0;
}
void PitchShiftStage::clear() noexcept
{
    inputFill = outputAvailable = outputRead = 0;
    active = false;
    bypassDelay.clear();
    bypassPosition = 0;
}

int PitchShiftStage::getLatencySamples() const noexcept
{
    return shifter != nullptr ? delayFrames : 0;
}

void PitchShiftStage::process (juce::AudioBuffer<float>& buffer, int numSamples, double pitchScale, double formantScale)
{
    if (shifter == nullptr || numSamples <= 0)
        return;

    const int numChannels = juce::jmin (buffer.getNumChannels(), numBypassChannels);
    const bool neutral = std::abs (pitchScale - 1.0) <= neutralTolerance && std::abs (formantScale - 1.0) <= neutralTolerance;

    if (neutral)
    {
        bypass (buffer, numSamples, numChannels);
        return;
    }

    if (!active)
        startShifting();

    shifter->setPitchScale (pitchScale);
    shifter->setFormantScale (formantScale);

    // Blocks longer than the host promised are taken in parts so that the output FIFO cannot overflow.
    const int maxPart = outputFifoFrames - 2 * shifterBlock;
    for (int start = 0; start < numSamples; start += maxPart)
        runFifos (buffer, start, juce::jmin (maxPart, numSamples - start), numChannels);
}

void PitchShiftStage::startShifting()
{
    shifter->reset();
    inputFill = outputRead = 0;

    // One block of silence ahead of the first shifted frames, so that a host block never finds
    // fewer shifted frames waiting than it holds.
    outputFifo.clear (0, shifterBlock);
    outputAvailable = shifterBlock;
    active = true;
}

void PitchShiftStage::runFifos (juce::AudioBuffer<float>& buffer, int start, int n, int numChannels)
{
    for (int pos = 0; pos < n;)
    {
        const int chunk = juce::jmin (n - pos, shifterBlock - inputFill);
        inputFifo.copyFrom (0, inputFill, buffer, 0, start + pos, chunk);

        inputFill += chunk;
        pos += chunk;

        if (inputFill == shifterBlock)
        {
            if (outputRead + outputAvailable + shifterBlock > outputFifoFrames)
            {
                for (int c = 0; c < numShifterChannels; ++c)
                {
                    auto* data = outputFifo.getWritePointer (c);
                    std::memmove (data, data + outputRead, sizeof (float) * (size_t) outputAvailable);
                }
                outputRead = 0;
            }

            float* out[numShifterChannels];
            for (int c = 0; c < numShifterChannels; ++c)
                out[c] = outputFifo.getWritePointer (c, outputRead + outputAvailable);

            shifter->shift (inputFifo.getArrayOfReadPointers(), out);
            inputFill = 0;
            outputAvailable += shifterBlock;
        }
    }

    // Never fewer than n: the FIFO started with one silent block and each shift adds a block.
    const int k = juce::jmin (n, outputAvailable);
    for (int c = 0; c < numChannels; ++c)
        buffer.copyFrom (c, start, outputFifo, 0, outputRead, k);

    outputRead += k;
    outputAvailable -= k;
    if (outputAvailable == 0)
        outputRead = 0;
}

void PitchShiftStage::bypass (juce::AudioBuffer<float>& buffer, int n, int numChannels)
{
    if (active)
    {
        bypassDelay.clear();
        bypassPosition = 0;
        active = false;
    }

    // The block trades places with the line's oldest frames: at most two runs, split where the ring wraps.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* io = buffer.getWritePointer (c);
        auto* line = bypassDelay.getWritePointer (c);
        int position = bypassPosition;
        for (int done = 0; done < n;)
        {
            const int run = std::min (n - done, delayFrames - position);
            std::swap_ranges (io + done, io + done + run, line + position);
            done += run;
            position = (position + run) % delayFrames;
        }
    }

    bypassPosition = (bypassPosition + n) % delayFrames;
}
