#include "DSP/SynthVoice.h"
#include "DSP/SynthWaveform.h"
#include "ProcessorHarness.h"
#include "ThreadBarrier.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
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

TEST (ParameterApplication, AChangeThatLandsWhileARestorePreparesAgainIsAppliedAfterIt)
{
    // A restore into a prepared instance releases and prepares it again, and hosts may automate from
    // another thread meanwhile. Each round a second thread sets the pitch at a random moment inside the
    // restore; after it and one timer tick the DSP must hold that pitch, wherever in the restore it landed.
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto* pitch = processor.getParameterTree().getParameter ("pitch");
    auto raw = [&processor]
    { return processor.getParameterTree().getRawParameterValue ("pitch")->load(); };

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    const auto restoreTime = Clock::now() - started;

    constexpr int rounds = 40; // before the mend, most rounds lost the change
    ThreadBarrier start (2), finish (2);
    std::thread automation ([&]
                            {
        juce::Random random (3);
        for (int round = 0; round < rounds; ++round)
        {
            const auto delay = std::chrono::duration_cast<Clock::duration> (restoreTime * (1.2 * random.nextDouble()));
            start.arriveAndWait();
            const auto due = Clock::now() + delay;
            while (Clock::now() < due)
                std::this_thread::yield();
            pitch->setValueNotifyingHost (pitch->convertTo0to1 ((float) random.nextInt (25) - 12.0f));
            finish.arriveAndWait();
        } });

    int lost = 0;
    for (int round = 0; round < rounds; ++round)
    {
        start.arriveAndWait();
        processor.setStateInformation (state.getData(), (int) state.getSize());
        finish.arriveAndWait();
        processor.applyPendingParameterChanges(); // the timer's tick
        if (processor.getPitchScale() != std::pow (2.0, (double) raw() / 12.0))
            ++lost;
    }
    automation.join();
    EXPECT_EQ (lost, 0) << "of " << rounds << " rounds";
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

namespace
{
// Where a host switches legato: the voice list changes on the message thread only, at once or at the
// timer's next tick, and the rebuilt voices take every voice setting.
struct LegatoSwitch
{
    const char* name;
    bool rendersFirst;    // the switching thread has already run a block (offline hosts, the render tool)
    bool fromAudioThread; // automation on a thread that is not the message thread
};

void PrintTo (const LegatoSwitch& c, std::ostream* os)
{
    *os << c.name;
}

const LegatoSwitch legatoSwitches[] { { "OnTheMessageThread", false, false },
                                      { "OnAThreadThatAlsoRenders", true, false },
                                      { "OnTheAudioThread", true, true } };

class LegatoSwitchFrom : public testing::TestWithParam<LegatoSwitch>
{
};
} // namespace

TEST_P (LegatoSwitchFrom, VoiceListFollowsAtTheNextTickWithEveryVoiceSetting)
{
    const auto& c = GetParam();
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    harness::setRaw (processor, "waveShape", 0.3f);
    harness::setRaw (processor, "glideSpeed", 50.0f);

    const auto switchLegato = [&] (float legato, float bendRange)
    {
        const auto change = [&]
        {
            if (c.rendersFirst)
            {
                juce::AudioBuffer<float> buffer (2, 128);
                buffer.clear();
                juce::MidiBuffer midi;
                processor.processBlock (buffer, midi);
            }
            harness::setRaw (processor, "legato", legato);
            harness::setRaw (processor, "pitchBend", bendRange);
        };
        if (c.fromAudioThread)
            std::thread (change).join();
        else
            change();
    };

    for (const bool legato : { true, false })
    {
        const float bendRange = legato ? 9.0f : 5.0f;
        const int wanted = legato ? 1 : QZParlotronAudioProcessor::numVoices;
        const int before = processor.getSynth().getNumVoices();
        switchLegato (legato ? 1.0f : 0.0f, bendRange);
        if (c.fromAudioThread)
        {
            EXPECT_EQ (processor.getSynth().getNumVoices(), before) << "the audio thread never resizes the voice list";
            EXPECT_EQ (voice (processor, before - 1).getBendRange(), bendRange) << "the rest of the pass applies at once";
        }
        else
        {
            EXPECT_EQ (processor.getSynth().getNumVoices(), wanted) << "legato " << legato;
        }

        processor.applyPendingParameterChanges(); // the timer's tick
        ASSERT_EQ (processor.getSynth().getNumVoices(), wanted) << "legato " << legato;
        for (int i = 0; i < wanted; ++i)
        {
            EXPECT_EQ (voice (processor, i).isLegato(), legato) << i;
            EXPECT_EQ (voice (processor, i).getShapeIndex(), SynthWaveform::triangle) << i;
            EXPECT_EQ (voice (processor, i).getBendRange(), bendRange) << i;
            EXPECT_FLOAT_EQ (voice (processor, i).getGlideSamples(), 2400.0f) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Threads, LegatoSwitchFrom, testing::ValuesIn (legatoSwitches),
                          [] (const testing::TestParamInfo<LegatoSwitch>& row) { return std::string (row.param.name); });
