#include "FuzzSeeds.h"

namespace FuzzSeeds
{
juce::File folder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PARLOTRON_FUZZ_SEED_DIR", {});
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    const juce::File dir (path);
    dir.createDirectory();
    return dir;
}

void write (const juce::String& name, const juce::MemoryBlock& data)
{
    const auto dir = folder();
    if (dir != juce::File())
        dir.getChildFile (name).replaceWithData (data.getData(), data.getSize());
}
} // namespace FuzzSeeds
