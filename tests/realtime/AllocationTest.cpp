/*
 * Real-time safety tests for the processor. Each test runs processBlock on a thread of its own
 * through heapCallsOnOwnThread and expects zero heap calls. Where a warm-up is given, the first
 * blocks run uncounted. The scenarios cover changing block sizes with MIDI, automation and mapped
 * controllers, legato toggled from several threads, oversized MIDI, voice stealing and mode
 * switches. The first test proves that the counter sees each kind of call, so a zero elsewhere is
 * meaningful. Voice-list changes that the audio thread defers are applied afterwards on the test
 * thread, and the voice count is then checked.
 */
#include "AllocationCounter.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace
{
// Per-parameter value generator: mixes stay high so that every effect runs while others move.
float valueFor (const juce::String& id, int block)
{
    // The seed combines block and id, so each parameter gets a repeatable value per block.
    juce::Random random (block * 7919 + id.hashCode());
    // Mix parameters land in [0.5, 1], and all others in [0, 1].
    if (id.endsWith ("Mix"))
        return 0.5f + 0.5f * random.nextFloat();
    return random.nextFloat();
}

// Keeps the optimiser from removing an allocation whose result is never used.
void* volatile sink = nullptr;
} // namespace

TEST (RealTimeSafety, CounterSeesEveryKindOfHeapCall)
{
    // Reading a volatile size keeps the compiler from knowing the sizes and folding the
    // allocations away.
    volatile size_t size = 64;
    struct Case
    {
        const char* what;
        long calls;
        std::function<void()> run;
    };
    // Each count is a minimum: new and delete give 2, and calloc, realloc and free give 3. The
    // library may add more calls, hence EXPECT_GE below.
    const Case cases[] {
        { "new[] and delete[]", 2, [&]
          { auto* p = new char[size]; sink = p; delete[] p; } },
        { "new and delete", 2, [&]
          { auto* p = new double (1.0); sink = p; delete p; } },
        { "malloc and free", 2, [&]
          { void* p = std::malloc (size); sink = p; std::free (p); } },
        { "calloc, realloc and free", 3, [&]
          { void* p = std::calloc (size, 4); sink = p; p = std::realloc (p, size * 64); sink = p; std::free (p); } },
        { "a JUCE array growing from empty", 2, [&]
          { juce::Array<int> a; for (int i = 0; i < (int) size; ++i) a.add (i); sink = a.data(); } },
    };

    // Every case runs on the test thread itself, since begin and end count only the calling
    // thread.
    for (const auto& c : cases)
    {
        AllocationCounter::begin();
        c.run();
        EXPECT_GE (AllocationCounter::end(), c.calls) << c.what;
    }
}

