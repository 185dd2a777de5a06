#pragma once

#include <juce_core/juce_core.h>
#include <string>
#include <utility>
#include <vector>

// Fuzz targets seed their corpus with valid inputs they build themselves.
namespace FuzzSeeds
{
// The folder named by PARLOTRON_FUZZ_SEED_DIR (created), or an invalid file when unset.
juce::File folder();

// Writes data as a seed called name into folder(), if that is set.
void write (const juce::String& name, const juce::MemoryBlock& data);

// Documents at and just past each bound UntrustedXml sets, and the 200,000 levels that once crashed the
// parser, by name with its text. Written by hand, since JUCE's writer recurses per level.
std::vector<std::pair<juce::String, std::string>> boundDocuments();

// text as the block copyXmlToBinary writes: a magic number, the text's length, the text and a zero.
juce::MemoryBlock asStateBlock (const std::string& text);
} // namespace FuzzSeeds
