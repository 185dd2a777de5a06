/*
 * Tests UntrustedXml::parse, which takes a pointer and a byte count and returns a Result holding
 * either a parsed element or an error message. The first test builds every kind of document the
 * plugin writes (the full state with every MIDI mapping, a saved preset and each factory preset)
 * and requires each to be accepted with room below maxBytes. The second runs a table of texts at
 * and one past each limit (depth, attributes, references per value, size, UTF-8, well-formedness,
 * unused features) and compares the exact message. The last checks that text ends at its first
 * zero byte.
 */
#include "PresetManager.h"
#include "ProcessorHarness.h"
#include "UntrustedXml.h"

#include <gtest/gtest.h>

namespace
{
// Each message is compared whole with the parser's result, so the two must stay identical word for
// word.
const juce::String tooLarge = "The file is larger than 1 MB, which no preset is.";
const juce::String tooDeep = "The file nests its elements more than 32 deep, which no preset does.";
const juce::String tooManyAttributes = "The file gives an element more than 256 attributes, which no preset does.";
const juce::String tooManyReferences = "The file escapes more than 256 characters in one value, which no preset does.";
const juce::String notUtf8 = "The file is not valid UTF-8 text.";
const juce::String malformed = "The file is not well-formed XML.";
const juce::String unused = "The file uses XML features that no preset uses.";
const juce::String empty = "The file is empty.";

UntrustedXml::Result parseText (const std::string& text)
{
    // The length is passed explicitly, so the text need not be zero-terminated.
    return UntrustedXml::parse (text.data(), text.size());
}

std::string repeated (const std::string& part, size_t times)
{
    return juce::String::repeatedString (part.c_str(), (int) times).toStdString();
}

// depth elements one inside the other, each opened by open and holding inside before the next one.
std::string nested (int depth, const std::string& open = "<a>", const std::string& inside = {})
{
    // Example: nested (2) gives "<a><a></a></a>", and nested (2, "<a>", "x") gives
    // "<a>x<a>x</a></a>".
    return repeated (open + inside, (size_t) depth) + repeated ("</a>", (size_t) depth);
}

// count attributes with distinct names, as a tag's text.
std::string attributes (int count)
{
    // Example: attributes (2) gives " a0=\"\" a1=\"\"", ready to follow a tag name.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"\"";
    return text;
}

std::string stateText (QZParlotronAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // Takes the state block from byte 8 on and drops its final byte, which assumes the state is an
    // 8-byte prefix, the XML text and one last byte.
    return { static_cast<const char*> (block.getData()) + 8, block.getSize() - 9 };
}

// A preset as the factory folder ships it, padded with a comment to exactly size bytes.
std::string presetPaddedTo (size_t size)
{
    const std::string preset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS>\r\n  <PARAM id=\"pitch\" value=\"5.0\"/>\r\n</PARAMETERS>\r\n";
    const std::string open = "<!--", close = "-->";
    // The padding makes the total exactly size bytes, so size must exceed the preset plus the
    // seven comment-marker bytes; callers pass maxBytes and maxBytes + 1.
    return preset + open + std::string (size - preset.size() - open.size() - close.size(), 'x') + close;
}

int depthOf (const juce::XmlElement& root)
{
    // Follows only the first child at each level, so it measures the leftmost chain; a root with
    // no children has depth 1.
    int depth = 1;
    for (auto* element = root.getFirstChildElement(); element != nullptr; element = element->getFirstChildElement())
        ++depth;
    return depth;
}
} // namespace

