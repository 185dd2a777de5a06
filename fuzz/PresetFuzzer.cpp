#include "FuzzChecks.h"
#include "FuzzRuntime.h"
#include "FuzzSeeds.h"
#include "PresetManager.h"

#include <unistd.h>

// Any file a user may open as a preset goes through the preset manager's own loading path: every
// parameter stays finite and in range, and the output finite. scripts/sanitize.sh adds the factory
// presets to the seeds.
namespace
{
QZParlotronAudioProcessor* processor = nullptr;
PresetManager* presets = nullptr;
juce::File presetFile;
constexpr int blockSize = 256;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzRuntime::start();

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("parlotron-preset-fuzz-" + juce::String ((int) getpid()));
    folder.createDirectory();
    presetFile = folder.getChildFile ("input.parl");

    processor = new QZParlotronAudioProcessor();
    processor->prepareToPlay (48000.0, blockSize);
    presets = new PresetManager (*processor, { folder, folder });

    if (auto xml = presets->createPresetXml())
    {
        juce::MemoryOutputStream text;
        xml->writeTo (text);
        FuzzSeeds::write ("default.parl", text.getMemoryBlock());
    }
    for (const auto& [name, text] : FuzzSeeds::boundDocuments())
        FuzzSeeds::write (name + ".parl", juce::MemoryBlock (text.data(), text.size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! presetFile.replaceWithData (data, size))
        FuzzChecks::fail ("cannot write the preset file", presetFile.getFullPathName());

    if (presets->loadUserPreset (presetFile) && presets->getPresetIndex() != -1)
        FuzzChecks::fail ("a user preset selected a factory entry", juce::String (presets->getPresetIndex()));
    FuzzChecks::parametersInRange (*processor);
    FuzzChecks::playsFinite (*processor, blockSize);
    return 0;
}
