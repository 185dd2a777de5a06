#pragma once

#include <juce_core/juce_core.h>

// Factory and user presets. The folder rule is static so that the faceplate renderer and the
// tools find the same Resources folder as the manager.
class PresetManager
{
public:
    // The bundle's Contents/Resources, else Resources beside the binary, else the binary's own folder.
    static juce::File resourcesFolderFor (const juce::File& executable);

    // The rule above for the running plug-in binary (the .so inside a bundle, or the program itself).
    static juce::File locateResourcesFolder();
};
