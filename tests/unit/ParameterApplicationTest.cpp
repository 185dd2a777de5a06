#include "DSP/SynthVoice.h"
#include "DSP/SynthWaveform.h"
#include "ProcessorHarness.h"
#include "ThreadBarrier.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
SynthVoice& voice (QZParlotronAudioProcessor& p, int index) { return *dynamic_cast<SynthVoice*> (p.getSynth().getVoice (index)); }
} // namespace

TEST (ParameterApplication, NothingIsAppliedBeforePrepareAndEverythingAfter)
{
    QZParlotronAudioProcessor processor;

    harness::setRaw (processor, "pitch", 12.0f);
    harness::setRaw (processor, "formant", -12.0f);
    harness::setRaw (processor, "pitchBend", 7.0f);
    EXPECT_EQ (processor.getPitchScale(), 1.0);
    EXPECT_EQ (processor.getFormantScale(), 1.0);
    EXPECT_EQ (voice (processor, 0).getBendRange(), 2.0f);

    processor.prepareToPlay (48000.0, 256);
    EXPECT_DOUBLE_EQ (processor.getPitchScale(), 2.0);
    EXPECT_DOUBLE_EQ (processor.getFormantScale(), 0.5);
    EXPECT_EQ (voice (processor, 7).getBendRange(), 7.0f);

    harness::setRaw (processor, "glideSpeed", 100.0f);
    EXPECT_FLOAT_EQ (voice (processor, 3).getGlideSamples(), 4800.0f);

    processor.releaseResources();
    harness::setRaw (processor, "pitch", 0.0f);
    EXPECT_DOUBLE_EQ (processor.getPitchScale(), 2.0) << "after release, changes are only stored";
}

TEST (ParameterApplication, LegatoRebuildsTheVoiceList)
{
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    harness::setRaw (processor, "waveShape", 0.3f);
    harness::setRaw (processor, "pitchBend", 5.0f);
    harness::setRaw (processor, "glideSpeed", 50.0f);

    harness::setRaw (processor, "legato", 1.0f);
    ASSERT_EQ (processor.getSynth().getNumVoices(), 1);
    EXPECT_TRUE (voice (processor, 0).isLegato());

    harness::setRaw (processor, "legato", 0.0f);
    ASSERT_EQ (processor.getSynth().getNumVoices(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (voice (processor, i).getShapeIndex(), SynthWaveform::triangle) << i;
        EXPECT_EQ (voice (processor, i).getBendRange(), 5.0f) << i;
        EXPECT_FALSE (voice (processor, i).isLegato()) << i;
        EXPECT_FLOAT_EQ (voice (processor, i).getGlideSamples(), 2400.0f) << i;
    }
}

TEST (ParameterApplication, WaveShapeIsReadByQuarters)
{
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    struct Case
    {
        float value;
        int shape;
    };
    for (const auto& c : { Case { 0.0f, SynthWaveform::sine }, Case { 0.2499f, SynthWaveform::sine }, Case { 0.25f, SynthWaveform::triangle },
                           Case { 0.5f, SynthWaveform::square }, Case { 0.75f, SynthWaveform::sawtooth }, Case { 1.0f, SynthWaveform::sawtooth } })
    {
        harness::setRaw (processor, "waveShape", c.value);
        EXPECT_EQ (voice (processor, 0).getShapeIndex(), c.shape) << c.value;
    }
}

TEST (ParameterApplication, AudioThreadLegatoChangeIsLeftToTheMessageThread)
{
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        harness::setRaw (processor, "legato", 1.0f);
        harness::setRaw (processor, "pitchBend", 9.0f);
    });
    audio.join();

    EXPECT_EQ (processor.getSynth().getNumVoices(), 8) << "the audio thread never resizes the voice list";
    EXPECT_EQ (voice (processor, 5).getBendRange(), 9.0f) << "the rest of the pass applies at once";

    processor.applyPendingParameterChanges();
    EXPECT_EQ (processor.getSynth().getNumVoices(), 1);
    EXPECT_TRUE (voice (processor, 0).isLegato());
}


TEST (ParameterApplication, ConcurrentChangesNeverLoseAPass)
{
    // Each round, an audio thread and this (message) thread change a parameter and serve the passes
    // at once; when both are done the DSP must hold the tree's values without any further pass.
    // The audio thread also flips legato, which only this thread may apply to the voice list.
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto& tree = processor.getParameterTree();
    auto raw = [&tree] (const char* id) { return tree.getRawParameterValue (id)->load(); };

    constexpr int rounds = 200000; // the lost hand-over shows in about 1 of 10,000 rounds
    ThreadBarrier start (2), finish (2);
    std::thread audio ([&]
    {
        juce::Random random (1);
        for (int round = 1; round <= rounds; ++round)
        {
            start.arriveAndWait();
            harness::setRaw (processor, "pitch", (float) random.nextInt (25) - 12.0f);
            if (round % 64 == 0)
                harness::setRaw (processor, "legato", (float) ((round / 64) % 2));
            finish.arriveAndWait();
        }
    });

    juce::Random random (2);
    int mismatches = 0, voiceMismatches = 0;
    for (int round = 1; round <= rounds; ++round)
    {
        start.arriveAndWait();
        harness::setRaw (processor, "formant", (float) random.nextInt (25) - 12.0f);
        finish.arriveAndWait();

        if (processor.getPitchScale() != std::pow (2.0, (double) raw ("pitch") / 12.0)
            || processor.getFormantScale() != std::pow (2.0, (double) raw ("formant") / 12.0))
            ++mismatches;

        processor.applyPendingParameterChanges(); // the timer's tick
        if (processor.getSynth().getNumVoices() != (raw ("legato") > 0.5f ? 1 : QZParlotronAudioProcessor::numVoices))
            ++voiceMismatches;
    }
    audio.join();

    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (voiceMismatches, 0);
}

TEST (ParameterApplication, AudioThreadNeverWaitsForAnotherThreadsPass)
{
    // A host thread's pass is held up on the voice-list lock (standing in for a slow pass) while the
    // audio thread automates the same parameter: the automation must return while the pass is stuck.
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto* glide = processor.getParameterTree().getParameter ("glideSpeed");

    std::atomic<bool> audioDone { false };
    std::thread host, audio;
    {
        const juce::ScopedLock slowPass (processor.getSynth().getLock());
        host = std::thread ([&] { harness::setRaw (processor, "glideSpeed", 100.0f); });
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

        audio = std::thread ([&]
        {
            glide->setValueNotifyingHost (0.25f);
            audioDone.store (true);
        });
        for (int waited = 0; waited < 5000 && ! audioDone.load(); ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_TRUE (audioDone.load()) << "the audio thread waited for the host thread's pass";
    }
    host.join();
    audio.join();

    processor.applyPendingParameterChanges();
    const auto expected = (float) (48000.0 * glide->convertFrom0to1 (0.25f) / 1000.0);
    EXPECT_FLOAT_EQ (voice (processor, 0).getGlideSamples(), expected) << "the audio thread's change is applied after all";
}

TEST (ParameterApplication, LegatoChangeOnAThreadThatAlsoRendersReachesTheVoiceList)
{
    // Offline hosts and the render tool call processBlock and change parameters on one thread.
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    harness::setRaw (processor, "legato", 1.0f);
    processor.applyPendingParameterChanges();
    EXPECT_EQ (processor.getSynth().getNumVoices(), 1);

    harness::setRaw (processor, "legato", 0.0f);
    processor.applyPendingParameterChanges();
    EXPECT_EQ (processor.getSynth().getNumVoices(), QZParlotronAudioProcessor::numVoices);
}
