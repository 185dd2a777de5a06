/*
 * Feeds a processor audio and MIDI the way a host does: in fixed-size blocks that point into one
 * output buffer, with MIDI events shifted to each block's own positions. render copies the input
 * into an output at least as wide as the processor's outputs, processes it in place, and calls the
 * optional hooks around each block. setRaw, which withoutCompressor is built on, takes effect at
 * once, so it can run between renders or from a before hook.
 */
#include "ProcessorHarness.h"

namespace harness
{
juce::AudioBuffer<float> render (QZParlotronAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                 const juce::MidiBuffer& midi, int blockSize, const BlockHooks& hooks)
{
    // Output channels beyond the input's count start silent because of the clear below.
    const int numChannels = juce::jmax (input.getNumChannels(), processor.getTotalNumOutputChannels());
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output (numChannels, total);
    output.clear();
    for (int c = 0; c < input.getNumChannels(); ++c)
        output.copyFrom (c, 0, input, c, 0, total);

    juce::MidiBuffer blockMidi;
    for (int start = 0, index = 0; start < total; start += blockSize, ++index)
    {
        const int n = juce::jmin (blockSize, total - start);
        // This block refers into output's memory, so processBlock writes straight into the
        // returned buffer and nothing is copied back.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), numChannels, start, n);
        blockMidi.clear();
        // The offset -start moves events from [start, start + n) to block-relative positions. For
        // example, with blockSize 512, an event at sample 1000 lands at 488 in block 1.
        blockMidi.addEvents (midi, start, n, -start);
        if (hooks.before)
            hooks.before (index);
        processor.processBlock (block, blockMidi);
        if (hooks.after)
            hooks.after (index, block);
    }
    return output;
}

void setRaw (QZParlotronAudioProcessor& processor, const juce::String& id, float rawValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    jassert (parameter != nullptr);
    // convertTo0to1 maps the raw value through the parameter's own range to the normalised value
    // that the host API takes.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
    processor.applyPendingParameterChanges();
}

void withoutCompressor (QZParlotronAudioProcessor& processor)
{
    setRaw (processor, "compressMix", 0.0f);
    setRaw (processor, "compressGain", 0.0f);
}

juce::AudioBuffer<float> bufferOf (const std::vector<float>& samples, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, (int) samples.size());
    for (int c = 0; c < numChannels; ++c)
        buffer.copyFrom (c, 0, samples.data(), (int) samples.size());
    return buffer;
}

bool loadAudio (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;
    // The buffer is resized to the file's channel count and length, so callers can pass an empty
    // buffer.
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}
} // namespace harness
