#include "AllocationCounter.h"
#include "PresetManager.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

// A minute of audio at each host rate with everything a host and a player throw at the processor at
// once: block sizes from 1 to 4096 frames against a prepared 1024, every parameter jumping to random
// values from the audio thread, notes, pitch wheel and controllers, and factory presets loading on
// the message thread. The audio thread must never allocate, and the output must stay finite and
// under the loudest output measured with every gain and mix at its maximum.
namespace
{
// The loudest sample of EveryGainAndMixAtMaximumStaysUnderTheBound's renders (full-scale voice, an
// eight-note chord at full velocity, every gain +12 dB, every mix, drive and make-up at maximum, all
// colour and space types) measured 801 at 48 kHz, 58 dB over full scale: the EQ's fixed 9 dB, four
// gains of 12 dB and the compressor's make-up of up to 30 dB. Automation never goes beyond it.
constexpr float worstCasePeak = 820.0f;

constexpr double tortureSeconds = 60.0;
constexpr int preparedBlock = 1024;
constexpr int largestHostBlock = 4096;
constexpr int warmUpBlocks = 16;

juce::File factoryResources() { return juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources"); }

// Voice material: speech-like noise bursts over a low sine, looped from a random offset every block.
std::vector<float> voiceLoop (double rate)
{
    const int length = (int) rate; // a second
    auto voice = measure::sine (180.0, rate, length, 0.4f);
    const auto noise = measure::whiteNoise (length, 0.5f, 7);
    for (int i = 0; i < length; ++i)
        voice[(size_t) i] += ((i / (int) (0.1 * rate)) % 3 == 0) ? noise[(size_t) i] : 0.0f;
    return voice;
}

struct Outcome
{
    long blocks = 0, nonFinite = 0, overBound = 0, longBlocks = 0;
    float peak = 0.0f;
};

// Renders seconds of audio; each block is random in size, MIDI and (one block in six) parameter values.
void torture (QZParlotronAudioProcessor& processor, double rate, double seconds, juce::Random& random,
              const std::vector<float>& voice, juce::AudioBuffer<float>& storage, juce::MidiBuffer& midi, Outcome& outcome)
{
    const auto& parameters = processor.getParameters();
    const auto total = (juce::int64) (seconds * rate);
    for (juce::int64 done = 0; done < total;)
    {
        const int n = 1 + random.nextInt (largestHostBlock);
        for (int c = 0; c < storage.getNumChannels(); ++c)
        {
            const int offset = random.nextInt ((int) voice.size() - largestHostBlock);
            storage.copyFrom (c, 0, voice.data() + offset, n);
        }

        midi.clear();
        for (int events = random.nextInt (6); events > 0; --events)
        {
            const int at = random.nextInt (n);
            const int channel = 1 + random.nextInt (2);
            switch (random.nextInt (5))
            {
                case 0: midi.addEvent (juce::MidiMessage::noteOn (channel, 36 + random.nextInt (60), (juce::uint8) (1 + random.nextInt (127))), at); break;
                case 1: midi.addEvent (juce::MidiMessage::noteOff (channel, 36 + random.nextInt (60)), at); break;
                case 2: midi.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), at); break;
                case 3: midi.addEvent (juce::MidiMessage::controllerEvent (channel, random.nextInt (128), random.nextInt (128)), at); break;
                default: midi.addEvent (juce::MidiMessage::allNotesOff (channel), at); break;
            }
        }

        if (random.nextInt (6) == 0)
            for (int changes = 1 + random.nextInt (parameters.size()); changes > 0; --changes)
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), storage.getNumChannels(), n);
        processor.processBlock (block, midi);

        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
            {
                const float x = std::abs (block.getSample (c, i));
                if (! std::isfinite (x))
                    ++outcome.nonFinite;
                else if (x > worstCasePeak)
                    ++outcome.overBound;
                else
                    outcome.peak = juce::jmax (outcome.peak, x);
            }
        outcome.longBlocks += n > preparedBlock ? 1 : 0;
        ++outcome.blocks;
        done += n;
    }
}

class AutomationTorture : public testing::TestWithParam<double>
{
};
} // namespace