TEST (UntrustedXml, AcceptsEveryDocumentOurCodeWrites)
{
    // The largest state we write: every controller of every channel mapped, to the longest parameter ID,
    // one of them to a name holding every character the writer escapes.
    QZParlotronAudioProcessor processor;
    juce::String longestID;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            longestID = ranged->paramID.length() > longestID.length() ? ranged->paramID : longestID;
    const auto oddName = juce::String::fromUTF8 ("<a b=\"c\">&amp; 'd' \xc3\xa9\xf0\x9f\x98\x80\n\t\r</a>");

    auto state = processor.getParameterTree().state.createCopy();
    juce::ValueTree mappings ("MIDI_MAPPINGS");
    // Channels 1 to numChannels and controllers from 0; the checks below expect 16 x 128 mappings,
    // with channel 1 controller 0 first and controller 1 second.
    for (int ch = 1; ch <= MidiLearnManager::numChannels; ++ch)
        for (int cc = 0; cc < MidiLearnManager::numControllers; ++cc)
            mappings.appendChild (juce::ValueTree ("MAP", { { "cc", cc }, { "ch", ch }, { "param", ch == 1 && cc == 0 ? oddName : longestID } }), nullptr);
    state.appendChild (mappings, nullptr);
    // Loading the tree into the MIDI learn manager is what puts the mappings into the state the
    // processor writes.
    processor.getMidiLearnManager().loadFromState (state);

    struct Document
    {
        juce::String what;
        std::string text;
    };
    std::vector<Document> documents { { "state with every controller mapped", stateText (processor) } };

    // Both folders point at paths that do not exist, so no user files are read; only
    // createPresetXml is used.
    const PresetManager presets (processor, { juce::File ("/nonexistent/parlotron-resources"), juce::File ("/nonexistent/parlotron-presets") });
    documents.push_back ({ "preset as saved", presets.createPresetXml()->toString().toStdString() });

    const auto factory = PresetManager::scanFactoryFolder (juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources/Presets"));
    // Stops the test from passing with no factory presets to check.
    ASSERT_FALSE (factory.isEmpty());
    for (const auto& preset : factory)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources/Presets").getChildFile (preset.fileName).loadFileAsData (data));
        documents.push_back ({ "factory preset " + preset.name, { static_cast<const char*> (data.getData()), data.getSize() } });
    }

    for (const auto& document : documents)
    {
        SCOPED_TRACE (document.what.toStdString());
        // Each written document must stay under a quarter of maxBytes.
        EXPECT_LT (document.text.size(), UntrustedXml::maxBytes / 4) << "room to grow under the limit";
        const auto result = parseText (document.text);
        // An empty error string means the document was accepted.
        EXPECT_EQ (result.error, juce::String());
        ASSERT_NE (result.xml, nullptr);
        EXPECT_TRUE (result.xml->hasTagName ("PARAMETERS"));
    }

    // Parsing the state again checks that the mappings come back complete, in order, with the odd
    // name intact.
    const auto result = parseText (documents.front().text);
    ASSERT_NE (result.xml, nullptr);
    const auto* maps = result.xml->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (maps, nullptr);
    ASSERT_EQ (maps->getNumChildElements(), 16 * 128);
    EXPECT_EQ (maps->getChildElement (0)->getStringAttribute ("param"), oddName);
    EXPECT_EQ (maps->getChildElement (1)->getStringAttribute ("param"), longestID);
}

