#pragma once

#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <functional>

class QZParlotronAudioProcessor;

// Renders a voice and a MIDI part through the plug-in's processBlock, as a host would offline.
class OfflineRenderer
{
public:
    struct Input
    {
        juce::AudioBuffer<float> voice; // mono, at sampleRate
        double sampleRate = 44100.0;
        juce::MidiBuffer midi; // event positions in samples at sampleRate
    };

    // Loads the voice (resampled to the requested rate) and the MIDI file; false with error set on failure.
    static bool loadInput (const RenderOptions& options, Input& input, juce::String& error);

    // Runs the processor; progress receives 0..1. False with error set on failure (unknown parameter).
    static bool render (const RenderOptions& options, const Input& input, juce::AudioBuffer<float>& output,
                        juce::String& error, const std::function<void (double)>& progress);

    // Loads the preset (a factory name, else a file), then the --set values. False with error set on failure.
    static bool applySettings (const RenderOptions& options, QZParlotronAudioProcessor& processor, juce::String& error);

    // The factory presets beside the tool, in the plug-in's list order.
    static juce::StringArray factoryPresetNames();

    // Writes the settings as a preset file. False with error set on failure.
    static bool savePreset (const RenderOptions& options, juce::String& error);

    // Writes 32-bit float WAV through a temporary file, so a failed write leaves nothing behind.
    static bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error);
};
