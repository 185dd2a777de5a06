#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Opens the built plug-in bundles the way a host does, through JUCE's VST3 and LV2 formats.
class PluginLoader
{
public:
    PluginLoader();

    // formatName is "VST3" or "LV2"; returns null and fills error when the bundle cannot be opened, or
    // when the binary that got loaded is not the one inside the built bundle.
    std::unique_ptr<juce::AudioPluginInstance> open (const juce::String& formatName, double sampleRate, int blockSize,
                                                     juce::String& error);

private:
    juce::AudioPluginFormat* findFormat (const juce::String& formatName) const;

    juce::AudioPluginFormatManager formats;
};
