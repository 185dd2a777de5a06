/*
 * Builds seed inputs for the fuzz targets and writes them to a folder named by an environment
 * variable. boundDocuments produces parameter-state XML sized just at and just past each
 * UntrustedXml limit. asStateBlock wraps such text in copyXmlToBinary's framing, so the same
 * documents can seed both the preset and the state targets.
 */
#include "FuzzSeeds.h"
#include "UntrustedXml.h"

namespace FuzzSeeds
{
juce::File folder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PARLOTRON_FUZZ_SEED_DIR", {});
    // An unset, empty or relative path yields an invalid file, and write then saves nothing.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    const juce::File dir (path);
    dir.createDirectory();
    return dir;
}

void write (const juce::String& name, const juce::MemoryBlock& data)
{
    const auto dir = folder();
    if (dir != juce::File())
        dir.getChildFile (name).replaceWithData (data.getData(), data.getSize());
}

std::vector<std::pair<juce::String, std::string>> boundDocuments()
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string pitch = "<PARAM id=\"pitch\" value=\"5\"/>";
    const auto repeated = [] (const std::string& part, int times)
    { return juce::String::repeatedString (part.c_str(), times).toStdString(); };
    const auto state = [&] (const std::string& inside)
    { return declaration + "<PARAMETERS>" + pitch + inside + "</PARAMETERS>"; };
    const auto nested = [&] (int levels)
    { return state (repeated ("<a>", levels) + repeated ("</a>", levels)); };
    const auto attributes = [] (int count)
    {
        std::string text = "<a";
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"1\"";
        return text + "/>";
    };
    const auto comment = [] (size_t length)
    { return "<!--" + std::string (length, 'x') + "-->"; };

    // This is the number of bytes left for extra content inside an otherwise empty state document,
    // so a document of exactly maxBytes can be built.
    const auto sizeAtLimit = UntrustedXml::maxBytes - state ({}).size();
    return {
        { "nested-200000", state (repeated ("<a>", 200000)) },
        { "nested-at-limit", nested (UntrustedXml::maxDepth - 1) },
        { "nested-past-limit", nested (UntrustedXml::maxDepth) },
        { "size-at-limit", state (comment (sizeAtLimit - 7)) },
        { "size-past-limit", state (comment (sizeAtLimit - 6)) },
        { "attributes-at-limit", state (attributes (UntrustedXml::maxAttributes)) },
        { "attributes-past-limit", state (attributes (UntrustedXml::maxAttributes + 1)) },
        { "references-at-limit", state ("<a v=\"" + repeated ("&amp;", UntrustedXml::maxReferencesPerValue) + "\"/>") },
        { "references-past-limit", state ("<a v=\"" + repeated ("&amp;", UntrustedXml::maxReferencesPerValue + 1) + "\"/>") },
    };
}

juce::MemoryBlock asStateBlock (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace FuzzSeeds
