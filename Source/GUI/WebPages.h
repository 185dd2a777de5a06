#pragma once

#include <juce_core/juce_core.h>

// The two pages of the burger menu. An address set at build time wins; otherwise the pages that
// ship in the resources folder open, so neither entry can lead to a dead page.
namespace WebPages
{
inline constexpr const char* manualFileName = "Manual/Manual.html";
inline constexpr const char* helpFileName = "Manual/Help.html";

juce::URL manual (const juce::File& resourcesFolder);
juce::URL help (const juce::File& resourcesFolder);

// Pure choice behind both: the configured address, or the bundled page as a file URL.
juce::URL choose (const juce::String& configuredAddress, const juce::File& bundledPage);
} // namespace WebPages
