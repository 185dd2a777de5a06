/*
 * Tests PresetManager against a real QZParlotronAudioProcessor whose preset folders sit in a fresh
 * temporary directory for each test. The manager lists .parl files from the Presets folder under
 * its resources folder. It loads them by index or by stepping next or previous through a ring that
 * includes "Default", loads and saves user files, and records what is shown in the processor's
 * CurrentPreset. Each test sets raw parameter values through the harness, loads or saves, then
 * reads back the parameter tree and the manager's name, index and user folder. The cases cover the
 * root tag, attributes, clamping and snapping, refused or oversized files, file naming, exact
 * saved text, and failed writes that keep old files.
 */
#include "ParameterTable.h"
#include "PresetManager.h"
#include "ResourcesFolder.h"
#include "ProcessorHarness.h"
#include "UntrustedXml.h"

#include <gtest/gtest.h>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace
{
// Reads the atomic raw value behind a parameter ID; the ID must exist in the tree.
float raw (QZParlotronAudioProcessor& p, const juce::String& id)
{
    return p.getParameterTree().getRawParameterValue (id)->load();
}

// A preset with an XML declaration and CR LF line ends; root and rootAttributes can be swapped out
// to try other roots, and rootAttributes must start with a space.
juce::String presetText (const juce::String& body, const juce::String& root = "PARAMETERS", const juce::String& rootAttributes = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + rootAttributes + ">" + body + "</" + root + ">\r\n";
}

juce::String param (const juce::String& id, const juce::String& value)
{
    // One PARAM child carrying the ID and the value as text.
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// Bytes this process has read through system calls so far (Linux counts them in /proc), or -1.
juce::int64 bytesReadByThisProcess()
{
    // /proc/self/io has lines such as "rchar: 12345", from which 12345 is returned; where the file
    // cannot be read the loop finds nothing and -1 is returned.
    const auto lines = juce::StringArray::fromLines (juce::File ("/proc/self/io").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith ("rchar:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return -1;
}

// A processor with its preset folders in a temporary directory of its own: tests never see the
// build's Resources or the real documents folder, and parallel test processes never meet.
class PresetFolders : public testing::Test
{
protected:
    void SetUp() override
    {
        // A random 64-bit hex suffix gives each test its own root, even when test processes run at
        // once.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("parlotron-presets-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        resources = root.getChildFile ("Resources");
        factory = resources.getChildFile ("Presets");
        // Only the factory folder is created; the user folder is left absent so tests can see when
        // the manager makes it.
        user = root.getChildFile ("Documents").getChildFile ("QZ Parlotron Presets");
        ASSERT_TRUE (factory.createDirectory());
    }

    // Deletes the whole root, including anything the manager wrote.
    void TearDown() override { root.deleteRecursively(); }

    // The factory presets are read from resources' Presets folder, the same folder that
    // writeFactory fills.
    std::unique_ptr<PresetManager> makeManager() { return std::make_unique<PresetManager> (processor, PresetManager::Folders { resources, user }); }

    // A failed ASSERT here returns only from this helper, but gtest still marks the test as
    // failed.
    void writeFactory (const juce::String& fileName, const juce::String& text) { ASSERT_TRUE (factory.getChildFile (fileName).replaceWithText (text)); }

    // The names in the order the manager lists them, without extensions.
    juce::StringArray namesOf (const PresetManager& manager) const
    {
        juce::StringArray names;
        for (const auto& preset : manager.getFactoryPresets())
            names.add (preset.name);
        return names;
    }

    // One processor per test, shared by every manager the test makes, so values set in one case
    // are seen by the next unless they are reset.
    QZParlotronAudioProcessor processor;
    juce::File root, resources, factory, user;
};
} // namespace

TEST_F (PresetFolders, FactoryListIsSortedByPathIgnoringCaseAndHoldsOnlyParlFiles)
{
    writeFactory ("C.parl", presetText (""));
    writeFactory ("b.parl", presetText (""));
    writeFactory ("a.txt", presetText (""));
    writeFactory ("D.xml", presetText (""));
    // A folder named like a preset and a .parl file in a subfolder must both be left out.
    ASSERT_TRUE (factory.getChildFile ("folder.parl").createDirectory());
    ASSERT_TRUE (factory.getChildFile ("sub").getChildFile ("e.parl").create());

    const auto manager = makeManager();
    // Sorting ignores case, so "b" comes before "C"; a.txt and D.xml are left out.
    EXPECT_EQ (namesOf (*manager), juce::StringArray ({ "b", "C" }));
    ASSERT_EQ (manager->getFactoryPresets().size(), 2);
    EXPECT_EQ (manager->getFactoryPresets()[0].fileName, "b.parl");
    EXPECT_EQ (manager->getFactoryPresets()[1].fileName, "C.parl");
    EXPECT_EQ (manager->getPresetName(), "Default");
    // A new manager shows "Default" with index -1 until something loads.
    EXPECT_EQ (manager->getPresetIndex(), -1);
}

TEST_F (PresetFolders, UserFolderIsCreatedOnlyWhenAChooserIsAboutToOpen)
{
    ASSERT_FALSE (user.exists());
    const auto manager = makeManager();
    EXPECT_FALSE (user.exists());
    // Only this call creates the user folder; building the manager does not.
    manager->prepareUserPresetFolder();
    EXPECT_TRUE (user.isDirectory());
    EXPECT_EQ (manager->getUserPresetFolder(), user);
    // The default user folder's name matches the one SetUp uses.
    EXPECT_EQ (PresetManager::defaultUserPresetFolder().getFileName(), "QZ Parlotron Presets");
}

TEST_F (PresetFolders, ResourcesFolderFollowsTheOverrideElseTheBinary)
{
    EXPECT_EQ (makeManager()->getResourcesFolder(), resources);
    // An empty resources entry in Folders makes the manager fall back to
    // ResourcesFolder::locate().
    const PresetManager usual (processor, PresetManager::Folders { {}, user });
    EXPECT_EQ (usual.getResourcesFolder(), ResourcesFolder::locate());
}

TEST_F (PresetFolders, ResourcesRulePrefersContentsThenBesideThenTheBinaryFolder)
{
    const auto bundle = root.getChildFile ("Plug.vst3").getChildFile ("Contents");
    const auto binary = bundle.getChildFile ("x86_64-linux").getChildFile ("Plug.so");
    ASSERT_TRUE (binary.create());
    // With no Resources folder anywhere, the binary's own folder is used.
    EXPECT_EQ (ResourcesFolder::forExecutable (binary), binary.getParentDirectory());

    ASSERT_TRUE (binary.getSiblingFile ("Resources").createDirectory());
    // Resources beside the binary wins over the binary's folder.
    EXPECT_EQ (ResourcesFolder::forExecutable (binary), binary.getSiblingFile ("Resources"));

    ASSERT_TRUE (bundle.getChildFile ("Resources").createDirectory());
    // Contents/Resources wins even though the one beside the binary still exists.
    EXPECT_EQ (ResourcesFolder::forExecutable (binary), bundle.getChildFile ("Resources"));
}

TEST_F (PresetFolders, MissingOrEmptyFactoryFolderLeavesTheRingOnDefault)
{
    struct Case
    {
        const char* what;
        bool removeFolder;
    };
    for (const auto& c : { Case { "empty folder", false }, Case { "no folder", true } })
    {
        SCOPED_TRACE (c.what);
        if (c.removeFolder)
        {
            // Cases run in order: the empty-folder case goes first, then this one deletes the
            // folder.
            ASSERT_TRUE (factory.deleteRecursively());
        }

        const auto manager = makeManager();
        EXPECT_TRUE (manager->getFactoryPresets().isEmpty());
        // Index 0 is out of range when the list is empty.
        EXPECT_FALSE (manager->loadFactoryPreset (0).wasOk());

        // The ring holds only "Default": either arrow reloads it.
        for (const auto step : { &PresetManager::loadNextPreset, &PresetManager::loadPreviousPreset })
        {
            // Pitch 5 before each step makes the reload of "Default" visible as 0.
            harness::setRaw (processor, pitchID, 5.0f);
            // Calls the chosen member function through a pointer to member.
            EXPECT_TRUE ((manager.get()->*step)().wasOk());
            EXPECT_EQ (raw (processor, pitchID), 0.0f);
            EXPECT_EQ (manager->getPresetName(), "Default");
            EXPECT_EQ (manager->getPresetIndex(), -1);
        }
    }
}

TEST_F (PresetFolders, NextAndPreviousRunTheRingThroughDefault)
{
    // Each preset is told apart by its pitch; "Default" has pitch 0.
    writeFactory ("one.parl", presetText (param ("pitch", "1")));
    writeFactory ("two.parl", presetText (param ("pitch", "2")));
    writeFactory ("three.parl", presetText (param ("pitch", "3")));
    const auto manager = makeManager();
    // Sorted by name, so the ring order is one, three, two, not the order the files were written.
    ASSERT_EQ (namesOf (*manager), juce::StringArray ({ "one", "three", "two" }));

    enum Step
    {
        next,
        previous
    };
    struct Case
    {
        Step step;
        const char* name;
        int index;
        float pitch;
    };
    // Next from "Default" gives index 0 and next from the last preset gives "Default"; previous
    // from index 0 gives "Default" and previous from "Default" gives the last. Each row starts
    // from where the row before it left off.
    const Case ring[] {
        { next, "one", 0, 1.0f },
        { next, "three", 1, 3.0f },
        { next, "two", 2, 2.0f },
        { next, "Default", -1, 0.0f },
        { next, "one", 0, 1.0f },
        { previous, "Default", -1, 0.0f },
        { previous, "two", 2, 2.0f },
        { next, "Default", -1, 0.0f },
        { next, "one", 0, 1.0f },
        { next, "three", 1, 3.0f },
        { previous, "one", 0, 1.0f },
        { next, "three", 1, 3.0f },
        { next, "two", 2, 2.0f },
        { previous, "three", 1, 3.0f },
    };

    int stepNumber = 0;
    for (const auto& c : ring)
    {
        SCOPED_TRACE ("step " + std::to_string (++stepNumber));
        harness::setRaw (processor, formantID, 4.0f); // no preset here gives it: every load sets its default
        // The load's Result is not checked here; only its effects are.
        c.step == next ? manager->loadNextPreset() : manager->loadPreviousPreset();
        EXPECT_EQ (manager->getPresetName(), c.name);
        EXPECT_EQ (manager->getPresetIndex(), c.index);
        EXPECT_EQ (raw (processor, pitchID), c.pitch);
        // The processor's CurrentPreset has to carry the same index the manager reports.
        EXPECT_EQ (processor.getCurrentPreset().get().factoryIndex, c.index);
        EXPECT_EQ (raw (processor, formantID), 0.0f);
    }
}

TEST_F (PresetFolders, LoadingAppliesWhatTheFileSaysAndNothingElse)
{
    struct Expect
    {
        const char* id;
        float value;
    };
    struct Case
    {
        const char* what;
        juce::String text;
        bool loads;
        std::vector<Expect> expected;
    };

    // Before every load: pitch 5, spaceTail 2.5, eqGain -3, "Default" shown; the preset is factory index 0.
    const Case cases[] {
        { "upper-case root loads", presetText (param ("pitch", "7")), true, { { "pitch", 7 }, { "spaceTail", 1.0f } } },
        { "lower-case root loads", presetText (param ("pitch", "7"), "parameters"), true, { { "pitch", 7 } } },
        { "mixed-case root loads", presetText (param ("pitch", "7"), "Parameters"), true, { { "pitch", 7 } } },
        { "foreign root changes nothing", presetText (param ("pitch", "7"), "PRESET"), false, { { "pitch", 5 } } },
        { "longer root changes nothing", presetText (param ("pitch", "7"), "PARAMETERSX"), false, { { "pitch", 5 } } },
        { "unparsable file changes nothing", "<PARAMETERS><PARAM id=\"pitch\" value=\"7\">", false, { { "pitch", 5 } } },
        { "missing PARAM takes its default, not the last preset's value", presetText (param ("pitch", "7")), true, { { "spaceTail", 1.0f }, { "eqGain", 0 } } },
        { "unknown ID is ignored", presetText (param ("wobble", "1") + param ("pitch", "7")), true, { { "pitch", 7 } } },
        { "other child tags are ignored", presetText ("<OTHER id=\"pitch\" value=\"7\"/>"), true, { { "pitch", 0 } } },
        { "file's preset index is ignored", presetText (param ("currentPresetIndex", "7") + param ("pitch", "7")), true, { { "pitch", 7 } } },
        { "root attribute sets a parameter", presetText ("", "PARAMETERS", " eqGain=\"6\""), true, { { "eqGain", 6 } } },
        { "root attributes come before children", presetText (param ("pitch", "7"), "PARAMETERS", " pitch=\"3\""), true, { { "pitch", 7 } } },
        { "root preset index is ignored", presetText ("", "PARAMETERS", " currentPresetIndex=\"9\" pitch=\"7\""), true, { { "pitch", 7 } } },
        { "out of range clamps", presetText (param ("eqBellFreq", "30000")), true, { { "eqBellFreq", 20000 } } },
        { "choice snaps to the nearest entry", presetText (param ("unison", "1.6")), true, { { "unison", 2 } } },
        { "stepped value snaps", presetText (param ("pitch", "3.14")), true, { { "pitch", 3.1f } } },
        { "non-numeric reads 0", presetText (param ("pitch", "high")), true, { { "pitch", 0 } } },
        { "missing value reads 0", presetText ("<PARAM id=\"pitch\"/>"), true, { { "pitch", 0 } } },
        { "nan gives the default", presetText (param ("pitch", "nan") + param ("eqGain", "NaN")), true, { { "pitch", 0 }, { "eqGain", 0 } } },
        { "inf gives the default", presetText (param ("pitch", "inf") + param ("eqGain", "-inf")), true, { { "pitch", 0 }, { "eqGain", 0 } } },
        { "overflow gives the default", presetText (param ("pitch", "1e999")), true, { { "pitch", 0 } } },
        { "root nan gives the default", presetText ("", "PARAMETERS", " spaceTail=\"nan\""), true, { { "spaceTail", 1.0f } } },
    };

    // The root must equal PARAMETERS ignoring case. Missing parameters take defaults; unknown IDs
    // and other tags are ignored, as is currentPresetIndex as a child or a root attribute. Root
    // attributes set values, but children come later and win (3 then 7). Values are clamped and
    // snapped to a step or choice; text reads 0; nan, inf and overflow give the default.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        harness::setRaw (processor, pitchID, 5.0f);
        harness::setRaw (processor, spaceTailID, 2.5f);
        harness::setRaw (processor, eqGainID, -3.0f);
        // The shown preset goes back to the defaults before each case, so a failed load can be
        // expected to leave "Default".
        processor.getCurrentPreset().set (CurrentPreset::Kind::defaults, {});
        // Each case overwrites the same file, and a new manager lists it again, so index 0 is
        // always this file.
        writeFactory ("case.parl", c.text);

        const auto manager = makeManager();
        EXPECT_EQ (manager->loadFactoryPreset (0).wasOk(), c.loads);
        EXPECT_EQ (manager->getPresetName(), c.loads ? "case" : "Default");
        EXPECT_EQ (manager->getPresetIndex(), c.loads ? 0 : -1);
        EXPECT_EQ (processor.getCurrentPreset().get().factoryIndex, c.loads ? 0 : -1);
        for (const auto& e : c.expected)
            EXPECT_FLOAT_EQ (raw (processor, e.id), e.value) << e.id;
        // Whatever the file held, these parameters must end up finite.
        for (const auto* id : { "pitch", "eqGain", "spaceTail", "eqBellFreq" })
            EXPECT_TRUE (std::isfinite (raw (processor, id))) << id;
    }
}

TEST_F (PresetFolders, ElementLoadLeavesTheShownPresetAlone)
{
    const auto manager = makeManager();
    // The element's values are applied, but the shown preset stays on the defaults, and the
    // currentPresetIndex entry is ignored.
    manager->loadPresetFromXml (juce::parseXML (presetText (param ("currentPresetIndex", "7") + param ("pitch", "2"))));
    // A null element is accepted and changes nothing: pitch keeps the 2 set just before.
    manager->loadPresetFromXml (nullptr);
    EXPECT_EQ (processor.getCurrentPreset().get().kind, CurrentPreset::Kind::defaults);
    EXPECT_EQ (processor.getCurrentPreset().get().factoryIndex, -1);
    EXPECT_EQ (raw (processor, pitchID), 2.0f);
}

TEST_F (PresetFolders, DefaultPresetRestoresEveryParameter)
{
    const auto manager = makeManager();
    for (const auto& row : expected::parameterTable)
        harness::setRaw (processor, row.id, row.end);
    processor.getCurrentPreset().set (CurrentPreset::Kind::user, "Something");

    manager->loadDefaultPreset();
    for (const auto& row : expected::parameterTable)
    {
        // Performance settings are not checked, because "Default" is not expected to touch them.
        if (! Parameters::isPerformanceSetting (row.id))
        {
            EXPECT_FLOAT_EQ (raw (processor, row.id), row.defaultValue) << row.id;
        }
    }
    EXPECT_EQ (manager->getPresetName(), "Default");
    EXPECT_EQ (manager->getPresetIndex(), -1);
}

TEST_F (PresetFolders, PresetsNeitherStoreNorChangeTheLiveSwitch)
{
    const auto manager = makeManager();
    ASSERT_TRUE (user.createDirectory());
    // Both states of the switch are tried; each time the loaded file asks for the opposite one.
    for (const float live : { 1.0f, 0.0f })
    {
        harness::setRaw (processor, "liveMode", live);
        const auto saved = user.getChildFile ("live.parl");
        ASSERT_TRUE (manager->saveUserPreset (saved).wasOk());
        // The saved text must not name liveMode at all.
        EXPECT_FALSE (saved.loadFileAsString().contains ("liveMode"));

        const auto other = user.getChildFile ("other.parl");
        ASSERT_TRUE (other.replaceWithText (presetText (param ("liveMode", live > 0.5f ? "0" : "1") + param ("pitch", "3"))));
        ASSERT_TRUE (manager->loadUserPreset (other).wasOk());
        EXPECT_FLOAT_EQ (raw (processor, "pitch"), 3.0f);
        // Reset has to leave the switch alone too.
        manager->loadDefaultPreset();
        EXPECT_FLOAT_EQ (raw (processor, "liveMode"), live) << "a preset or Reset moved the live switch";
    }
}

TEST_F (PresetFolders, FactoryIndexBeyondTheParameterRangeStillLoads)
{
    // Files p000 to p599, each with eqBellFreq set to 100 plus its number.
    for (int i = 0; i < 600; ++i)
        writeFactory ("p" + juce::String (i).paddedLeft ('0', 3) + ".parl", presetText (param ("eqBellFreq", juce::String (100 + i))));

    const auto manager = makeManager();
    ASSERT_EQ (manager->getFactoryPresets().size(), 600);
    EXPECT_TRUE (manager->loadFactoryPreset (550).wasOk());
    EXPECT_EQ (manager->getPresetName(), "p550");
    EXPECT_EQ (manager->getPresetIndex(), 550);
    // p550 holds 100 + 550 = 650.
    EXPECT_EQ (raw (processor, eqBellFreqID), 650.0f);
    EXPECT_EQ (processor.getCurrentPreset().get().factoryIndex, 550);

    // Indices past the end or below zero fail and keep index 550 shown.
    EXPECT_FALSE (manager->loadFactoryPreset (600).wasOk());
    EXPECT_FALSE (manager->loadFactoryPreset (-1).wasOk());
    EXPECT_EQ (manager->getPresetIndex(), 550);
}

TEST_F (PresetFolders, VanishedFactoryFileChangesNothing)
{
    writeFactory ("gone.parl", presetText (param ("pitch", "7")));
    const auto manager = makeManager();
    // The list is built when the manager is made, so it still names the file after the file is
    // deleted.
    ASSERT_TRUE (factory.getChildFile ("gone.parl").deleteFile());
    EXPECT_FALSE (manager->loadFactoryPreset (0).wasOk());
    EXPECT_EQ (manager->getPresetName(), "Default");
    EXPECT_EQ (raw (processor, pitchID), 0.0f);
}

TEST_F (PresetFolders, SavingWritesAParlFileNamedAfterTheChoice)
{
    struct Case
    {
        const char* chosen;
        const char* written;
        const char* name;
    };
    // .parl is added unless the chosen name already ends in .parl in any case; other dots stay as
    // they are, so "Lead.txt" is written as "Lead.txt.parl" and shown as "Lead.txt".
    const Case cases[] {
        { "Lead", "Lead.parl", "Lead" },
        { "Lead.parl", "Lead.parl", "Lead" },
        { "Loud Lead.PARL", "Loud Lead.PARL", "Loud Lead" },
        { "v1.2 Lead", "v1.2 Lead.parl", "v1.2 Lead" },
        { "Mr. Bass", "Mr. Bass.parl", "Mr. Bass" },
        { "Lead 2.2", "Lead 2.2.parl", "Lead 2.2" },
        { "Lead.txt", "Lead.txt.parl", "Lead.txt" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        // A fresh folder for each case, so counting what is in it shows only this save.
        const auto folder = root.getChildFile ("saved").getNonexistentChildFile ("case", {});
        ASSERT_TRUE (folder.createDirectory());

        const auto manager = makeManager();
        // The shown preset starts as a factory one; after the save the index must read -1.
        processor.getCurrentPreset().set (CurrentPreset::Kind::factory, "Something");
        EXPECT_TRUE (manager->saveUserPreset (folder.getChildFile (c.chosen)).wasOk());

        // Exactly one entry, the preset itself.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1) << "no temporary left behind";
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile());
        EXPECT_EQ (manager->getPresetName(), c.name);
        EXPECT_EQ (manager->getPresetIndex(), -1);
        // The user folder follows the folder the file was saved to.
        EXPECT_EQ (manager->getUserPresetFolder(), folder);
    }
}

TEST_F (PresetFolders, SavedFileIsTheTreeInJucesXmlTextFormatAndLoadsBack)
{
    // Every control away from its default, on a legal step; a preset holds no performance setting.
    std::vector<expected::ParameterRow> presetRows;
    for (const auto& row : expected::parameterTable)
        if (! Parameters::isPerformanceSetting (row.id))
            presetRows.push_back (row);

    // A fixed seed gives the same values on every run.
    juce::Random random (12);
    std::vector<float> values;
    for (const auto& row : presetRows)
    {
        float v = row.start + random.nextFloat() * (row.end - row.start);
        // Snaps to the nearest step from start; for example, start 0, step 0.1 and 3.14 give 3.1.
        if (row.step > 0.0f)
            v = row.start + row.step * std::round ((v - row.start) / row.step);
        harness::setRaw (processor, row.id, v);
        // The value is read back after setRaw, because the tree may adjust it.
        values.push_back (raw (processor, row.id));
    }

    const auto file = root.getChildFile ("Lead.parl");
    ASSERT_TRUE (makeManager()->saveUserPreset (file).wasOk());

    const auto text = file.loadFileAsString();
    // The declaration is followed by a blank line and then the root tag, all with CR LF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS>\r\n"));
    EXPECT_TRUE (text.endsWith ("</PARAMETERS>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // One PARAM child per non-performance parameter, in table order.
    ASSERT_EQ (xml->getNumChildElements(), (int) presetRows.size());
    for (size_t i = 0; i < presetRows.size(); ++i)
    {
        const auto* child = xml->getChildElement ((int) i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getStringAttribute ("id"), presetRows[i].id);
    }

    QZParlotronAudioProcessor other;
    // A second processor and manager with the same folders, so the file alone carries the values
    // across.
    PresetManager otherManager (other, PresetManager::Folders { resources, user });
    ASSERT_TRUE (otherManager.loadUserPreset (file).wasOk());
    EXPECT_EQ (otherManager.getPresetName(), "Lead");
    // Loading a user file makes its folder the user folder.
    EXPECT_EQ (otherManager.getUserPresetFolder(), root);
    for (size_t i = 0; i < presetRows.size(); ++i)
        EXPECT_EQ (raw (other, presetRows[i].id), values[i]) << presetRows[i].id;

    // Saved again, the text is the same byte for byte.
    const auto again = root.getChildFile ("Again.parl");
    ASSERT_TRUE (otherManager.saveUserPreset (again).wasOk());
    EXPECT_EQ (again.loadFileAsString(), text);
}

TEST_F (PresetFolders, UserLoadNeedsAParlFileWithTheRightRoot)
{
    const auto good = root.getChildFile ("Good.parl");
    ASSERT_TRUE (good.replaceWithText (presetText (param ("pitch", "7"))));
    const auto upper = root.getChildFile ("Upper.PARL");
    ASSERT_TRUE (upper.replaceWithText (presetText (param ("pitch", "8"))));
    const auto wrongExtension = root.getChildFile ("Good.xml");
    ASSERT_TRUE (wrongExtension.replaceWithText (presetText (param ("pitch", "9"))));
    const auto wrongRoot = root.getChildFile ("Wrong.parl");
    ASSERT_TRUE (wrongRoot.replaceWithText (presetText (param ("pitch", "9"), "PRESET")));

    // Found by the preset fuzzer: JUCE's parser looped for ever on the first and read past the end of the second.
    const auto instructionInside = root.getChildFile ("Instruction.parl");
    ASSERT_TRUE (instructionInside.replaceWithText ("<?xml version=\"1.0\"?>\n<PARAMETERS><?x\n <PARAM id=\"pitch\" value=\"9\"/>text\n</PARAMETERS>"));
    const auto cutCharacter = root.getChildFile ("Cut.parl");
    const char cutText[] = "<PARAMETERS><PARAM id=\"pitch\" value=\"9\xe2\x82";
    ASSERT_TRUE (cutCharacter.replaceWithData (cutText, sizeof (cutText) - 1));

    // The parser recursed once per level and ran out of stack: 140,000 levels stay under the size limit.
    const auto nested = root.getChildFile ("Nested.parl");
    ASSERT_TRUE (nested.replaceWithText (presetText (param ("pitch", "9") + juce::String::repeatedString ("<a>", 140000) + juce::String::repeatedString ("</a>", 140000))));

    struct Case
    {
        const char* what;
        juce::File file;
        bool loads;
        float pitch;
    };
    // Failing cases must leave pitch at 5 and the name "Before"; the two that load show the file
    // name without extension and move the user folder to root.
    const Case cases[] {
        { "no file", {}, false, 5 },
        { "missing", root.getChildFile ("Missing.parl"), false, 5 },
        { "a folder", factory, false, 5 },
        { "wrong extension", wrongExtension, false, 5 },
        { "wrong root", wrongRoot, false, 5 },
        { "processing instruction inside the element", instructionInside, false, 5 },
        { "text cut inside a UTF-8 character", cutCharacter, false, 5 },
        { "140,000 nested elements", nested, false, 5 },
        { "good", good, true, 7 },
        { "extension in capitals", upper, true, 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        harness::setRaw (processor, pitchID, 5.0f);
        const auto manager = makeManager();
        // A user preset named "Before" is shown first, so a failed load visibly keeps it.
        processor.getCurrentPreset().set (CurrentPreset::Kind::user, "Before");

        const auto result = manager->loadUserPreset (c.file);
        EXPECT_EQ (result.wasOk(), c.loads) << result.getErrorMessage();
        // A failure must carry a message, and a success none.
        EXPECT_EQ (result.getErrorMessage().isEmpty(), c.loads) << "a failure says why";
        EXPECT_EQ (raw (processor, pitchID), c.pitch);
        EXPECT_EQ (manager->getPresetName(), c.loads ? c.file.getFileNameWithoutExtension() : juce::String ("Before"));
        EXPECT_EQ (manager->getUserPresetFolder(), c.loads ? root : user);
    }
}

TEST_F (PresetFolders, FileOverTheSizeLimitIsRefusedWithoutBeingRead)
{
    // A good preset followed by zeros to 64 MiB (a sparse file): read whole, its text would load.
    const auto huge = root.getChildFile ("Huge.parl");
    ASSERT_TRUE (huge.replaceWithText (presetText (param ("pitch", "9"))));
    // The file grows to 64 MiB with zeros, kept sparse so it takes little disk space.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 64 * 1024 * 1024);
    // 64 MiB, well above the size limit, so the file must be turned away.
    ASSERT_EQ (huge.getSize(), 64 * 1024 * 1024);

    harness::setRaw (processor, pitchID, 5.0f);
    const auto manager = makeManager();
    // The rchar count before the load; the difference afterwards must stay under maxBytes, so the
    // file was never read whole.
    const auto before = bytesReadByThisProcess();
    ASSERT_GE (before, 0);
    EXPECT_FALSE (manager->loadUserPreset (huge));
    EXPECT_LT (bytesReadByThisProcess() - before, (juce::int64) UntrustedXml::maxBytes) << "the file was read";
    EXPECT_EQ (raw (processor, pitchID), 5.0f);
    // The name stays "Default" because the refused load changes nothing.
    EXPECT_EQ (manager->getPresetName(), "Default");
}

TEST_F (PresetFolders, FailedSaveLeavesExistingFilesAndTheNameAlone)
{
    // A regular file that later serves as the save's parent folder.
    const auto regular = root.getChildFile ("not-a-folder");
    ASSERT_TRUE (regular.replaceWithText ("keep me"));
    // An existing preset that a cut-short save must not replace.
    const auto existing = root.getChildFile ("limited").getChildFile ("Lead.parl");
    ASSERT_TRUE (existing.getParentDirectory().createDirectory());
    ASSERT_TRUE (existing.replaceWithText ("old preset"));

    struct Case
    {
        const char* what;
        juce::File chosen;
        juce::File untouched;
        const char* content;
        rlim_t fileSizeLimit; // 0: none
        const char* reason;
    };
    const Case cases[] {
        // Tests run as root, which ignores folder permissions: a regular file as parent always fails.
        { "parent is a regular file", regular.getChildFile ("Lead.parl"), regular, "keep me", 0, "cannot be written to" },
        { "write cut short", existing, existing, "old preset", 200, "the disk may be full" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto manager = makeManager();
        processor.getCurrentPreset().set (CurrentPreset::Kind::user, "Before");

        auto saved = juce::Result::ok();
        // Only the second case sets a size limit.
        if (c.fileSizeLimit > 0)
        {
            // The kernel cuts every write at the limit; SIGXFSZ would otherwise end the test process.
            rlimit previous {};
            ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
            rlimit limited = previous;
            // Only the soft limit drops, to 200 bytes; the hard limit stays as it was.
            limited.rlim_cur = c.fileSizeLimit;
            // The old handler is kept so it can be put back after the save.
            const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
            saved = manager->saveUserPreset (c.chosen);
            // The limit and the handler are restored before any check below, so later cases and
            // tests write normally.
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }
        else
        {
            saved = manager->saveUserPreset (c.chosen);
        }

        EXPECT_TRUE (saved.failed());
        EXPECT_TRUE (saved.getErrorMessage().contains (c.reason)) << saved.getErrorMessage();
        // The file at the chosen path, or the parent that is a regular file, keeps its old
        // content.
        EXPECT_EQ (c.untouched.loadFileAsString(), c.content);
        // No .tmp file may be left in that folder after the failure.
        EXPECT_EQ (c.untouched.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
        EXPECT_EQ (manager->getPresetName(), "Before");
        // A failed save leaves the user folder where it was.
        EXPECT_EQ (manager->getUserPresetFolder(), user);
    }
}
