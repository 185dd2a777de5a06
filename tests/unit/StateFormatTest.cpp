/*
 * Checks the processor's saved state block from end to end: a header of a magic word and a stored
 * length, then single-line XML of parameter elements, MIDI mappings and the current preset, then a
 * zero byte. Helpers build blocks by hand, with a forged magic, length or raw bytes, and read
 * saved text back, so each test can set what getStateInformation writes against what
 * setStateInformation accepts. Loading rules are fixed case by case: unusable blocks change
 * nothing, partial ones keep or default values, and depth and size limits come from UntrustedXml.
 * The last test renders audio to show that a restore into a played processor sounds like a new
 * one.
 */
#include "ProcessorHarness.h"
#include "PresetManager.h"
#include "UntrustedXml.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock saveState (QZParlotronAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void loadState (QZParlotronAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

juce::String xmlText (const juce::MemoryBlock& block)
{
    // Skips the eight header bytes (magic and length) and drops the trailing zero, so the text is
    // size minus 9 bytes; a 109-byte block gives 100 characters of XML.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// Wraps XML text in the state block header, optionally with a different magic or stored length.
juce::MemoryBlock makeBlock (const juce::String& xml, juce::uint32 magic = 0x21324356, std::optional<juce::uint32> storedLength = {})
{
    juce::MemoryOutputStream out;
    // MemoryOutputStream writes ints little-endian, which is the byte order the format test checks
    // for the magic.
    out.writeInt ((int) magic);
    const auto text = xml.toRawUTF8();
    const auto length = (juce::uint32) strlen (text);
    // A forged stored length lets tests offer zero, a value that reads back negative as a signed
    // int, or a length longer than the text, while the text bytes stay the same.
    out.writeInt ((int) storedLength.value_or (length));
    out.write (text, length);
    // The trailing zero matches what saved blocks end with, so only the field under test differs
    // from a real block.
    out.writeByte (0);
    return out.getMemoryBlock();
}

// The header and text bytes exactly as given, without the trailing zero: text JUCE's strings would not hold.
juce::MemoryBlock makeRawBlock (const char* text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) strlen (text));
    // The bytes go out as given, with no zero after them, so invalid UTF-8 reaches the loader
    // unchanged.
    out.write (text, strlen (text));
    return out.getMemoryBlock();
}

float raw (QZParlotronAudioProcessor& p, const char* id)
{
    // Reads the raw (plain, not normalised) value; getRawParameterValue returns nullptr for an
    // unknown ID, so callers pass only IDs the tree holds.
    return p.getParameterTree().getRawParameterValue (id)->load();
}

std::vector<MidiLearnManager::Mapping> mappingsOf (QZParlotronAudioProcessor& p)
{
    return p.getMidiLearnManager().getMappings();
}

juce::String stateXmlWith (const juce::String& params, const juce::String& mappings, const juce::String& root = "PARAMETERS")
{
    // Mappings follow the parameters inside the root, and the root name is a parameter so tests
    // can offer a foreign or lower-case root.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + ">" + params + mappings + "</" + root + ">";
}

juce::String nestedElements (int depth)
{
    // Gives depth levels of <a>; inside the root element that makes depth + 1 levels, which the
    // depth-limit test relies on.
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}

// "<a>" with its '<' in a two-byte form, which JUCE's parser reads as '<'.
std::string overlongStartTags (int count)
{
    std::string tags;
    // The tags are never closed, so count repetitions open count nested levels.
    for (int i = 0; i < count; ++i)
        tags += "\xc0\xbc"
                "a>";
    return tags;
}

void setMappings (QZParlotronAudioProcessor& p, const juce::String& mapsXml)
{
    // Mappings go in through a normal state load with no PARAM elements, so the tests that need
    // set parameter values set them after this call.
    loadState (p, makeBlock (stateXmlWith ("", "<MIDI_MAPPINGS>" + mapsXml + "</MIDI_MAPPINGS>")));
}
} // namespace

