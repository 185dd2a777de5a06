#include "ResourcesFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ResourcesFolder
{
juce::File forExecutable (const juce::File& executable)
{
    const auto executableFolder = executable.getParentDirectory();
    const auto contentsFolder = executableFolder.getParentDirectory();

    for (const auto& candidate : { contentsFolder.getChildFile ("Resources"), executableFolder.getChildFile ("Resources") })
        if (candidate.isDirectory())
            return candidate;

    return executableFolder;
}

juce::File locate()
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    const auto wrapper = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    const bool isProgram = wrapper == Wrapper::wrapperType_Standalone || wrapper == Wrapper::wrapperType_Undefined;

    // Inside a plug-in JUCE finds the shared object itself. A program may have been started through a
    // link in bin or by a bare name on PATH, which only /proc/self/exe resolves to the real file.
    return forExecutable (juce::File::getSpecialLocation (isProgram ? juce::File::hostApplicationPath
                                                                    : juce::File::currentExecutableFile));
}
} // namespace ResourcesFolder
