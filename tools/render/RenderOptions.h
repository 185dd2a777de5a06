#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

// Command line of parlotron-render.
struct RenderOptions
{
    struct ParameterSetting
    {
        juce::String id;
        float value = 0.0f;
    };

    juce::File voiceFile; // empty: the built-in demo voice
    juce::File midiFile;  // empty: the built-in demo MIDI
    juce::File outputFile { juce::File::getCurrentWorkingDirectory().getChildFile ("parlotron-demo.wav") };
    juce::String preset;       // a factory preset's name or a preset file; applied before the settings
    juce::File savePresetFile; // when set: save the settings as a preset there instead of rendering
    std::vector<ParameterSetting> settings;
    std::optional<double> sampleRate;
    int blockSize = 512;
    std::optional<double> tailSeconds;
    bool keepLatency = false;
    bool showHelp = false;
    bool listPresets = false;

    // Parses argv; on failure returns nothing and sets error to a one-line message.
    static std::optional<RenderOptions> parse (const juce::StringArray& args, juce::String& error);

    static juce::String usage();
};