TEST (StateFormat, BlockHasMagicLengthSingleLineXmlAndTrailingZero)
{
    QZParlotronAudioProcessor processor;
    setMappings (processor, "<MAP cc=\"7\" ch=\"2\" param=\"pitch\"/>");
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    // These are the magic word's bytes in little-endian order.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The stored length counts only the XML text: the block size less the eight header bytes and
    // the trailing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlText (block);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // Neither a carriage return nor a newline may appear, so the XML is written on one line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    // Thirty-one PARAM elements (indices 0 to 30), then MIDI_MAPPINGS at 31, the
    // currentPresetIndex PARAM at 32 and PRESET at 33: 34 children, of which 32 are PARAM.
    EXPECT_EQ (xml->getNumChildElements(), 34);
    int params = 0;
    for (auto* child : xml->getChildIterator())
        params += child->hasTagName ("PARAM") && child->hasAttribute ("id") && child->hasAttribute ("value") ? 1 : 0;
    EXPECT_EQ (params, 32) << "thirty controls, the live switch and the factory index older builds read";

    // Index 31 is the first element after the thirty-one PARAM elements that come first.
    auto* last = xml->getChildElement (31);
    ASSERT_TRUE (last->hasTagName ("MIDI_MAPPINGS"));
    ASSERT_EQ (last->getNumChildElements(), 1);
    EXPECT_EQ (last->getChildElement (0)->getTagName(), "MAP");
    EXPECT_EQ (last->getChildElement (0)->getIntAttribute ("cc"), 7);
    EXPECT_EQ (last->getChildElement (0)->getIntAttribute ("ch"), 2);
    EXPECT_EQ (last->getChildElement (0)->getStringAttribute ("param"), "pitch");

    // Then the factory index for older builds, and the preset shown, by kind and name.
    EXPECT_EQ (xml->getChildElement (32)->getStringAttribute ("id"), "currentPresetIndex");
    // A value of -1 is what a fresh processor on the default preset writes here.
    EXPECT_EQ (xml->getChildElement (32)->getIntAttribute ("value"), -1);
    auto* preset = xml->getChildElement (33);
    ASSERT_TRUE (preset->hasTagName ("PRESET"));
    EXPECT_EQ (preset->getStringAttribute ("kind"), "default");
    EXPECT_EQ (preset->getStringAttribute ("name"), "Default");
    EXPECT_EQ (preset->getStringAttribute ("edited"), "0");
}

TEST (StateFormat, SavingLeavesTheParameterTreeAloneAndPresetsCarryNoMappings)
{
    // A preset save on the message thread copies the tree while a host may be saving state on
    // another: the save must build its text from a copy and never touch the tree itself.
    QZParlotronAudioProcessor processor;
    setMappings (processor, "<MAP cc=\"7\" ch=\"2\" param=\"pitch\"/>");
    const auto before = processor.getParameterTree().copyState().toXmlString();
    // MIDI_MAPPINGS and PRESET exist only in the saved text and never as children of the tree's
    // state.
    EXPECT_FALSE (processor.getParameterTree().state.getChildWithName ("MIDI_MAPPINGS").isValid());
    EXPECT_FALSE (processor.getParameterTree().state.getChildWithName ("PRESET").isValid());

    // Saves are repeated so that any change a save left in the tree would pile up and show in the
    // comparison.
    for (int i = 0; i < 3; ++i)
        saveState (processor);
    EXPECT_EQ (processor.getParameterTree().copyState().toXmlString(), before);

    // Mappings belong to the player's controller: a preset file never holds them.
    const auto preset = PresetManager (processor, PresetManager::Folders { juce::File::getSpecialLocation (juce::File::tempDirectory), {} })
                            .createPresetXml();
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (preset->getChildByName ("MIDI_MAPPINGS"), nullptr);
    EXPECT_EQ (preset->getChildByName ("PRESET"), nullptr);
    // Building the preset must not drop the processor's own mapping either.
    EXPECT_EQ (mappingsOf (processor).size(), 1u);
}

