#include "DSP/SynthVoice.h"
#include "DSP/SynthWaveform.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>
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

    processor.applyPendingVoiceChange();
    EXPECT_EQ (processor.getSynth().getNumVoices(), 1);
    EXPECT_TRUE (voice (processor, 0).isLegato());
}


TEST (ParameterApplication, ConcurrentPassesEndAtTheFinalValues)
{
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    auto hammer = [&processor] (const char* id, int seed)
    {
        juce::Random random (seed);
        for (int i = 0; i < 2000; ++i)
            harness::setRaw (processor, id, random.nextFloat() * 24.0f - 12.0f);
    };
    std::thread a (hammer, "pitch", 1), b (hammer, "formant", 2);
    a.join();
    b.join();

    const auto pitch = processor.getParameterTree().getRawParameterValue ("pitch")->load();
    const auto formant = processor.getParameterTree().getRawParameterValue ("formant")->load();
    EXPECT_DOUBLE_EQ (processor.getPitchScale(), std::pow (2.0, pitch / 12.0));
    EXPECT_DOUBLE_EQ (processor.getFormantScale(), std::pow (2.0, formant / 12.0));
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
    processor.applyPendingVoiceChange();
    EXPECT_EQ (processor.getSynth().getNumVoices(), 1);

    harness::setRaw (processor, "legato", 0.0f);
    processor.applyPendingVoiceChange();
    EXPECT_EQ (processor.getSynth().getNumVoices(), QZParlotronAudioProcessor::numVoices);
}
