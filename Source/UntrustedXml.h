#pragma once

#include <juce_core/juce_core.h>
#include <memory>

// XML that came from outside (a host's saved state, a preset file) is parsed here. JUCE 7.0.5's parser
// reads past the end of text cut short inside a UTF-8 character, and loops for ever on a processing
// instruction inside an element followed by text: both are refused before it sees them.
namespace UntrustedXml
{
// The document element of numBytes of UTF-8 text (up to its first zero), or nothing when the text is
// not valid UTF-8, holds a processing instruction after its first element starts, or does not parse.
std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes);
} // namespace UntrustedXml
