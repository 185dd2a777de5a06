#pragma once

#include <juce_core/juce_core.h>

// Where the running binary's artwork, factory presets and help pages are.
namespace ResourcesFolder
{
// The bundle's Contents/Resources, else Resources beside the binary, else the binary's own folder.
juce::File forExecutable (const juce::File& executable);

// The rule above for the running plug-in binary (the .so inside a bundle, or the program itself).
// Resolved anew on every call, so a bundle that moves is still found.
juce::File locate();
} // namespace ResourcesFolder
