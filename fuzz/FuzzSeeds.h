#pragma once

#include <juce_core/juce_core.h>

// Fuzz targets seed their corpus with valid inputs they build themselves.
namespace FuzzSeeds
{
// The folder named by PARLOTRON_FUZZ_SEED_DIR (created), or an invalid file when unset.
juce::File folder();

// Writes data as a seed called name into folder(), if that is set.
void write (const juce::String& name, const juce::MemoryBlock& data);
} // namespace FuzzSeeds
