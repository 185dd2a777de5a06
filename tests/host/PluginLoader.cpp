/*
 * Builds a table of the two bundles under test, registers JUCE's VST3 and LV2 formats, and opens
 * the product's instance from the bundle of a requested format. The constructor points the LV2
 * format at its bundle's parent folder so that open can later find the plug-in by URI; VST3 needs
 * no scan because its identifier is the bundle path. Once an instance exists, open walks the
 * shared objects mapped into the process and rejects the instance when a binary with the plug-in's
 * file name came from outside both bundles. The bundle table is built once, during static
 * initialisation, and both the constructor and open read it.
 */
#include "PluginLoader.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <link.h>

namespace
{
// One format's bundle: formatName must equal the registered format's name, identifier is what
// findAllTypesForFile receives, and path is the folder searched for the binary.
struct Bundle
{
    const char* formatName;
    juce::String folderToScan; // empty when the identifier is the bundle itself
    juce::String identifier;
    juce::File path;
};

// The built bundles, or the installed ones below $PARLOTRON_INSTALLED_PREFIX when the install test
// runs the host tests against an installed tree. JUCE's LV2 host also knows every plug-in in the
// system's LV2 folders, so ours is picked by its URI.
std::array<Bundle, 2> makeBundles()
{
    // The defaults come from build-time macros; when a prefix is set, only their file names are
    // kept and the folders are replaced.
    juce::File vst3 (PARLOTRON_VST3_BUNDLE), lv2 (PARLOTRON_LV2_BUNDLE);
    // An unset or empty variable keeps the built bundles.
    if (const auto* prefix = std::getenv ("PARLOTRON_INSTALLED_PREFIX"); prefix != nullptr && *prefix != 0)
    {
        const juce::File root (juce::String::fromUTF8 (prefix));
        vst3 = root.getChildFile ("lib/vst3").getChildFile (vst3.getFileName());
        lv2 = root.getChildFile ("lib/lv2").getChildFile (lv2.getFileName());
    }
    // VST3 leaves folderToScan empty and is opened by its own path; LV2 scans the bundle's parent
    // folder and is then identified by its URI.
    return { { { "VST3", {}, vst3.getFullPathName(), vst3 },
               { "LV2", lv2.getParentDirectory().getFullPathName(), PARLOTRON_LV2_URI, lv2 } } };
}

// Built during static initialisation, so the environment variable is read once per process.
const std::array<Bundle, 2> bundles = makeBundles();

// Resolves symlinks and relative parts so that isAChildOf compares like with like; if resolution
// fails, the path is returned unchanged.
juce::File canonical (const juce::File& file)
{
    std::error_code failed;
    const auto resolved = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), failed);
    return failed ? file : juce::File (juce::String (resolved.string()));
}

// Every shared object mapped into this process whose file is called fileName.
juce::Array<juce::File> loadedObjectsNamed (const juce::String& fileName)
{
    struct Search
    {
        juce::String fileName;
        juce::Array<juce::File> found;
    } search { fileName, {} };

    // The callback returns 0, so the walk visits every loaded object; entries without an absolute
    // name are skipped.
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data)
        {
            auto& s = *static_cast<Search*> (data);
            if (info->dlpi_name != nullptr && juce::File::isAbsolutePath (info->dlpi_name))
                if (const juce::File object (info->dlpi_name); object.getFileName() == s.fileName)
                    s.found.addIfNotAlreadyThere (canonical (object));
            return 0;
        },
        &search);
    return search.found;
}

// Checks that the plug-in binary in this process is the one inside the built bundle: an installed
// copy with the same identity (in ~/.lv2, say) would otherwise be tested in its place.
juce::String checkLoadedFrom (const Bundle& bundle)
{
    // The search is recursive; a bundle with no .so or with several is refused before any
    // comparison.
    const auto binaries = bundle.path.findChildFiles (juce::File::findFiles, true, "*.so");
    if (binaries.size() != 1)
        return "expected one binary in " + bundle.path.getFullPathName() + ", found " + juce::String (binaries.size());

    const auto builtBundle = canonical (bundle.path);
    // Matched by file name only, so a copy of the same binary loaded from any folder is collected
    // too.
    const auto loaded = loadedObjectsNamed (binaries.getFirst().getFileName());
    bool fromBuiltBundle = false;
    for (const auto& object : loaded)
    {
        // At least one match must come from the requested bundle.
        fromBuiltBundle = fromBuiltBundle || object.isAChildOf (builtBundle);
        // Every match must also lie inside one of the two bundles; a copy found elsewhere fails at
        // once, even when the build's copy is loaded as well.
        const bool fromABuiltBundle = std::any_of (std::begin (bundles), std::end (bundles), [&] (const Bundle& b)
                                                   { return object.isAChildOf (canonical (b.path)); });
        if (! fromABuiltBundle)
            return "loaded " + object.getFullPathName() + " instead of the build's " + builtBundle.getFullPathName();
    }
    // An empty string means the check passed.
    return fromBuiltBundle ? juce::String() : "no binary from " + builtBundle.getFullPathName() + " is loaded";
}
} // namespace

PluginLoader::PluginLoader()
{
    // The format manager takes ownership of both formats.
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::LV2PluginFormat());

    // Only the LV2 entry has a folder to scan; the scan is non-recursive and its result is
    // discarded, because open asks the format for the URI directly.
    for (const auto& bundle : bundles)
        if (auto* format = findFormat (bundle.formatName); format != nullptr && bundle.folderToScan.isNotEmpty())
            format->searchPathsForPlugins (juce::FileSearchPath (bundle.folderToScan), false, false);
}

// Linear lookup by the format's name; returns null when no registered format has that name.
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
    // Both a bundle entry and a registered format are needed, so any name other than those in the
    // table fails here.
    if (bundle == std::end (bundles) || format == nullptr)
    {
        error = "no such format: " + formatName;
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> found;
    // Only the first description named like the product is used; the others are skipped.
    format->findAllTypesForFile (found, bundle->identifier);
    for (const auto* description : found)
    {
        if (description->name != PARLOTRON_PRODUCT_NAME)
            continue;

        auto instance = format->createInstanceFromDescription (*description, sampleRate, blockSize, error);
        // createInstanceFromDescription has already filled error.
        if (instance == nullptr)
            return {};

        // The check runs after creation because the binary is only mapped into the process by
        // then; on failure, returning drops the instance.
        error = checkLoadedFrom (*bundle);
        if (error.isNotEmpty())
            return {};
        return instance;
    }

    // Reached when no description carries the product name, including when the format found none
    // at all.
    error = "plug-in not found in " + bundle->identifier;
    return {};
}
