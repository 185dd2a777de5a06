#include "UntrustedXml.h"

#include <cstring>
#include <string_view>

namespace UntrustedXml
{
namespace
{
enum class Markup
{
    usable,
    tooDeep,
    tooManyAttributes,
    tooManyReferences,
    unused,   // well-formed, but beyond what our files hold and the parser handles safely
    malformed // not XML as the parser reads it
};

// The white space every XML writer uses; the parser skips more, which the scan then refuses.
bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Name characters as the parser reads them, ASCII only: a name going on in other characters is refused.
bool isNameChar (char c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

bool startsWith (std::string_view text, size_t at, std::string_view prefix)
{
    return at <= text.size() && text.substr (at, prefix.size()) == prefix;
}

// JUCE's own check lets through overlong forms ("\xc0\xbc" for '<'), which its parser then reads as the
// character they stand for, and surrogates: each character must take the bytes its shortest form takes.
bool isValidUtf8 (const char* utf8, size_t length)
{
    if (! juce::CharPointer_UTF8::isValidString (utf8, (int) length))
        return false;

    for (juce::CharPointer_UTF8 text (utf8), end (utf8 + length); text < end;)
    {
        const auto* start = text.getAddress();
        const auto c = text.getAndAdvance();
        if ((size_t) (text.getAddress() - start) != juce::CharPointer_UTF8::getBytesRequiredFor (c) || (c >= 0xd800 && c <= 0xdfff))
            return false;
    }
    return true;
}

// The length of the reference starting at the '&' at text[at], or 0 when it is not one the parser reads
// exactly as written. Any other name the parser looks up by reading on to the next ';', wherever that is,
// and parses what it names as elements: the scan would then count what the parser skips, and miss what it
// reads.
size_t referenceLength (std::string_view text, size_t at)
{
    for (const std::string_view predefined : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (startsWith (text, at, predefined))
            return predefined.size();

    if (! startsWith (text, at, "&#"))
        return 0;

    const bool hex = startsWith (text, at, "&#x");
    const auto digits = at + (hex ? 3 : 2);
    const auto end = text.find (';', digits);
    const size_t maxDigits = hex ? 6 : 7; // enough for U+10FFFF
    if (end == std::string_view::npos || end == digits || end - digits > maxDigits)
        return 0;

    juce::uint32 code = 0;
    for (auto i = digits; i < end; ++i)
    {
        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i])
                               : (juce::CharacterFunctions::isDigit (text[i]) ? text[i] - '0' : -1);
        if (digit < 0)
            return 0;
        code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
    }

    // Zero, a surrogate or a value past Unicode would put text into the element that is not UTF-8.
    if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return end + 1 - at;
}

// Follows the text as JUCE's parser reads it, one construct after another with a count of the open
// elements, up to the end of the document element (the parser reads nothing after it). Whatever the
// parser would read differently from a plain XML reader is refused, so the count is the parser's depth.
Markup scanMarkup (std::string_view text)
{
    size_t at = 0;
    const auto skipPast = [&] (std::string_view end, size_t from)
    {
        const auto found = text.find (end, from);
        at = found == std::string_view::npos ? text.size() : found + end.size();
        return found != std::string_view::npos;
    };
    const auto skipSpace = [&]
    {
        while (at < text.size() && isSpace (text[at]))
            ++at;
    };

    // Before the document element: the declaration and other processing instructions, comments.
    for (;;)
    {
        skipSpace();
        if (startsWith (text, at, "<?"))
        {
            if (! skipPast ("?>", at + 2))
                return Markup::malformed;
        }
        else if (startsWith (text, at, "<!--"))
        {
            if (! skipPast ("-->", at + 4))
                return Markup::malformed;
        }
        else if (startsWith (text, at, "<!DOCTYPE"))
        {
            return Markup::unused;
        }
        else
        {
            break;
        }
    }

    int depth = 0;
    for (;;)
    {
        // A start tag: its name, then attributes, each with a quoted value.
        if (! startsWith (text, at, "<") || at + 1 >= text.size() || ! isNameChar (text[at + 1]))
            return Markup::malformed;
        if (++depth > maxDepth)
            return Markup::tooDeep;

        ++at;
        while (at < text.size() && isNameChar (text[at]))
            ++at;

        for (int attributes = 0;; ++attributes)
        {
            skipSpace();
            if (startsWith (text, at, ">"))
            {
                ++at;
                break;
            }
            if (startsWith (text, at, "/>"))
            {
                at += 2;
                --depth;
                break;
            }

            if (at >= text.size() || ! isNameChar (text[at]))
                return Markup::malformed;
            if (attributes == maxAttributes)
                return Markup::tooManyAttributes;
            while (at < text.size() && isNameChar (text[at]))
                ++at;
            skipSpace();
            if (! startsWith (text, at, "="))
                return Markup::malformed;
            ++at;
            skipSpace();
            if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
                return Markup::malformed;

            const auto close = text.find (text[at], at + 1);
            if (close == std::string_view::npos)
                return Markup::malformed;
            // Searched within the value only, so that the whole scan stays linear in the text's length.
            const auto value = text.substr (at + 1, close - at - 1);
            int references = 0;
            for (auto amp = value.find ('&'); amp != std::string_view::npos; amp = value.find ('&', amp + 1))
            {
                if (referenceLength (text, at + 1 + amp) == 0)
                    return Markup::unused;
                if (++references > maxReferencesPerValue)
                    return Markup::tooManyReferences;
            }
            at = close + 1;
        }

        // Content up to the next start tag, closing elements on the way.
        for (;;)
        {
            if (depth == 0)
                return Markup::usable;

            const auto next = text.find_first_of ("<&", at);
            if (next == std::string_view::npos)
                return Markup::malformed;
            at = next;

            if (text[at] == '&')
            {
                const auto length = referenceLength (text, at);
                if (length == 0)
                    return Markup::unused;
                at += length;
            }
            else if (startsWith (text, at, "<!--"))
            {
                if (! skipPast ("-->", at + 4))
                    return Markup::malformed;
            }
            else if (startsWith (text, at, "<![CDATA["))
            {
                if (! skipPast ("]]>", at + 9))
                    return Markup::malformed;
            }
            else if (startsWith (text, at, "</"))
            {
                // The parser ends an element at the first '>' and does not compare the names.
                if (! skipPast (">", at + 2))
                    return Markup::malformed;
                --depth;
            }
            else if (startsWith (text, at, "<?"))
            {
                return Markup::unused;
            }
            else
            {
                break;
            }
        }
    }
}

} // namespace

juce::String tooLargeReason()
{
    static_assert (maxBytes % (1024 * 1024) == 0, "the reason names the limit in whole megabytes");
    return "The file is larger than " + juce::String ((int) (maxBytes / (1024 * 1024))) + " MB, which no preset is.";
}
Result parse (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0)
        return { nullptr, "The file is empty." };