TEST (RealTimeSafety, ProcessBlockAllocatesNothingWithMidiAutomationAndLongBlocks)
{
    constexpr double sampleRate = 48000.0;
    constexpr int preparedBlock = 512;
    constexpr int numBlocks = 600;
    // Sizes below, at and above the prepared 512, cycled as block % 7. Block 9, for example, gets
    // 300.
    const int blockSizes[] = { 512, 300, 1500, 64, 512, 2048, 441 };

    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (sampleRate, preparedBlock);

    for (const auto* id : { "eqMix", "colorMix", "compressMix", "spaceMix" })
        harness::setRaw (processor, id, 1.0f);
    harness::setRaw (processor, "pitch", 7.0f);
    harness::setRaw (processor, "formant", -3.0f);
    harness::setRaw (processor, "unison", 3.0f); // eight oscillators a note

    // A mapped controller splits blocks and runs a pass on the audio thread.
    auto state = processor.getParameterTree().state;
    juce::ValueTree mappings ("MIDI_MAPPINGS");
    // Maps CC 1 on channel 1 to the character parameter, so the CC events below take the mapped
    // path.
    mappings.appendChild (juce::ValueTree ("MAP", { { "cc", 1 }, { "ch", 1 }, { "param", "character" } }), nullptr);
    state.appendChild (mappings, nullptr);
    processor.getMidiLearnManager().loadFromState (state);

    auto& tree = processor.getParameterTree();
    juce::Array<juce::RangedAudioParameter*> allParameters;
    for (auto* p : processor.getParameters())
        allParameters.add (dynamic_cast<juce::RangedAudioParameter*> (p));

    const auto voice = measure::sine (220.0, sampleRate, 4096, 0.5f);
    const auto hiss = measure::whiteNoise (4096, 0.2f);

    // 4096 samples cover the largest block, 2048.
    juce::AudioBuffer<float> storage (2, 4096);
    juce::MidiBuffer midi;
    // Reserved here so that adding events inside the counted blocks never grows the buffer.
    midi.ensureSize (8192);

    auto runBlock = [&] (int block)
    {
        const int n = blockSizes[block % (int) std::size (blockSizes)];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                storage.setSample (c, i, voice[(size_t) i] + ((block / 8) % 2 == 0 ? hiss[(size_t) i] : 0.0f));

        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, 0.6f), n / 3);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), n / 2);
        // Modulo 16384 keeps the value inside the 14-bit pitch-wheel range.
        midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 523) % 16384), n / 2);
        // Every third block ends with all notes off on its last sample.
        if (block % 3 == 2)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), n - 1);

        // Host automation from the audio thread: one parameter per block, legato included.
        auto* parameter = allParameters[block % allParameters.size()];
        parameter->setValueNotifyingHost (valueFor (parameter->paramID, block));
        // Every 50 blocks pitch alternates between normalized 0.5 and 0.7.
        if (block % 50 == 0)
            tree.getParameter ("pitch")->setValueNotifyingHost (block % 100 == 0 ? 0.5f : 0.7f);

        // view points at the first n samples of storage without copying, so building it takes no
        // heap memory.
        juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), 2, 0, n);
        processor.processBlock (view, midi);
    };

    // Blocks 0–7 warm up uncounted and blocks 8–599 are counted. The numbering carries on, so the
    // per-block patterns continue.
    const long allocations = AllocationCounter::heapCallsOnOwnThread ([&]
                                                                      { for (int block = 8; block < numBlocks; ++block) runBlock (block); },
                                                                      [&]
                                                                      { for (int block = 0; block < 8; ++block) runBlock (block); });
    EXPECT_EQ (allocations, 0);

    // The voice-list change the audio thread could not make is made on this (message) thread.
    processor.applyPendingParameterChanges();
    // After the deferred change is applied, the voice count follows the final legato state: 1
    // voice with legato on, numVoices with it off.
    const bool legatoOn = tree.getRawParameterValue ("legato")->load() > 0.5f;
    EXPECT_EQ (processor.getSynth().getNumVoices(), legatoOn ? 1 : QZParlotronAudioProcessor::numVoices);
}

TEST (RealTimeSafety, LegatoAutomationOnAnyOfSeveralAudioThreadsAllocatesNothing)
{
    // Some hosts run each block on whichever worker of a pool is free, and apply automation first.
    QZParlotronAudioProcessor processor;
    // 256 matches the buffer size, so each block is exactly the prepared size.
    processor.prepareToPlay (48000.0, 256);
    auto* legato = processor.getParameterTree().getParameter ("legato");

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    long allocations = 0;
    // Each block runs on a new thread. Legato goes 1, 0, 1, 0, 1, 0, so it ends off and all
    // numVoices are expected below.
    for (int block = 0; block < 6; ++block)
        allocations += AllocationCounter::heapCallsOnOwnThread ([&]
                                                                {
                                                                    legato->setValueNotifyingHost (block % 2 == 0 ? 1.0f : 0.0f);
                                                                    buffer.clear();
                                                                    processor.processBlock (buffer, midi); });
    EXPECT_EQ (allocations, 0);

    processor.applyPendingParameterChanges();
    EXPECT_EQ (processor.getSynth().getNumVoices(), QZParlotronAudioProcessor::numVoices);
}

TEST (RealTimeSafety, MidiBeyondTheSliceReserveAllocatesNothing)
{
    // A block four times the prepared size carrying 30000 events, more than a slice's MIDI reserve holds.
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 2048);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    // The 30000 pitch-wheel events fall on samples 0–511, so all of them crowd into the first
    // prepared-size slice.
    for (int i = 0; i < 30000; ++i)
        midi.addEvent (juce::MidiMessage::pitchWheel (1, i % 16384), i % 512);
    // The note-off on the last sample, 2047, forces processing through the whole long block.
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 2047);

    EXPECT_EQ (AllocationCounter::heapCallsOnOwnThread ([&]
                                                        { processor.processBlock (buffer, midi); }),
               0);
}

TEST (RealTimeSafety, StealingVoicesAllocatesNothing)
{
    // Twelve held notes on eight voices: four steals in one block.
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // Notes 48, 50 … 70 start at samples 0, 10 … 110, all held within one block.
    for (int i = 0; i < 12; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 2 * i, 0.8f), 10 * i);

    EXPECT_EQ (AllocationCounter::heapCallsOnOwnThread ([&]
                                                        { processor.processBlock (buffer, midi); }),
               0);
}

