/*
 * Runs the built render tool as a child process and checks what it writes: file length, sample
 * rate, where a voice click lands, pitch, and its error messages. Each test gets a fresh temporary
 * folder from SetUp, which TearDown deletes again. runTool starts the tool inside that folder, so
 * an output file named without a path lands there. writeVoice and writeMidi overwrite fixed names
 * in the folder, so a test holds one voice file and one MIDI file at a time. The tests read the
 * rendered WAV back and compare it with what the inputs and options imply.
 */
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
// exitCode stays -1 when the process cannot be started, so the callers' ASSERT_EQ against 0 fails,
// with empty output.
struct RunResult
{
    int exitCode = -1;
    juce::String output;
};

// Joins the tool path and args with plain spaces, so each path in args must already be
// shell-quoted (see quoted). Standard output and standard error come back merged in one string.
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
    // Reads until the child closes its output; only after that does it wait for the exit code.
    result.output = process.readAllProcessOutput();
    // Gives up waiting after 120 000 ms (two minutes).
    process.waitForProcessToFinish (120000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

// Single-quotes the full path so that the shell keeps a path containing spaces as one argument.
juce::String quoted (const juce::File& f) { return f.getFullPathName().quoted ('\''); }

class RenderTool : public testing::Test
{
protected:
    void SetUp() override
    {
        // A random 64-bit suffix keeps concurrent test runs from sharing or deleting each other's
        // folder.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("parlotron-render-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Reads the demo inputs straight from the source tree's Resources/Demo folder.
    juce::File demo (const char* name) const { return juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources/Demo").getChildFile (name); }

    // Writes a 32-bit WAV named voice.wav with the buffer's channel count. The file is deleted
    // first because JUCE's file output stream appends to an existing file.
    juce::File writeVoice (const juce::AudioBuffer<float>& voice, double rate) const
    {
        const auto file = folder.getChildFile ("voice.wav");
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned int) voice.getNumChannels(), 32, {}, 0));
        if (writer != nullptr)
        {
            // Once the writer has been created it owns the stream, so releasing it here avoids a
            // second delete. If creation fails, the unique_ptr still owns the stream and frees it.
            stream.release();
            writer->writeFromAudioSampleBuffer (voice, 0, voice.getNumSamples());
        }
        return file;
    }

    // A MIDI note number with its note-on and note-off times in seconds.
    struct Note
    {
        int number;
        double onSeconds, offSeconds;
    };

    // A one-track file at the default 120 beats a minute, 960 ticks a beat.
    juce::File writeMidi (std::initializer_list<Note> notes) const
    {
        // 2 beats a second times 960 ticks gives 1920 ticks a second; a note-off at 1.5 s lands on
        // tick 2880.
        constexpr double ticksPerSecond = 2.0 * 960.0;
        juce::MidiMessageSequence track;
        for (const auto& note : notes)
        {
            // Note-on on channel 1 at velocity 100.
            track.addEvent (juce::MidiMessage::noteOn (1, note.number, (juce::uint8) 100), note.onSeconds * ticksPerSecond);
            track.addEvent (juce::MidiMessage::noteOff (1, note.number), note.offSeconds * ticksPerSecond);
        }
        juce::MidiFile midi;
        // Must match the 960 assumed in ticksPerSecond, or every event time would be scaled
        // wrongly.
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (track);
        const auto file = folder.getChildFile ("notes.mid");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        midi.writeTo (stream);
        return file;
    }

    juce::File folder;
};
} // namespace

// With no arguments the tool renders the demo voice and MIDI into parlotron-demo.wav in its
// working directory. The file must be stereo, at the voice's rate, and as long as the voice plus 5
// s; at 48 kHz that is 240 000 extra frames.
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

