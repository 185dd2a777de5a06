#include "UntrustedXml.h"

#include <cstring>
#include <limits>
#include <string_view>

namespace UntrustedXml
{
std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    const auto length = (int) strnlen (utf8, numBytes);
    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (utf8, length))
        return {};

    // Declarations and other processing instructions may only come before the first element.
    const std::string_view text (utf8, (size_t) length);
    for (auto at = text.find ('<'); at != std::string_view::npos; at = text.find ('<', at + 1))
    {
        if (at + 1 < text.size() && text[at + 1] != '?')
        {
            if (text.find ("<?", at) != std::string_view::npos)
                return {};
            break;
        }
    }

    return juce::parseXML (juce::String::fromUTF8 (utf8, length));
}
} // namespace UntrustedXml
