/*
 * Builds the manual and help URLs. Each one uses its build-time macro address when that address is
 * not blank. Otherwise it points to a file URL for the named page under the given resources
 * folder.
 */
#include "WebPages.h"

// Build settings; empty means "the page in Resources".
#ifndef PARLOTRON_MANUAL_URL
 #define PARLOTRON_MANUAL_URL ""
#endif
#ifndef PARLOTRON_HELP_URL
 #define PARLOTRON_HELP_URL ""
#endif

namespace WebPages
{
juce::URL choose (const juce::String& configuredAddress, const juce::File& bundledPage)
{
    // An address of only whitespace counts as unset. A set address is used in its trimmed form.
    if (configuredAddress.trim().isNotEmpty())
        return juce::URL (configuredAddress.trim());

    return juce::URL (bundledPage);
}

juce::URL manual (const juce::File& resourcesFolder)
{
    return choose (PARLOTRON_MANUAL_URL, resourcesFolder.getChildFile (manualFileName));
}

juce::URL help (const juce::File& resourcesFolder)
{
    return choose (PARLOTRON_HELP_URL, resourcesFolder.getChildFile (helpFileName));
}
} // namespace WebPages
