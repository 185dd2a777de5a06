#pragma once

#include <juce_core/juce_core.h>
#include <cstddef>
#include <memory>

// XML that came from outside (a host's saved state, a preset file) is parsed here. JUCE 7.0.5's parser
// recurses once per nesting level, reads past the end of text cut short inside a UTF-8 character, loops
// for ever on a processing instruction inside an element followed by text, and expands entities that a
// document type declares, recursively. So the text is measured and scanned first, without recursion,
// and only a plain subset of XML reaches the parser: everything our own code writes, and little more.
namespace UntrustedXml
{
// A preset is about 2 KB, and the largest state we write (all 16 x 128 controllers mapped to the longest
// parameter ID) about 100 KB: ten times that leaves room to grow, yet scanning and parsing it take
// milliseconds.
constexpr size_t maxBytes = 1024 * 1024;

// Our documents nest three deep (the state, its list of mappings, a mapping). The parser's recursion
// at this depth needs a few kilobytes of stack, which any host's thread has.
constexpr int maxDepth = 32;

// Our elements carry three attributes at most, a preset's root one per parameter if it likes. The parser
// and everything that reads its elements find an attribute by walking the list of them, so time grows
// with the square of their number: a megabyte of them on one element would take minutes.
constexpr int maxAttributes = 256;

// Our values escape a character now and then. The parser copies a value anew for each reference in it
// ("&amp;", "&#233;"), so time grows with their number times the value's length.
constexpr int maxReferencesPerValue = 256;

struct Result
{
    std::unique_ptr<juce::XmlElement> xml;
    juce::String error; // why xml is missing, in words for the user; empty when it is there
};

// The document element of numBytes of UTF-8 text (up to its first zero). Refused before the parser sees
// it is text longer than maxBytes, not UTF-8 (overlong forms included), nested deeper than maxDepth,
// with more than maxAttributes on an element or maxReferencesPerValue in a value, or using what our
// files never hold: a document type, a processing instruction after the document element starts, an
// entity other than the five predefined ones and character references.
Result parse (const char* utf8, size_t numBytes);

// The reason parse gives for text longer than maxBytes, for readers that refuse a file by its size.
juce::String tooLargeReason();
} // namespace UntrustedXml
