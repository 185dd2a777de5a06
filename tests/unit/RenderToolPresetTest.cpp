/*
 * Integration tests that launch the built render tool as a child process and check how it handles
 * presets: listing factory presets, saving with --set overrides, rendering with a preset given by
 * name or by file, and failing on unusable preset files. runTool runs the tool through /bin/sh
 * inside a working folder and returns its combined stdout and stderr with the exit code. The
 * fixture makes a fresh temporary folder per test to serve as that working folder and deletes it
 * afterwards. Expected names and values come from the factory presets in the tool's own Resources
 * folder, read through PresetManager and valuesIn.
 */
#include "PresetManager.h"
#include "ResourcesFolder.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
struct ToolRun
{
    // Stays -1 when the process cannot be started.
    int exitCode = -1;
    juce::String output;
};

ToolRun runTool (const juce::StringArray& args, const juce::File& workingDirectory)
{
    // Each argument is wrapped in single quotes so that names with spaces, such as "Mr. Bass" or
    // "My Copy.parl", reach the tool as one argument.
    juce::StringArray quotedArgs;
    for (const auto& a : args)
        quotedArgs.add (a.quoted ('\''));

    // ChildProcess has no working-directory option: run through the shell.
    juce::StringArray shell { "/bin/sh", "-c",
                              "cd " + workingDirectory.getFullPathName().quoted ('\'') + " && exec "
                                  + juce::String (PARLOTRON_RENDER_TOOL).quoted ('\'') + " " + quotedArgs.joinIntoString (" ") };
    juce::ChildProcess process;
    ToolRun run;
    if (! process.start (shell, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // All output is read first, then the wait allows up to 120000 ms for the process to end.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

juce::File toolPresetFolder()
{
    return ResourcesFolder::forExecutable (juce::File (PARLOTRON_RENDER_TOOL)).getChildFile ("Presets");
}

// Maps each PARAM child's id attribute to its value string, compared as text; a missing or
// unparsable file gives an empty map, and a repeated id keeps its last value.
juce::StringPairArray valuesIn (const juce::File& presetFile)
{
    juce::StringPairArray values;
    if (auto xml = juce::parseXML (presetFile))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values.set (child->getStringAttribute ("id"), child->getStringAttribute ("value"));
    return values;
}

class RenderToolPresets : public testing::Test
{
protected:
    void SetUp() override
    {
        // A random 64-bit hex suffix keeps repeated or parallel runs from sharing a folder.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("parlotron-render-presets-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (folder.createDirectory());
        factory = PresetManager::scanFactoryFolder (toolPresetFolder());
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE (factory.isEmpty()) << "the render tool's Resources hold no presets";
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
    juce::Array<PresetManager::FactoryPreset> factory;
};
} // namespace

TEST_F (RenderToolPresets, ListPresetsPrintsOnlyTheFactoryNamesInListOrder)
{
    const auto run = runTool ({ "--list-presets" }, folder);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::String expected;
    for (const auto& preset : factory)
        expected << preset.name << "\n";
    // The output must be exactly each factory name followed by a newline, in scan order, with
    // nothing else printed.
    EXPECT_EQ (run.output, expected);
    // The folder is the tool's working directory, so zero entries shows that listing created no
    // files there.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "listing writes nothing";
}

TEST_F (RenderToolPresets, SetOverridesApplyAfterThePreset)
{
    const auto& preset = factory.getReference (0);
    // The preset is loaded first, then --set changes pitch, and the result is saved as saved.parl
    // in the working folder.
    const auto run = runTool ({ "--preset", preset.name, "--set", "pitch=7", "--save-preset", "saved" }, folder);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // A dot belongs to the name: ".parl" is appended, not put in place of what follows the dot.
    const auto dotted = runTool ({ "--save-preset", "Mr. Bass" }, folder);
    ASSERT_EQ (dotted.exitCode, 0) << dotted.output;
    EXPECT_TRUE (folder.getChildFile ("Mr. Bass.parl").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Mr.parl").exists());

    auto expected = valuesIn (toolPresetFolder().getChildFile (preset.fileName));
    // The factory file must hold 30 parameters; comparing the saved file with this map, where only
    // pitch is changed to "7.0", checks that no other value moved.
    ASSERT_EQ (expected.size(), 30);
    expected.set ("pitch", "7.0");
    EXPECT_EQ (valuesIn (folder.getChildFile ("saved.parl")), expected);
}

TEST_F (RenderToolPresets, PresetByNameAndByFileRenderTheSameAndDifferFromTheDefaults)
{
    const auto& preset = factory.getReference (0);
    // A copy whose name has a space, passed to --preset by file name and found relative to the
    // working folder.
    const auto copy = folder.getChildFile ("My Copy.parl");
    ASSERT_TRUE (toolPresetFolder().getChildFile (preset.fileName).copyFileTo (copy));

    const auto voice = juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources/Demo/demo-voice.wav").getFullPathName();
    const auto midi = juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources/Demo/demo.mid").getFullPathName();
    struct Render
    {
        juce::StringArray presetArgs;
        const char* out;
    };
    // Three renders of the same demo voice and MIDI: by factory name, by file copy, and with no
    // preset at all for the defaults.
    const Render renders[] { { { "--preset", preset.name }, "by-name.wav" }, { { "--preset", copy.getFileName() }, "by-file.wav" }, { {}, "default.wav" } };

    std::vector<juce::AudioBuffer<float>> audio;
    for (const auto& r : renders)
    {
        juce::StringArray args { voice, midi, r.out, "--tail", "0" };
        args.addArray (r.presetArgs);
        const auto run = runTool (args, folder);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        double rate = 0.0;
        audio.emplace_back();
        ASSERT_TRUE (harness::loadAudio (folder.getChildFile (r.out), audio.back(), rate));
    }

    auto rmsDb = [] (const juce::AudioBuffer<float>& b)
    { return measure::toDb (measure::rms (b.getReadPointer (0), b.getNumSamples())); };
    // By-name and by-file renders must match in length and in every sample.
    ASSERT_EQ (audio[0].getNumSamples(), audio[1].getNumSamples());
    for (int c = 0; c < audio[0].getNumChannels(); ++c)
        for (int i = 0; i < audio[0].getNumSamples(); ++i)
            ASSERT_EQ (audio[0].getSample (c, i), audio[1].getSample (c, i)) << "channel " << c << " sample " << i;

    // The preset is heard: its render differs from the defaults' by a good part of their level. Both stay
    // below full scale.
    const int length = std::min (audio[0].getNumSamples(), audio[2].getNumSamples());
    juce::AudioBuffer<float> difference (1, length);
    difference.copyFrom (0, 0, audio[0], 0, 0, length);
    difference.addFrom (0, 0, audio[2], 0, 0, length, -1.0f);
    EXPECT_GT (rmsDb (difference) - rmsDb (audio[2]), -10.0);
    EXPECT_LE (audio[0].getMagnitude (0, audio[0].getNumSamples()), 1.0f);
    EXPECT_LE (audio[2].getMagnitude (0, audio[2].getNumSamples()), 1.0f);
}

TEST_F (RenderToolPresets, UnusablePresetFailsWithOneLine)
{
    // The right root element in a .txt file, which must be refused for its extension; foreign.parl
    // has the extension but a different root.
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("<PARAMETERS/>"));
    ASSERT_TRUE (folder.getChildFile ("foreign.parl").replaceWithText ("<PRESET/>"));
    // The tool crashed on this one: the parser recursed once per level and ran out of stack.
    ASSERT_TRUE (folder.getChildFile ("nested.parl").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS>" + juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000) + "</PARAMETERS>\n"));
    // 200000 "<a>" tags are about 600 KB, under the 1 MB limit, so this file reaches the depth
    // check; nested.parl adds the closing tags and comes to about 1.4 MB.
    ASSERT_TRUE (folder.getChildFile ("nested-open.parl").replaceWithText ("<PARAMETERS>" + juce::String::repeatedString ("<a>", 200000)));

    struct Case
    {
        const char* preset;
        const char* messagePart;
    };
    const Case cases[] {
        { "No Such Sound", "no factory preset or preset file named No Such Sound" },
        { "notes.txt", "presets are .parl files" },
        { "foreign.parl", "not a preset of this plug-in" },
        { "nested.parl", "larger than 1 MB" },
        { "nested-open.parl", "nests its elements more than 32 deep" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        const auto run = runTool ({ "--preset", c.preset, "--save-preset", "out.parl" }, folder);
        // Exactly 1 is required.
        EXPECT_EQ (run.exitCode, 1) << "a tool ended by a signal reports 0";
        EXPECT_TRUE (run.output.contains (c.messagePart)) << run.output;
        // After trailing whitespace is trimmed, no newline may remain, so the error is a single
        // line.
        EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE (folder.getChildFile ("out.parl").exists());
    }
}