    // Never looks further than one byte past the limit, however long the block.
    const auto length = strnlen (utf8, juce::jmin (numBytes, maxBytes + 1));
    if (length > maxBytes)
        return { nullptr, tooLargeReason() };
    if (length == 0)
        return { nullptr, "The file is empty." };
    if (! isValidUtf8 (utf8, length))
        return { nullptr, "The file is not valid UTF-8 text." };

    switch (scanMarkup ({ utf8, length }))
    {
        case Markup::tooDeep: return { nullptr, "The file nests its elements more than " + juce::String (maxDepth) + " deep, which no preset does." };
        case Markup::tooManyAttributes: return { nullptr, "The file gives an element more than " + juce::String (maxAttributes) + " attributes, which no preset does." };
        case Markup::tooManyReferences: return { nullptr, "The file escapes more than " + juce::String (maxReferencesPerValue) + " characters in one value, which no preset does." };
        case Markup::unused: return { nullptr, "The file uses XML features that no preset uses." };
        case Markup::malformed: return { nullptr, "The file is not well-formed XML." };
        case Markup::usable: break;
    }

    if (auto xml = juce::parseXML (juce::String::fromUTF8 (utf8, (int) length)))
        return { std::move (xml), {} };
    return { nullptr, "The file is not well-formed XML." };
}
} // namespace UntrustedXml