TEST_F (RenderTool, TrimmingPutsAVoiceClickBackOnItsBeatAndKeepLatencyLeavesItLate)
{
    // A click in a 44.1 kHz voice, rendered at 48 kHz in 300-frame blocks with no note: it reaches the
    // output through the sibilance restore alone, so its peak marks where the file puts the voice.
    constexpr double voiceRate = 44100.0, renderRate = 48000.0;
    // The click sits at frame 22050, half a second into a voice one second long.
    const int clickAt = (int) voiceRate / 2, voiceLength = (int) voiceRate;
    juce::AudioBuffer<float> voice (1, voiceLength);
    voice.clear();
    voice.setSample (0, clickAt, 0.9f);
    const auto voiceFile = writeVoice (voice, voiceRate);
    const auto midiFile = writeMidi ({});

    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (renderRate, 300);
    // A processor prepared at the tool's rate and block size reports the latency that the
    // kept-latency render should show.
    const int latency = processor.getLatencySamples();
    // 22050 × 48000 / 44100 = 24000: the click's frame at the render rate.
    const int clickAtRenderRate = (int) std::lround (clickAt * renderRate / voiceRate);

    for (const bool keepLatency : { false, true })
    {
        const auto out = folder.getChildFile (keepLatency ? "kept.wav" : "trimmed.wav");
        juce::StringArray args { quoted (voiceFile), quoted (midiFile), quoted (out), "--sample-rate", "48000", "--block-size", "300", "--tail", "0.5" };
        if (keepLatency)
            args.add ("--keep-latency");
        const auto result = runTool (args, folder);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        juce::AudioBuffer<float> rendered;
        double rate = 0.0;
        ASSERT_TRUE (harness::loadAudio (out, rendered, rate));
        EXPECT_EQ (rate, renderRate);
        // ceil(44100 × 48000 / 44100) = 48000 frames of voice plus 0.5 s × 48000 = 24000 frames of
        // tail, 72000 in all. The length is the same in both modes.
        EXPECT_EQ (rendered.getNumSamples(), (int) std::ceil (voiceLength * renderRate / voiceRate) + (int) (0.5 * renderRate));
        // Trimmed, the peak must sit at frame 24000; kept, at 24000 plus the latency, within 2
        // frames either way.
        const int expectedAt = clickAtRenderRate + (keepLatency ? latency : 0);
        for (int c = 0; c < rendered.getNumChannels(); ++c)
            EXPECT_NEAR (measure::peakIndex (rendered.getReadPointer (c), rendered.getNumSamples()), expectedAt, 2)
                << (keepLatency ? "kept latency" : "trimmed") << ", channel " << c;
    }
}

TEST_F (RenderTool, SetPitchTwelvePlaysTheNoteAnOctaveUp)
{
    // A held A2 over a steady voice; without the sibilance restore only the talkbox is heard.
    constexpr double rate = 48000.0;
    // 1.5 s at 48 kHz, 72000 frames; the MIDI note is held for exactly this span.
    const int length = (int) (1.5 * rate);
    // Mono white noise at amplitude 0.3 stands in for the steady voice.
    const auto voiceFile = writeVoice (harness::bufferOf (measure::whiteNoise (length, 0.3f), 1), rate);
    // Note 45 is A2, 110 Hz.
    const auto midiFile = writeMidi ({ { 45, 0.0, 1.5 } });

    std::vector<double> pitches;
    for (const char* pitch : { "pitch=0", "pitch=12" })
    {
        const auto out = folder.getChildFile (juce::String (pitch) + ".wav");
        // --tail 0 keeps the output close to the voice length; the pitch setting is the only
        // difference between the two renders.
        const auto result = runTool ({ quoted (voiceFile), quoted (midiFile), quoted (out), "--tail", "0", "--set", "micPos=0", "--set", pitch }, folder);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        juce::AudioBuffer<float> rendered;
        double renderedRate = 0.0;
        ASSERT_TRUE (harness::loadAudio (out, rendered, renderedRate));
        ASSERT_GE (rendered.getNumSamples(), length);
        // Estimates the pitch over 16384 frames starting at frame 36000, searching 60 to 1000 Hz.
        // The window ends at frame 52384, inside the 72000 frames that the assertion above
        // guarantees.
        pitches.push_back (measure::estimatePitchHz (rendered.getReadPointer (0, length / 2), 16384, renderedRate, 60.0, 1000.0));
    }
    // Both pitches are allowed 1 % either way: 110 ± 1.1 Hz and 220 ± 2.2 Hz.
    EXPECT_NEAR (pitches[0], 110.0, 1.1) << "the note";
    EXPECT_NEAR (pitches[1], 220.0, 2.2) << "an octave up";
}

TEST_F (RenderTool, BadInputFailsWithOneLineAndLeavesNoOutput)
{
    const auto textFile = folder.getChildFile ("not-audio.wav");
    textFile.replaceWithText ("this is not audio");
    const auto out = folder.getChildFile ("out.wav");
    const auto voice = quoted (demo ("demo-voice.wav"));
    const auto midi = quoted (demo ("demo.mid"));
    const auto missing = quoted (folder.getChildFile ("missing.wav"));

    // A label for failure messages, the tool's arguments, and a substring the error output must
    // contain.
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

    // Each case must exit non-zero with output containing messagePart. It must also create neither
    // out.wav nor the default demo file, which would show that the arguments were ignored and the
    // demo was rendered instead.
    for (const auto& c : cases)
    {
        const auto result = runTool (c.args, folder);
        EXPECT_NE (result.exitCode, 0) << c.what;
        EXPECT_TRUE (result.output.contains (c.messagePart)) << c.what << ": " << result.output;
        // After trimming, the output holds no newline: the error is exactly one line.
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << c.what << ": " << result.output;
        EXPECT_FALSE (out.exists()) << c.what;
        EXPECT_FALSE (folder.getChildFile ("parlotron-demo.wav").exists()) << c.what;
    }
}
