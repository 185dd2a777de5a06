#pragma once

#include "PluginProcessor.h"

#include <functional>

// Drives a processor the way a host does: fixed-size blocks, MIDI at exact sample positions.
namespace harness
{
// What a test does around each block: change a parameter before it, read the meters or the block after it.
struct BlockHooks
{
    std::function<void (int blockIndex)> before;
    std::function<void (int blockIndex, const juce::AudioBuffer<float>& block)> after;
};

// Renders input (its channel count sets the layout's width) and midi through processBlock.
juce::AudioBuffer<float> render (QZParlotronAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                 const juce::MidiBuffer& midi, int blockSize, const BlockHooks& hooks = {});

// Sets a parameter by its raw (unnormalised) value, notifying the host and listeners, and applies
// the change at once, as the processor's timer or the next block would.
void setRaw (QZParlotronAudioProcessor& processor, const juce::String& id, float rawValue);

// The defaults run the parallel compressor, which levels the talkbox for the listener. Tests that measure the
// talkbox or another stage on its own take it out, so that levels and envelopes pass through unchanged.
void withoutCompressor (QZParlotronAudioProcessor& processor);

// Runs a stage (anything with process (buffer, numSamples)) over signal in place, in fixed-size blocks.
template <typename Stage>
void processInBlocks (Stage& stage, juce::AudioBuffer<float>& signal, int blockSize)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        stage.process (view, n);
    }
}

// A buffer holding samples on each of numChannels channels.
juce::AudioBuffer<float> bufferOf (const std::vector<float>& samples, int numChannels);

// Reads an audio file into a buffer; returns false when it cannot be read.
bool loadAudio (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);
} // namespace harness