TEST (UntrustedXml, RefusesWhatItCannotBoundBeforeParsingAndSaysWhy)
{
    struct Case
    {
        const char* what;
        std::string text;
        juce::String error; // empty: accepted
    };
    // deep is exactly at the 32-level limit; deeper is one level past it.
    const auto deep = nested (32), deeper = nested (33);
    // An empty error means accepted. The unclosed 200,000-level text is about 600,000 bytes, under
    // the size limit, so depth is what refuses it; the closed one is about 1.4 million bytes and
    // is refused for size instead. A self-closing element counts as a level of its own.
    const Case cases[] {
        // The fault: the parser recursed once per level and ran out of stack.
        { "200,000 nested elements", "<PARAMETERS>" + repeated ("<a>", 199999), tooDeep },
        { "200,000 nested and closed elements", "<PARAMETERS>" + repeated ("<a>", 199999) + repeated ("</a>", 199999) + "</PARAMETERS>", tooLarge },

        { "nested just at the limit", deep, {} },
        { "nested one beyond the limit", deeper, tooDeep },
        { "empty element just at the limit", repeated ("<a>", 31) + "<a/>" + repeated ("</a>", 31), {} },
        { "empty element one beyond the limit", repeated ("<a>", 32) + "<a />" + repeated ("</a>", 32), tooDeep },
        { "declaration, instruction and comment before the document", "<?xml version=\"1.0\"?>\n<!-- <a><a> -->\n<?other <a> ?>\n" + deep, {} },

        // Markup inside quoted values, comments and CDATA neither opens nor closes an element.
        { "tags in quoted values", nested (32, "<a v=\"<a><a>\" w='<a/>>' x=\"/\">"), {} },
        { "end tags in quoted values", nested (33, "<a v=\"</a></a>\" w='</a>'>"), tooDeep },
        { "tags in comments and CDATA", nested (32, "<a>", "<!-- <a><a> --><![CDATA[<a><a>]]>text"), {} },
        { "end tags in comments and CDATA", nested (33, "<a>", "<!-- </a> --><![CDATA[</a></a>]]>"), tooDeep },
        { "references", "<a v=\"&#233;&#x1F600;&amp;&lt;&gt;&quot;&apos;\">&#10;&amp;&lt;b&gt;</a>", {} },

        // Each attribute is found by walking the list of them: a megabyte of them on one element took minutes.
        { "attributes just at the limit", "<a" + attributes (256) + "/>", {} },
        { "attributes one beyond the limit", "<a><b" + attributes (257) + "></b></a>", tooManyAttributes },
        { "a megabyte of attributes", "<a" + attributes (90000) + "/>", tooManyAttributes },

        // The parser copies a value anew for each reference in it: a megabyte of them took half a minute.
        { "references in a value just at the limit", "<a v=\"" + repeated ("x&amp;", 256) + "\">" + repeated ("&amp;", 1000) + "</a>", {} },
        { "references in a value one beyond the limit", "<a v=\"" + repeated ("&#233;", 257) + "\"/>", tooManyReferences },
        { "a megabyte of references in a value", "<a v=\"" + repeated ("x&amp;", 170000) + "\"/>", tooManyReferences },

        { "just at the size limit", presetPaddedTo (UntrustedXml::maxBytes), {} },
        { "one byte over the size limit", presetPaddedTo (UntrustedXml::maxBytes + 1), tooLarge },

        { "a byte no UTF-8 text holds", "<a v=\"\xff\"/>", notUtf8 },
        { "text ending inside a UTF-8 character", "<a v=\"\xe2\x82", notUtf8 },
        // The parser reads an overlong form as the character it stands for: these are 200,000 start tags.
        { "overlong forms of '<'", "<PARAMETERS>" + repeated ("\xc0\xbc"
                                                              "a>",
                                                              200000)
                                       + "</PARAMETERS>",
          notUtf8 },
        { "three-byte overlong form", "<a>\xe0\x80\xbc</a>", notUtf8 },
        { "surrogate", "<a>\xed\xa0\x80</a>", notUtf8 },
        { "past Unicode", "<a>\xf4\x90\x80\x80</a>", notUtf8 },
        { "four-byte character", "<a>\xf0\x9f\x98\x80</a>", {} },

        { "nothing", "", empty },
        { "no element", "hello", malformed },
        { "text cut short inside an element", "<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"pitch\" value=\"5\"/>", malformed },
        { "text cut short inside a tag", "<PARAMETERS><PARAM id=\"pitch\" val", malformed },
        { "text cut short inside a comment", "<PARAMETERS><!-- <PARAM/>", malformed },
        { "unquoted value", "<PARAMETERS id=pitch/>", malformed },
        { "space before a tag name", "< PARAMETERS/>", malformed },

        // Valid XML that the parser reads differently from a plain reader, or that hangs or crashes it.
        { "document type declaring an entity that names itself", "<!DOCTYPE r [<!ENTITY e \"x&e;\">]><r>&e;</r>", unused },
        { "entity name hiding nested elements", "<r>&<x v=\";" + repeated ("<a>", 100) + "\">" + repeated ("</a>", 100) + "</r>", unused },
        { "entity in a value", "<r v=\"&e;\"/>", unused },
        { "reference past Unicode", "<r v=\"&#x110000;\"/>", unused },
        { "processing instruction inside the element", "<PARAMETERS><?x <PARAM id=\"pitch\" value=\"5\"/>text</PARAMETERS>", unused },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = parseText (c.text);
        EXPECT_EQ (result.error, c.error);
        // A Result carries an element exactly when it carries no error.
        EXPECT_EQ (result.xml != nullptr, c.error.isEmpty());
    }

    // What was accepted is what the text says.
    const auto atLimit = parseText (deep);
    ASSERT_NE (atLimit.xml, nullptr);
    // Accepting at the limit keeps all 32 levels, not a cut-short tree.
    EXPECT_EQ (depthOf (*atLimit.xml), 32);

    // Quoted markup, including a '>' inside single quotes, comes back as the attribute's literal
    // value.
    const auto quoted = parseText (nested (32, "<a v=\"<a><a>\" w='<a/>>' x=\"/\">"));
    ASSERT_NE (quoted.xml, nullptr);
    EXPECT_EQ (depthOf (*quoted.xml), 32);
    // The root is the outermost element, so this is its own w attribute.
    EXPECT_EQ (quoted.xml->getStringAttribute ("w"), "<a/>>");

    const auto references = parseText ("<a v=\"&#233;&#x1F600;&amp;&lt;&gt;&quot;&apos;\">&#10;&amp;&lt;b&gt;</a>");
    ASSERT_NE (references.xml, nullptr);
    // Numeric and named references are decoded in attribute values and in text content alike.
    EXPECT_EQ (references.xml->getStringAttribute ("v"), juce::String::fromUTF8 ("\xc3\xa9\xf0\x9f\x98\x80&<>\"'"));
    EXPECT_EQ (references.xml->getAllSubText(), "\n&<b>");
}

TEST (UntrustedXml, TextEndsAtItsFirstZeroAndOnlyItCountsAgainstTheLimit)
{
    // A host's block may be larger than its text; text without a zero is measured up to the limit only.
    std::string block (4 * UntrustedXml::maxBytes, 'x');
    const std::string preset = "<PARAMETERS/>";
    std::copy (preset.begin(), preset.end(), block.begin());
    block[preset.size()] = '\0';
    EXPECT_NE (UntrustedXml::parse (block.data(), block.size()).xml, nullptr);

    // With no zero anywhere, maxBytes + 1 bytes are already over the limit.
    std::vector<char> unterminated (UntrustedXml::maxBytes + 1, 'x');
    EXPECT_EQ (UntrustedXml::parse (unterminated.data(), unterminated.size()).error, tooLarge);
}
