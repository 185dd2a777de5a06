#include "PluginLoader.h"

namespace
{
struct Bundle
{
    const char* formatName;
    juce::String folderToScan; // empty when the identifier is the bundle itself
    juce::String identifier;
};

// JUCE's LV2 host also knows every plug-in in the system's LV2 folders, so ours is picked by its URI.
const Bundle bundles[] {
    { "VST3", {}, PARLOTRON_VST3_BUNDLE },
    { "LV2", juce::File (PARLOTRON_LV2_BUNDLE).getParentDirectory().getFullPathName(), PARLOTRON_LV2_URI },
};
} // namespace

PluginLoader::PluginLoader()
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::LV2PluginFormat());

    for (const auto& bundle : bundles)
        if (auto* format = findFormat (bundle.formatName); format != nullptr && bundle.folderToScan.isNotEmpty())
            format->searchPathsForPlugins (juce::FileSearchPath (bundle.folderToScan), false, false);
}

juce::AudioPluginFormat* PluginLoader::findFormat (const juce::String& formatName) const
{
    for (auto* format : formats.getFormats())
        if (format->getName() == formatName)
            return format;
    return nullptr;
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::open (const juce::String& formatName, double sampleRate,
                                                               int blockSize, juce::String& error)
{
    const auto* bundle = std::find_if (std::begin (bundles), std::end (bundles),
                                       [&] (const Bundle& b)
                                       { return formatName == b.formatName; });
    auto* format = findFormat (formatName);
    if (bundle == std::end (bundles) || format == nullptr)
    {
        error = "no such format: " + formatName;
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, bundle->identifier);
    for (const auto* description : found)
        if (description->name == PARLOTRON_PRODUCT_NAME)
            return format->createInstanceFromDescription (*description, sampleRate, blockSize, error);

    error = "plug-in not found in " + bundle->identifier;
    return {};
}
