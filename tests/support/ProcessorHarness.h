#pragma once

#include "PluginProcessor.h"

// Drives a processor the way a host does: fixed-size blocks, MIDI at exact sample positions.
namespace harness
{
// Renders input (its channel count sets the layout's width) and midi through processBlock.
juce::AudioBuffer<float> render (QZParlotronAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                 const juce::MidiBuffer& midi, int blockSize);

// Sets a parameter by its raw (unnormalised) value, notifying the host and listeners.
void setRaw (QZParlotronAudioProcessor& processor, const juce::String& id, float rawValue);

// Reads an audio file into a buffer; returns false when it cannot be read.
bool loadAudio (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);
} // namespace harness