TEST (StateFormat, RoundTripRestoresEveryValueAndMapping)
{
    QZParlotronAudioProcessor source;
    // A fixed seed gives the same random parameter values on every run.
    juce::Random random (42);
    for (auto* p : source.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
    setMappings (source, "<MAP cc=\"1\" ch=\"1\" param=\"pitch\"/><MAP cc=\"74\" ch=\"16\" param=\"spaceMix\"/>");
    // Re-randomise after the mapping load, which replaces the tree.
    for (auto* p : source.getParameters())
        p->setValueNotifyingHost (random.nextFloat());

    QZParlotronAudioProcessor target;
    loadState (target, saveState (source));

    for (auto* p : source.getParameters())
    {
        // Every parameter is taken to be ranged; the ID is needed to read raw values from both
        // processors.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        EXPECT_FLOAT_EQ (raw (target, ranged->paramID.toRawUTF8()), raw (source, ranged->paramID.toRawUTF8())) << ranged->paramID;
    }
    EXPECT_EQ (mappingsOf (target), mappingsOf (source));
    // The lookup takes the channel first and the controller second, so channel 16 controller 74
    // must resolve to the target's own spaceMix parameter.
    EXPECT_EQ (target.getMidiLearnManager().getMappedParameter (16, 74), target.getParameterTree().getParameter ("spaceMix"));
}

TEST (StateFormat, FreshInstancesExchangeDefaultsAndTwoSavesAreIdentical)
{
    QZParlotronAudioProcessor a, b;
    const auto first = saveState (a);
    // Two saves of an unchanged processor must be byte for byte equal.
    EXPECT_EQ (first, saveState (a));
    loadState (b, first);
    // Loading defaults and saving again reproduces the same bytes, so nothing is added or
    // reordered on a load.
    EXPECT_EQ (saveState (b), first);
    EXPECT_TRUE (mappingsOf (b).empty());
    EXPECT_EQ (b.getCurrentPreset().get().kind, CurrentPreset::Kind::defaults);
}

TEST (StateFormat, UnusableBlocksChangeNothing)
{
    const auto good = stateXmlWith ("<PARAM id=\"pitch\" value=\"5\"/>", "<MIDI_MAPPINGS/>");
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    const Case cases[] {
        { "bad magic", makeBlock (good, 0x12345678) },
        { "eight bytes", juce::MemoryBlock (makeBlock (good).getData(), 8) },
        { "zero length", makeBlock (good, 0x21324356, 0u) },
        { "negative length", makeBlock (good, 0x21324356, 0x80000000u) },
        { "broken XML", makeBlock ("<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"pitch\" value=\"5\"") },
        { "foreign root", makeBlock (stateXmlWith ("<PARAM id=\"pitch\" value=\"5\"/>", "", "SETTINGS")) },
        { "not XML", makeBlock ("hello") },
        // Found by the state fuzzer: JUCE's parser read past the end of the text.
        { "text ending inside a UTF-8 character", makeRawBlock ("<PARAMETERS><PARAM id=\"pitch\" value=\"\xe2\x82") },
        { "a byte no UTF-8 text holds", makeRawBlock ("<PARAMETERS><PARAM id=\"pitch\" value=\"5\xff\"/></PARAMETERS>") },
        { "processing instruction inside the element", makeBlock ("<PARAMETERS><?x <PARAM id=\"pitch\" value=\"5\"/>text</PARAMETERS>") },
        // The parser recursed once per level and ran out of stack; the closed form is over the size limit too.
        { "200,000 nested elements", makeBlock (stateXmlWith ("<PARAM id=\"pitch\" value=\"5\"/>" + juce::String::repeatedString ("<a>", 200000), "")) },
        { "200,000 nested and closed elements", makeBlock (stateXmlWith ("<PARAM id=\"pitch\" value=\"5\"/>" + nestedElements (200000), "")) },
        { "200,000 start tags written in overlong UTF-8", makeRawBlock (("<PARAMETERS><PARAM id=\"pitch\" value=\"5\"/>" + overlongStartTags (200000) + "</PARAMETERS>").c_str()) },
        { "document type declaring an entity that names itself", makeBlock ("<!DOCTYPE PARAMETERS [<!ENTITY e \"x&e;\">]><PARAMETERS><PARAM id=\"pitch\" value=\"5\"/>&e;</PARAMETERS>") },
        { "text over the size limit", makeBlock (stateXmlWith ("<PARAM id=\"pitch\" value=\"5\"/>", "<!--" + juce::String::repeatedString ("x", (int) UntrustedXml::maxBytes) + "-->")) },
    };

    for (const auto& c : cases)
    {
        QZParlotronAudioProcessor processor;
        // The value -3 differs from every value the cases carry, so any partial load would show.
        harness::setRaw (processor, "pitch", -3.0f);
        setMappings (processor, "<MAP cc=\"3\" ch=\"1\" param=\"formant\"/>");
        // Set again after the mapping load so that the starting value is -3 whatever that load did
        // to parameters.
        harness::setRaw (processor, "pitch", -3.0f);
        const auto before = mappingsOf (processor);

        // Each case gets a new processor, so a case that did change state cannot hide a later one.
        loadState (processor, c.block);
        EXPECT_FLOAT_EQ (raw (processor, "pitch"), -3.0f) << c.what;
        EXPECT_EQ (mappingsOf (processor), before) << c.what;
    }
}

TEST (StateFormat, LoadRulesForPartialAndOddBlocks)
{
    {
        QZParlotronAudioProcessor p;
        loadState (p, makeBlock (stateXmlWith ("<PARAM id=\"pitch\" value=\"7\"/>", "", "parameters")));
        EXPECT_FLOAT_EQ (raw (p, "pitch"), 7.0f) << "lower-case root loads";
        // Whatever the root's case on load, saving writes the upper-case root.
        EXPECT_TRUE (xmlText (saveState (p)).contains ("<PARAMETERS>")) << "and saves with the canonical root";
    }
    {
        QZParlotronAudioProcessor p;
        harness::setRaw (p, "formant", 4.0f);
        loadState (p, makeBlock (stateXmlWith ("<PARAM id=\"pitch\" value=\"7\"/>", "")));
        // Only pitch appears in the block, so formant must keep the 4 set before the load.
        EXPECT_FLOAT_EQ (raw (p, "formant"), 4.0f) << "a parameter without PARAM keeps its value";
    }
    {
        QZParlotronAudioProcessor p;
        harness::setRaw (p, "pitch", 4.0f);
        harness::setRaw (p, "formant", 4.0f);
        harness::setRaw (p, "eqGain", 4.0f);
        loadState (p, makeBlock (stateXmlWith ("<PARAM id=\"pitch\"/><PARAM id=\"formant\" value=\"nan\"/><PARAM id=\"eqGain\" value=\"inf\"/>", "")));
        // Here the default of each of the three parameters is 0, so a value that was missing or
        // not finite shows as 0 instead of the 4 set before.
        EXPECT_FLOAT_EQ (raw (p, "pitch"), 0.0f) << "no value: default";
        EXPECT_FLOAT_EQ (raw (p, "formant"), 0.0f) << "nan: default";
        EXPECT_FLOAT_EQ (raw (p, "eqGain"), 0.0f) << "inf: default";
    }
    {
        QZParlotronAudioProcessor p;
        setMappings (p, "<MAP cc=\"3\" ch=\"1\" param=\"formant\"/>");
        loadState (p, makeBlock (stateXmlWith ("<PARAM id=\"pitch\" value=\"1\"/>", "")));
        // A block without a mappings element leaves the processor with none, not with the old
        // ones.
        EXPECT_TRUE (mappingsOf (p).empty()) << "no MIDI_MAPPINGS clears the mappings";
    }
    {
        QZParlotronAudioProcessor p;
        const auto xml = stateXmlWith ("<PARAM id=\"pitch\" value=\"9\"/>", "");
        // The stored length claims 1000 bytes more than the text; the loader parses the text the
        // block actually holds.
        const auto block = makeBlock (xml, 0x21324356, (juce::uint32) xml.getNumBytesAsUTF8() + 1000);
        loadState (p, block);
        EXPECT_FLOAT_EQ (raw (p, "pitch"), 9.0f) << "a stored length beyond the block parses what is there";
    }
}

TEST (StateFormat, OutOfRangeMappingsSurviveButNeverMatch)
{
    QZParlotronAudioProcessor p;
    // Channel 17 and controller 128 are out of range, "nothing" names no parameter and the last
    // MAP has no cc at all.
    setMappings (p, "<MAP cc=\"5\" ch=\"17\" param=\"pitch\"/><MAP cc=\"128\" ch=\"1\" param=\"pitch\"/>"
                    "<MAP cc=\"6\" ch=\"1\" param=\"nothing\"/><MAP ch=\"1\" param=\"pitch\"/>");
    ASSERT_EQ (mappingsOf (p).size(), 4u);
    // A missing cc attribute is kept as -1.
    EXPECT_EQ (mappingsOf (p)[3].cc, -1);

    QZParlotronAudioProcessor reloaded;
    loadState (reloaded, saveState (p));
    // All four odd mappings survive a save and load unchanged.
    EXPECT_EQ (mappingsOf (reloaded), mappingsOf (p));

    // Every valid channel and controller pair is tried, covering channel 1 controller 6 whose
    // target does not exist.
    for (int ch = 1; ch <= 16; ++ch)
        for (int cc = 0; cc < 128; ++cc)
            ASSERT_EQ (reloaded.getMidiLearnManager().getMappedParameter (ch, cc), nullptr) << ch << "/" << cc;
}

TEST (StateFormat, EveryElementForAParameterIsCheckedForAFiniteValue)
{
    struct Case
    {
        const char* what;
        const char* params;
    };
    const Case cases[] {
        { "second PARAM with nan", "<PARAM id=\"pitch\" value=\"3\"/><PARAM id=\"pitch\" value=\"nan\"/>" },
        { "second PARAM with inf", "<PARAM id=\"pitch\" value=\"3\"/><PARAM id=\"pitch\" value=\"-inf\"/>" },
        { "second PARAM without value", "<PARAM id=\"pitch\" value=\"3\"/><PARAM id=\"pitch\"/>" },
    };
    for (const auto& c : cases)
    {
        QZParlotronAudioProcessor p;
        harness::setRaw (p, "pitch", 5.0f);
        loadState (p, makeBlock (stateXmlWith (c.params, "")));
        // A later PARAM for the same ID must not bring in a non-finite value, whatever the first
        // one held.
        EXPECT_TRUE (std::isfinite (raw (p, "pitch"))) << c.what;
        // The pitch scale derived from the parameter must stay finite too, not only the stored
        // value.
        EXPECT_TRUE (std::isfinite (p.getPitchScale())) << c.what;
    }
}

TEST (StateFormat, RepeatedAttributesCountOnceAndTheLoadedStateSavesAsLoaded)
{
    // Found by the state fuzzer: the first of two values was checked, the tree took the second.
    QZParlotronAudioProcessor processor;
    loadState (processor, makeBlock (stateXmlWith ("<PARAM id=\"colorMix\" value=\"0.25\" value=\"12.0\"/>"
                                                   "<PARAM id=\"pitch\" value=\"nan\" value=\"7\"/>",
                                                   "")));
    // Only the first of two repeated attributes counts: 0.25, not 12.0.
    EXPECT_FLOAT_EQ (raw (processor, "colorMix"), 0.25f);
    // The first value, nan, is unusable, so pitch takes its default even though a usable 7
    // follows.
    EXPECT_FLOAT_EQ (raw (processor, "pitch"), 0.0f) << "an unusable first value means the default";

    const auto saved = saveState (processor);
    QZParlotronAudioProcessor restored;
    loadState (restored, saved);
    for (auto* parameter : processor.getParameters())
        EXPECT_EQ (restored.getParameters()[parameter->getParameterIndex()]->getValue(), parameter->getValue()) << parameter->getName (64);
}

TEST (StateFormat, EveryControllerMappedLoadsBackAndDeeperOrLargerStateDoesNot)
{
    // The largest state we write: every controller of every channel mapped to the longest parameter ID.
    QZParlotronAudioProcessor source;
    juce::String longestID;
    for (auto* p : source.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            longestID = ranged->paramID.length() > longestID.length() ? ranged->paramID : longestID;
    juce::String maps;
    for (int ch = 1; ch <= MidiLearnManager::numChannels; ++ch)
        for (int cc = 0; cc < MidiLearnManager::numControllers; ++cc)
            maps << "<MAP cc=\"" << cc << "\" ch=\"" << ch << "\" param=\"" << longestID << "\"/>";
    setMappings (source, maps);
    harness::setRaw (source, "pitch", 4.0f);
    // Sixteen channels times 128 controllers gives 2048 mappings.
    ASSERT_EQ (mappingsOf (source).size(), 16u * 128u);

    const auto saved = saveState (source);
    // A quarter of the limit leaves headroom for the state to grow before a load of it would be
    // refused.
    EXPECT_LT (saved.getSize(), UntrustedXml::maxBytes / 4) << "room to grow under the limit";
    QZParlotronAudioProcessor target;
    loadState (target, saved);
    EXPECT_EQ (mappingsOf (target), mappingsOf (source));
    EXPECT_FLOAT_EQ (raw (target, "pitch"), 4.0f);

    // Just at the depth limit a state loads; one level more and it changes nothing.
    struct Case
    {
        int depth;
        bool loads;
    };
    // For depth maxDepth the root plus maxDepth - 1 nested levels makes exactly maxDepth; one more
    // level must leave pitch at -3.
    for (const auto& c : { Case { UntrustedXml::maxDepth, true }, Case { UntrustedXml::maxDepth + 1, false } })
    {
        SCOPED_TRACE (c.depth);
        QZParlotronAudioProcessor p;
        harness::setRaw (p, "pitch", -3.0f);
        loadState (p, makeBlock (stateXmlWith ("<PARAM id=\"pitch\" value=\"5\"/>" + nestedElements (c.depth - 1), "")));
        EXPECT_FLOAT_EQ (raw (p, "pitch"), c.loads ? 5.0f : -3.0f);
    }
}

TEST (StateFormat, StatesSavedBeforeTheKnobsTurnedInOctavesRestoreTheSamePlainValues)
{
    // States and presets hold plain values, so a project saved when the frequency and time knobs turned
    // evenly in hertz and milliseconds sounds the same: the same values come back, and save again as written.
    struct Case
    {
        const char* id;
        float plain;
    };
    const Case cases[] {
        { "eqLopassFreq", 317.0f },
        { "eqBellFreq", 1234.0f },
        { "eqHighpassFreq", 7000.0f },
        { "compressAttack", 3.5f },
        { "compressRelease", 450.0f },
        { "spaceTail", 2.75f },
        { "glideSpeed", 120.5f },
    };
    juce::String params;
    for (const auto& c : cases)
        params << "<PARAM id=\"" << c.id << "\" value=\"" << c.plain << "\"/>";

    QZParlotronAudioProcessor processor;
    loadState (processor, makeBlock (stateXmlWith (params, "")));
    const auto saved = juce::parseXML (xmlText (saveState (processor)));
    ASSERT_NE (saved, nullptr);
    for (const auto& c : cases)
    {
        // The tolerance is relative: for 7000 Hz the value may differ by 0.7.
        EXPECT_NEAR (raw (processor, c.id), c.plain, 1.0e-4f * c.plain) << c.id;
        const auto* element = saved->getChildByAttribute ("id", c.id);
        ASSERT_NE (element, nullptr) << c.id;
        EXPECT_NEAR (element->getDoubleAttribute ("value"), c.plain, 1.0e-4 * c.plain) << c.id;
    }
}

TEST (StateFormat, EveryFactoryPresetRestoresThePlainValuesItHolds)
{
    // Only the top level of the presets folder is searched, for files ending .parl.
    const auto presets = juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources/Presets").findChildFiles (juce::File::findFiles, false, "*.parl");
    ASSERT_GE (presets.size(), 20);
    for (const auto& file : presets)
    {
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr) << file.getFileName();
        QZParlotronAudioProcessor processor;
        // Each preset file is written back out as one line and wrapped in a state block, so it
        // goes through the same load path as a host state.
        loadState (processor, makeBlock (xml->toString (juce::XmlElement::TextFormat().singleLine())));
        for (const auto* element : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = element->getStringAttribute ("id");
            // Elements naming an ID the tree does not hold are skipped.
            if (processor.getParameterTree().getParameter (id) == nullptr)
                continue;
            const auto value = (float) element->getDoubleAttribute ("value");
            // The tolerance is relative above 1 and fixed at 1e-4 below it, so values near zero
            // are not held to a near-zero tolerance.
            EXPECT_NEAR (raw (processor, id.toRawUTF8()), value, 1.0e-4f * juce::jmax (1.0f, std::abs (value))) << file.getFileName() << " " << id;
        }
    }
}

// A state restored into a processor that has played, with other settings and notes, renders what a new
// processor renders from it: each row leaves something different behind in one part of the chain.
TEST (StateFormat, ARestoreIntoAPlayedProcessorRendersAsANewOne)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, length = 48000;
    // Both channels carry the same signal: one sine scaled by a slow sine, plus a quieter fast
    // one.
    juce::AudioBuffer<float> voice (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            voice.setSample (c, i, 0.3f * (float) std::sin (0.0236 * i) * (float) std::sin (0.0009 * i) + 0.05f * (float) std::sin (0.31 * i));
    juce::MidiBuffer chord;
    for (const int note : { 48, 55, 64 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 10);
    juce::MidiBuffer held;
    // The held buffer plays a note, bends the wheel above centre and presses the sustain pedal
    // (controller 64), and releases none of them, so a played processor still holds all three when
    // the state is restored.
    held.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    held.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 100);
    held.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 200);

    QZParlotronAudioProcessor source;
    for (const auto& [id, value] : { std::pair<const char*, float> { "legato", 1.0f }, { "glideSpeed", 80.0f }, { "unison", 1.0f }, { "eqMix", 0.5f }, { "colorMix", 0.3f }, { "spaceMix", 0.2f } })
        harness::setRaw (source, id, value);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    QZParlotronAudioProcessor fresh;
    fresh.prepareToPlay (rate, block);
    // State is set after prepareToPlay, in the same order as for the played processor, so the only
    // difference is what playing left behind.
    fresh.setStateInformation (state.getData(), (int) state.getSize());
    const auto expected = harness::render (fresh, voice, chord, block);

    const std::vector<std::vector<std::pair<const char*, float>>> earlier {
        { { "pitch", 7.0f } },
        { { "formant", -5.0f } },
        { { "spaceMix", 0.8f }, { "spaceTail", 4.0f } },
        { { "legato", 0.0f } },
        { { "compressMix", 1.0f }, { "compressThreshold", -40.0f } },
        { { "colorMix", 1.0f }, { "colorDrive", 1.0f } },
        { { "gateThreshold", -20.0f } },
        { { "liveMode", 1.0f } },
        {},
    };
    for (const auto& settings : earlier)
    {
        juce::String name;
        for (const auto& [id, value] : settings)
            name << id << "=" << value << " ";
        SCOPED_TRACE (name);

        QZParlotronAudioProcessor played;
        played.prepareToPlay (rate, block);
        for (const auto& [id, value] : settings)
            harness::setRaw (played, id, value);
        // This render only leaves state behind; its output is not used.
        harness::render (played, voice, held, block);
        played.setStateInformation (state.getData(), (int) state.getSize());
        const auto actual = harness::render (played, voice, chord, block);

        float largest = 0.0f;
        // Holds the first differing sample index met, scanning channel 0 before channel 1, to
        // point at where a restore went wrong.
        int first = -1;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                const float d = std::abs (actual.getSample (c, i) - expected.getSample (c, i));
                if (d > 0.0f && first < 0)
                    first = i;
                largest = std::max (largest, d);
            }
        // Exact equality is required: any sample that differs means something from before the
        // restore still sounds.
        EXPECT_EQ (largest, 0.0f) << "first difference at sample " << first;
    }
}
