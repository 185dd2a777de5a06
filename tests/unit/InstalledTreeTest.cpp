/*
 * Finds the two plugin shared objects under the installed prefix and the renderer at both its
 * library path and its bin link's target. For each one it compares the sorted relative file list
 * below the folder `ResourcesFolder::forExecutable` picks with the list below the staged
 * resources. Both locations come from environment variables, and the test skips when either is
 * missing.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "ResourcesFolder.h"

// Run by the install test against a tree installed into a temporary DESTDIR: each installed binary's
// resources-folder rule must find everything the build staged (factory presets and artwork).
namespace
{
juce::File fromEnvironment (const char* name)
{
    const auto* value = std::getenv (name);
    // An unset or empty variable gives a default `File`, which the test reads as not running under
    // the install test.
    return value != nullptr && *value != 0 ? juce::File (juce::String::fromUTF8 (value)) : juce::File();
}

juce::StringArray relativeFilesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        names.add (f.getRelativePathFrom (folder));
    // Sorting (case-sensitive, since ignoreCase is false) makes the comparison independent of the
    // order in which the filesystem lists children.
    names.sort (false);
    return names;
}
} // namespace

TEST (InstalledTree, EveryInstalledBinaryFindsTheShippedResources)
{
    const auto prefix = fromEnvironment ("PARLOTRON_INSTALLED_PREFIX");
    const auto staged = fromEnvironment ("PARLOTRON_STAGED_RESOURCES");
    if (prefix == juce::File() || staged == juce::File())
        GTEST_SKIP() << "runs from the install test";

    const auto shipped = relativeFilesBelow (staged);
    ASSERT_FALSE (shipped.isEmpty());

    const auto vst3 = prefix.getChildFile ("lib/vst3").findChildFiles (juce::File::findFiles, true, "*.so");
    const auto lv2 = prefix.getChildFile ("lib/lv2").findChildFiles (juce::File::findFiles, true, "*.so");
    // Exactly one shared object per format, so `getFirst` below is the installed binary, and a
    // stray extra .so fails here instead of going unchecked.
    ASSERT_EQ (vst3.size(), 1);
    ASSERT_EQ (lv2.size(), 1);

    const juce::File binaries[] { vst3.getFirst(), lv2.getFirst(),
                                  prefix.getChildFile ("lib/parlotron/parlotron-render"),
                                  prefix.getChildFile ("bin/parlotron-render").getLinkedTarget() };
    for (const auto& binary : binaries)
    {
        SCOPED_TRACE (binary.getFullPathName().toStdString());
        ASSERT_TRUE (binary.existsAsFile());
        const auto resources = ResourcesFolder::forExecutable (binary);
        EXPECT_EQ (resources.getFileName(), "Resources");
        EXPECT_EQ (relativeFilesBelow (resources), shipped);
    }
}