TEST_P (AutomationTorture, AMinuteOfEverythingAtOnceStaysFiniteBoundedAndAllocationFree)
{
    const double rate = GetParam();
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (rate, preparedBlock);

    const juce::TemporaryFile userFolder;
    PresetManager presets (processor, { factoryResources(), userFolder.getFile() });
    ASSERT_GT (presets.getFactoryPresets().size(), 0);

    // A mapped controller, so that controller messages also go through the learn queue.
    {
        auto state = processor.getParameterTree().state;
        juce::ValueTree mappings ("MIDI_MAPPINGS");
        mappings.appendChild (juce::ValueTree ("MAP", { { "cc", 1 }, { "ch", 1 }, { "param", "formant" } }), nullptr);
        state.appendChild (mappings, nullptr);
        processor.getMidiLearnManager().loadFromState (state);
    }

    // Everything the audio thread uses is made here, before it starts.
    const auto voice = voiceLoop (rate);
    juce::AudioBuffer<float> storage (2, largestHostBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random random (4242 + (juce::int64) rate);
    Outcome warmUp, outcome;

    std::atomic<bool> done { false };
    long allocations = -1;
    std::thread host ([&]
    {
        allocations = AllocationCounter::heapCallsOnOwnThread (
            [&] { torture (processor, rate, tortureSeconds, random, voice, storage, midi, outcome); },
            [&] { torture (processor, rate, warmUpBlocks * preparedBlock / rate, random, voice, storage, midi, warmUp); });
        done.store (true);
    });

    // The message thread: preset loads at a pace a user clicking through them could keep, and the timers.
    juce::Random presetChoice (99);
    int presetLoads = 0;
    while (! done.load())
    {
        if (presets.loadFactoryPreset (presetChoice.nextInt (presets.getFactoryPresets().size())).wasOk())
            ++presetLoads;
        for (int tick = 0; tick < 5 && ! done.load(); ++tick)
        {
            processor.getMidiLearnManager().timerCallback();
            processor.applyPendingParameterChanges();
            std::this_thread::sleep_for (std::chrono::milliseconds (16));
        }
    }
    host.join();

    std::cout << "[          ] " << outcome.blocks << " blocks (" << outcome.longBlocks << " beyond the prepared size), "
              << presetLoads << " preset loads, loudest sample " << outcome.peak << std::endl;
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (outcome.nonFinite, 0);
    EXPECT_EQ (outcome.overBound, 0);
    EXPECT_GT (outcome.longBlocks, 0);
    EXPECT_GT (presetLoads, 0);
}

INSTANTIATE_TEST_SUITE_P (HostRates, AutomationTorture, testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const testing::TestParamInfo<double>& rate) { return "At" + std::to_string ((int) rate.param); });

TEST (AutomationTortureBound, EveryGainAndMixAtMaximumStaysUnderTheBound)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const int length = (int) (3.0 * rate);
    const auto input = harness::bufferOf (voiceLoop (rate), 2);
    juce::AudioBuffer<float> voice (2, length);
    for (int start = 0; start < length; start += input.getNumSamples())
        for (int c = 0; c < 2; ++c)
            voice.copyFrom (c, start, input, c, 0, juce::jmin (input.getNumSamples(), length - start));
    voice.applyGain (1.0f / juce::jmax (1.0e-6f, voice.getMagnitude (0, length))); // full scale

    juce::MidiBuffer chord;
    for (const int note : { 36, 43, 48, 55, 60, 64, 67, 72 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);

    float loudest = 0.0f;
    for (int colorType = 0; colorType < 3; ++colorType)
        for (int spaceType = 0; spaceType < 3; ++spaceType)
        {
            QZParlotronAudioProcessor processor;
            processor.prepareToPlay (rate, blockSize);
            for (const auto* id : { "eqMix", "colorMix", "compressMix", "spaceMix", "micPos", "colorDrive", "spaceTail" })
                harness::setRaw (processor, id, 1.0e6f); // clamped to each maximum
            for (const auto* id : { "eqGain", "colorGain", "compressGain", "spaceGain" })
                harness::setRaw (processor, id, 12.0f);
            harness::setRaw (processor, "compressThreshold", -40.0f); // the most make-up gain
            harness::setRaw (processor, "colorType", (float) colorType);
            harness::setRaw (processor, "spaceType", (float) spaceType);

            const auto out = harness::render (processor, voice, chord, blockSize);
            for (int c = 0; c < out.getNumChannels(); ++c)
                loudest = juce::jmax (loudest, measure::peak (out.getReadPointer (c), length));
        }

    std::cout << "[          ] loudest sample with every gain and mix at maximum: " << loudest << std::endl;
    EXPECT_GT (loudest, 1.0f) << "the gains do make it louder than full scale";
    EXPECT_LE (loudest, worstCasePeak);
}