TEST (RealTimeSafety, SwitchingModesWhileNotesPlayAllocatesNothing)
{
    // Pitch and formant are set, so entering studio mode restarts the shifter on the audio thread.
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    harness::setRaw (processor, "pitch", 7.0f);
    harness::setRaw (processor, "formant", -3.0f);
    auto* live = processor.getParameterTree().getParameter ("liveMode");

    const auto voice = measure::sine (220.0, 48000.0, 256, 0.5f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    auto runBlock = [&] (int block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, voice.data(), 256);
        midi.clear();
        // A new note starts every 16 blocks.
        if (block % 16 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 12, (juce::uint8) 100), 0);
        // liveMode flips every 10 blocks, so the shifter restarts while notes sound.
        if (block % 10 == 0)
            live->setValueNotifyingHost (live->getValue() > 0.5f ? 0.0f : 1.0f);
        processor.processBlock (buffer, midi);
        // ASSERT inside runBlock returns only from runBlock, which records the failure but lets
        // later blocks run.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    };

    const long allocations = AllocationCounter::heapCallsOnOwnThread ([&]
                                                                      { for (int block = 8; block < 400; ++block) runBlock (block); },
                                                                      [&]
                                                                      { for (int block = 0; block < 8; ++block) runBlock (block); });
    EXPECT_EQ (allocations, 0);
}

TEST (RealTimeSafety, BlocksFullOfMappedControllersAllocateNothing)
{
    // A controller message on every sample, each one a slice and a pass: legato asks for a voice-list
    // change (left to the message thread), pitch starts and stops the shifter, the mixes wake their stages.
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    const char* const mapped[] { "legato", "pitch", "eqMix", "colorMix", "compressMix", "spaceMix", "spaceType", "character" };
    auto state = processor.getParameterTree().state;
    juce::ValueTree mappings ("MIDI_MAPPINGS");
    // Controller i+1 sits on channel 1 + i % 2. For example, legato is CC 1 on channel 1 and pitch
    // is CC 2 on channel 2.
    for (int i = 0; i < (int) std::size (mapped); ++i)
        mappings.appendChild (juce::ValueTree ("MAP", { { "cc", i + 1 }, { "ch", 1 + i % 2 }, { "param", mapped[i] } }), nullptr);
    state.appendChild (mappings, nullptr);
    processor.getMidiLearnManager().loadFromState (state);

    const auto voice = measure::sine (220.0, 48000.0, 2048, 0.5f);
    juce::AudioBuffer<float> storage (2, 2048);
    juce::MidiBuffer midi;
    // A 64K reservation holds the up to 2050 events a block carries, so adding them never
    // allocates.
    midi.ensureSize (64 * 1024);

    auto runBlock = [&] (int block)
    {
        // Prepared-size blocks and longer ones, which are also sliced at the prepared size.
        const int n = block % 3 == 2 ? 2048 : 512;
        for (int c = 0; c < 2; ++c)
            storage.copyFrom (c, 0, voice.data(), n);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 12, (juce::uint8) 100), 0);
        for (int i = 0; i < n; ++i)
        {
            // Controllers cycle 1–8, shifted by block. The channel formula below matches the
            // mapping's, so every event hits a mapping.
            const int controller = 1 + (i + block) % (int) std::size (mapped);
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + (controller - 1) % 2, controller, (i * 7 + block * 13) % 128), i);
        }
        midi.addEvent (juce::MidiMessage::noteOff (1, 48 + block % 12), n - 1);

        // Blocks of 2048 exceed the prepared 512, so they are processed in slices.
        juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), 2, 0, n);
        processor.processBlock (view, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (view.getSample (c, i)));
    };

    // Blocks 0–3 warm up uncounted and blocks 4–39 are counted.
    const long allocations = AllocationCounter::heapCallsOnOwnThread ([&]
                                                                      { for (int block = 4; block < 40; ++block) runBlock (block); },
                                                                      [&]
                                                                      { for (int block = 0; block < 4; ++block) runBlock (block); });
    EXPECT_EQ (allocations, 0);

    // The message thread tells the host and makes the voice-list change the audio thread left to it.
    processor.getMidiLearnManager().timerCallback();
    // The legato change asked for from the audio thread takes effect only here.
    processor.applyPendingParameterChanges();
    const bool legatoOn = processor.getParameterTree().getRawParameterValue ("legato")->load() > 0.5f;
    EXPECT_EQ (processor.getSynth().getNumVoices(), legatoOn ? 1 : QZParlotronAudioProcessor::numVoices);
}
