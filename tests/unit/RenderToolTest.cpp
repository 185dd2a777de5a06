#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
struct RunResult
{
    int exitCode = -1;
    juce::String output;
};

RunResult runTool (const juce::StringArray& args, const juce::File& workingDirectory)
{
    juce::StringArray command { PARLOTRON_RENDER_TOOL };
    command.addArray (args);

    // ChildProcess has no working-directory option: run through the shell.
    juce::StringArray shell { "/bin/sh", "-c", "cd " + workingDirectory.getFullPathName().quoted ('\'') + " && exec "
                                                   + command.joinIntoString (" ", 0, -1) };
    juce::ChildProcess process;
    RunResult result;
    if (! process.start (shell, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

juce::String quoted (const juce::File& f) { return f.getFullPathName().quoted ('\''); }

class RenderTool : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("parlotron-render-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File demo (const char* name) const { return juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources/Demo").getChildFile (name); }

    juce::File folder;
};
} // namespace

TEST_F (RenderTool, NoArgumentsRenderTheDemoAlignedWithTheVoicePlusTail)
{
    const auto result = runTool ({}, folder);
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::AudioBuffer<float> rendered, voice;
    double renderedRate = 0.0, voiceRate = 0.0;
    ASSERT_TRUE (harness::loadAudio (folder.getChildFile ("parlotron-demo.wav"), rendered, renderedRate));
    ASSERT_TRUE (harness::loadAudio (demo ("demo-voice.wav"), voice, voiceRate));

    EXPECT_EQ (renderedRate, voiceRate);
    EXPECT_EQ (rendered.getNumChannels(), 2);
    // Latency is trimmed, the 5 s tail is kept.
    EXPECT_EQ (rendered.getNumSamples(), voice.getNumSamples() + (int) std::llround (5.0 * voiceRate));
}

TEST_F (RenderTool, OptionsSetRateLengthAndLatency)
{
    const auto out = folder.getChildFile ("out.wav");
    const auto result = runTool ({ quoted (demo ("demo-voice.wav")), quoted (demo ("demo.mid")), quoted (out),
                                   "--sample-rate", "48000", "--block-size", "300", "--tail", "0.5", "--set", "pitch=12",
                                   "--keep-latency" },
                                 folder);
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::AudioBuffer<float> rendered, voice;
    double renderedRate = 0.0, voiceRate = 0.0;
    ASSERT_TRUE (harness::loadAudio (out, rendered, renderedRate));
    ASSERT_TRUE (harness::loadAudio (demo ("demo-voice.wav"), voice, voiceRate));
    EXPECT_EQ (renderedRate, 48000.0);
    const auto expectedVoice = (int) std::ceil (voice.getNumSamples() * 48000.0 / voiceRate);
    EXPECT_EQ (rendered.getNumSamples(), expectedVoice + 24000);
    for (int c = 0; c < rendered.getNumChannels(); ++c)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (rendered.getSample (c, i)));
}

TEST_F (RenderTool, BadInputFailsWithOneLineAndLeavesNoOutput)
{
    const auto textFile = folder.getChildFile ("not-audio.wav");
    textFile.replaceWithText ("this is not audio");
    const auto out = folder.getChildFile ("out.wav");
    const auto voice = quoted (demo ("demo-voice.wav"));
    const auto midi = quoted (demo ("demo.mid"));
    const auto missing = quoted (folder.getChildFile ("missing.wav"));

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* messagePart;
    };
    const Case cases[] {
        { "missing voice", { missing, midi, quoted (out) }, "voice file not found" },
        { "unreadable voice", { quoted (textFile), midi, quoted (out) }, "cannot read the voice" },
        { "missing MIDI", { voice, missing, quoted (out) }, "MIDI file not found" },
        { "unreadable MIDI", { voice, quoted (textFile), quoted (out) }, "cannot read the MIDI" },
        { "unknown parameter", { voice, midi, quoted (out), "--set", "wobble=1" }, "unknown parameter ID: wobble" },
        { "value does not parse", { voice, midi, quoted (out), "--set", "pitch=high" }, "cannot read a number" },
        { "non-finite value", { voice, midi, quoted (out), "--set", "pitch=nan" }, "cannot read a number" },
        { "bad option", { voice, midi, quoted (out), "--loud" }, "unknown option --loud" },
        { "missing option value", { voice, midi, quoted (out), "--block-size" }, "needs a value" },
        { "bad block size", { voice, midi, quoted (out), "--block-size", "0" }, "--block-size" },
        { "two files", { voice, midi }, "expected VOICE MIDI OUT" },
        { "missing output folder", { voice, midi, quoted (folder.getChildFile ("nope/out.wav")) }, "output folder does not exist" },
    };

    for (const auto& c : cases)
    {
        const auto result = runTool (c.args, folder);
        EXPECT_NE (result.exitCode, 0) << c.what;
        EXPECT_TRUE (result.output.contains (c.messagePart)) << c.what << ": " << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << c.what << ": " << result.output;
        EXPECT_FALSE (out.exists()) << c.what;
        EXPECT_FALSE (folder.getChildFile ("parlotron-demo.wav").exists()) << c.what;
    }
}
