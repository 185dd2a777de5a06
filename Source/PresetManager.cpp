#include "PresetManager.h"

juce::File PresetManager::resourcesFolderFor (const juce::File& executable)
{
    const auto executableFolder = executable.getParentDirectory();
    const auto contentsFolder = executableFolder.getParentDirectory();

    for (const auto& candidate : { contentsFolder.getChildFile ("Resources"), executableFolder.getChildFile ("Resources") })
        if (candidate.isDirectory())
            return candidate;

    return executableFolder;
}

juce::File PresetManager::locateResourcesFolder()
{
    // Inside a plug-in JUCE resolves this to the shared object itself, not the host.
    return resourcesFolderFor (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}
