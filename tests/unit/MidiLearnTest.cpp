#include "PresetManager.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
class MidiLearn : public testing::Test
{
protected:
    void SetUp() override { processor.prepareToPlay (48000.0, 512); }

    MidiLearnManager& manager() { return processor.getMidiLearnManager(); }

    void send (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& m : messages)
            midi.addEvent (m, position++);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    void learn (int cc, int channel, const juce::String& parameterID)
    {
        manager().startLearning();
        send ({ juce::MidiMessage::controllerEvent (channel, cc, 10) });
        manager().timerCallback();
        manager().assignLearnedController (parameterID);
    }

    float raw (const char* id) { return processor.getParameterTree().getRawParameterValue (id)->load(); }

    QZParlotronAudioProcessor processor;
};

struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}
    int changes = 0;
};
} // namespace

TEST_F (MidiLearn, CapturesTheFirstControllerOfTheBlockWhileWaiting)
{
    int notifications = 0;
    manager().onStateChanged = [&]
    { ++notifications; };

    manager().startLearning();
    EXPECT_EQ (manager().getLearnState(), MidiLearnManager::WaitingForController);
    send ({ juce::MidiMessage::noteOn (1, 60, 0.5f), juce::MidiMessage::controllerEvent (2, 7, 100),
            juce::MidiMessage::controllerEvent (3, 9, 100) });
    manager().timerCallback();

    EXPECT_EQ (manager().getLearnState(), MidiLearnManager::ControllerReceived);
    EXPECT_EQ (manager().getLearnedController(), 7);
    EXPECT_EQ (manager().getLearnedChannel(), 2);
    EXPECT_EQ (notifications, 2);

    manager().assignLearnedController ("character");
    EXPECT_EQ (manager().getLearnState(), MidiLearnManager::Mapped);
    EXPECT_EQ (manager().getLastMappedParameter(), "character");
    ASSERT_EQ (manager().getMappings().size(), 1u);
    EXPECT_EQ (manager().getMappings()[0], (MidiLearnManager::Mapping { 7, 2, "character" }));

    manager().cancelLearning();
    EXPECT_EQ (manager().getLearnState(), MidiLearnManager::Idle);
    EXPECT_EQ (notifications, 4);
}

TEST_F (MidiLearn, ChannelModeMessagesAreNeverLearned)
{
    // All sound off, reset, all notes off and the rest, as hosts send them at a transport stop.
    manager().startLearning();
    for (int cc = MidiLearnManager::firstChannelModeController; cc < MidiLearnManager::numControllers; ++cc)
        send ({ juce::MidiMessage::controllerEvent (1, cc, 0) });
    manager().timerCallback();
    EXPECT_EQ (manager().getLearnState(), MidiLearnManager::WaitingForController);

    send ({ juce::MidiMessage::allNotesOff (1), juce::MidiMessage::controllerEvent (1, 20, 64) });
    manager().timerCallback();
    EXPECT_EQ (manager().getLearnState(), MidiLearnManager::ControllerReceived);
    EXPECT_EQ (manager().getLearnedController(), 20);
}

TEST_F (MidiLearn, NewMappingReplacesSameControllerAndSameParameter)
{
    learn (1, 1, "pitch");
    EXPECT_EQ (manager().getLastReplacedParameter(), "");
    learn (1, 1, "formant");
    ASSERT_EQ (manager().getMappings().size(), 1u);
    EXPECT_EQ (manager().getMappings()[0], (MidiLearnManager::Mapping { 1, 1, "formant" }));
    EXPECT_EQ (manager().getLastReplacedParameter(), "pitch") << "the confirmation names the knob that lost it";

    learn (2, 1, "formant");
    ASSERT_EQ (manager().getMappings().size(), 1u);
    EXPECT_EQ (manager().getMappings()[0], (MidiLearnManager::Mapping { 2, 1, "formant" }));

    learn (5, 16, "pitch");
    EXPECT_EQ (manager().getMappings().size(), 2u);
    EXPECT_EQ (manager().getMappedParameter (16, 5), processor.getParameterTree().getParameter ("pitch"));
    EXPECT_EQ (manager().getMappedParameter (1, 1), nullptr);
}

TEST_F (MidiLearn, AssignIsIgnoredWithoutALearnedControllerOrParameter)
{
    manager().assignLearnedController ("pitch");
    manager().startLearning();
    manager().assignLearnedController ("pitch");
    send ({ juce::MidiMessage::controllerEvent (1, 3, 1) });
    manager().timerCallback();
    manager().assignLearnedController ({});
    EXPECT_TRUE (manager().getMappings().empty());
    EXPECT_EQ (manager().getLearnState(), MidiLearnManager::ControllerReceived);
}

TEST_F (MidiLearn, MappedControllerValuesReachTheParameterAtTheNextTick)
{
    learn (20, 3, "spaceType");
    manager().cancelLearning();

    struct Case
    {
        int value;
        float expectedIndex;
    };
    for (const auto& c : { Case { 127, 2.0f }, Case { 64, 1.0f }, Case { 0, 0.0f } })
    {
        send ({ juce::MidiMessage::controllerEvent (3, 20, c.value) });
        manager().timerCallback();
        EXPECT_EQ (raw ("spaceType"), c.expectedIndex) << "value " << c.value;
    }

    // The same controller on another channel is a different controller.
    send ({ juce::MidiMessage::controllerEvent (4, 20, 127) });
    manager().timerCallback();
    EXPECT_EQ (raw ("spaceType"), 0.0f);
}

TEST_F (MidiLearn, ABurstLongerThanTheQueueEndsAtTheLastControllerValue)
{
    learn (1, 1, "character");
    learn (2, 1, "pitch");
    manager().cancelLearning();

    // 600 messages for one control in one block; the sweep's last value is 63. A second control's one
    // message, early in the block, must not be lost or reordered either.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 2, 127), 0);
    for (int i = 0; i < 600; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), i % 64);
    juce::MidiMessage last;
    for (const auto metadata : midi)
        last = metadata.getMessage();
    ASSERT_EQ (last.getControllerValue(), 63);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    processor.processBlock (buffer, midi);

    ChangeCounter counter;
    auto* parameter = processor.getParameterTree().getParameter ("character");
    parameter->addListener (&counter);
    manager().timerCallback();
    EXPECT_FLOAT_EQ (raw ("character"), 63.0f / 127.0f);
    EXPECT_FLOAT_EQ (raw ("pitch"), processor.getParameterTree().getParameter ("pitch")->convertFrom0to1 (1.0f));
    EXPECT_LE (counter.changes, 512) << "older overflowing values are coalesced, not queued";

    manager().timerCallback();
    EXPECT_FLOAT_EQ (raw ("character"), 63.0f / 127.0f) << "nothing stale arrives later";
    parameter->removeListener (&counter);
}

TEST_F (MidiLearn, ASaveRightAfterAControllerMoveHoldsTheNewValue)
{
    // The tree hears of a controller's move only on the message thread's next tick; a state or a
    // preset saved before that tick must still hold the value the sound already has.
    learn (21, 1, "spaceMix");
    send ({ juce::MidiMessage::controllerEvent (1, 21, 127) });
    ASSERT_FLOAT_EQ (processor.getParameterTree().getParameter ("spaceMix")->getValue(), 1.0f);

    const auto valueIn = [] (const juce::XmlElement& xml)
    {
        for (auto* param : xml.getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "spaceMix")
                return (float) param->getDoubleAttribute ("value");
        return -1.0f;
    };

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (state, nullptr);
    EXPECT_FLOAT_EQ (valueIn (*state), 1.0f);

    const auto preset = PresetManager (processor, PresetManager::Folders { juce::File::getSpecialLocation (juce::File::tempDirectory), {} })
                            .createPresetXml();
    ASSERT_NE (preset, nullptr);
    EXPECT_FLOAT_EQ (valueIn (*preset), 1.0f);
}

TEST_F (MidiLearn, SavingReplacesEveryMappingListOfADamagedState)
{
    // A state with two lists loads the first; the next save must not let the second take over.
    auto xml = processor.getParameterTree().copyState().createXml();
    xml->deleteAllChildElementsWithTagName ("MIDI_MAPPINGS");
    xml->addChildElement (juce::parseXML ("<MIDI_MAPPINGS><MAP cc=\"7\" ch=\"1\" param=\"pitch\"/></MIDI_MAPPINGS>").release());
    xml->addChildElement (juce::parseXML ("<MIDI_MAPPINGS><MAP cc=\"9\" ch=\"2\" param=\"formant\"/></MIDI_MAPPINGS>").release());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    for (int round = 0; round < 2; ++round)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_EQ (manager().getMappings().size(), 1u) << round;
        EXPECT_EQ (manager().getMappings()[0], (MidiLearnManager::Mapping { 7, 1, "pitch" })) << round;
        block.reset();
        processor.getStateInformation (block);
    }
    const auto saved = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (saved, nullptr);
    int lists = 0;
    for (auto* child : saved->getChildWithTagNameIterator ("MIDI_MAPPINGS"))
        lists += child != nullptr ? 1 : 0;
    EXPECT_EQ (lists, 1);
}

TEST_F (MidiLearn, WaitingForAControllerCapturesInsteadOfRouting)
{
    learn (1, 1, "character");
    manager().startLearning();
    send ({ juce::MidiMessage::controllerEvent (1, 1, 127) });
    manager().timerCallback();
    EXPECT_EQ (raw ("character"), 0.0f);
    EXPECT_EQ (manager().getLearnedController(), 1);
}

TEST_F (MidiLearn, ClearAllMappingsStopsRoutingAndSavesAnEmptyList)
{
    learn (1, 1, "character");
    learn (2, 1, "pitch");
    manager().cancelLearning();
    manager().clearAllMappings();

    send ({ juce::MidiMessage::controllerEvent (1, 1, 127), juce::MidiMessage::controllerEvent (1, 2, 127) });
    manager().timerCallback();
    EXPECT_EQ (raw ("character"), 0.0f);
    EXPECT_EQ (raw ("pitch"), 0.0f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    auto* mappings = xml->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (mappings, nullptr);
    EXPECT_EQ (mappings->getNumChildElements(), 0);
}

TEST_F (MidiLearn, TableBoundsAreChannelOneToSixteenAndControllerZeroTo127)
{
    // Learning stops below the channel-mode controllers; a saved state may still map the last one.
    juce::ValueTree state ("PARAMETERS");
    juce::ValueTree mappings ("MIDI_MAPPINGS");
    mappings.appendChild (juce::ValueTree ("MAP", { { "cc", 0 }, { "ch", 1 }, { "param", "pitch" } }), nullptr);
    mappings.appendChild (juce::ValueTree ("MAP", { { "cc", 127 }, { "ch", 16 }, { "param", "formant" } }), nullptr);
    state.appendChild (mappings, nullptr);
    manager().loadFromState (state);
    EXPECT_NE (manager().getMappedParameter (1, 0), nullptr);
    EXPECT_NE (manager().getMappedParameter (16, 127), nullptr);
    for (const auto& [ch, cc] : { std::pair { 0, 0 }, { 17, 0 }, { 1, -1 }, { 1, 128 } })
        EXPECT_EQ (manager().getMappedParameter (ch, cc), nullptr) << ch << "/" << cc;
}

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int preparedBlock = 512;

void mapController (QZParlotronAudioProcessor& processor, int cc, int channel, const juce::String& parameterID)
{
    auto state = processor.getParameterTree().state;
    auto mappings = state.getOrCreateChildWithName ("MIDI_MAPPINGS", nullptr);
    mappings.appendChild (juce::ValueTree ("MAP", { { "cc", cc }, { "ch", channel }, { "param", parameterID } }), nullptr);
    processor.getMidiLearnManager().loadFromState (state);
}

struct Step
{
    int position;
    int value;
};

// A held note over a voice, with controller 1 of channel 1 mapped to the EQ's mix and stepped at each
// position. The mix ramps from the first sample of the slice that starts at its change (StageMix), and
// the EQ adds no delay, so a step shows in the output from its own sample on. The EQ already runs at
// 0.1, so no step restarts it.
juce::AudioBuffer<float> renderEqMixSteps (const std::vector<Step>& steps, int numSamples, int blockSize,
                                           bool tellHostBetweenBlocks = false, float* endingMix = nullptr)
{
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (sampleRate, preparedBlock);
    harness::setRaw (processor, "eqMix", 0.1f);
    harness::setRaw (processor, "eqGain", 12.0f); // so that the EQ's path and the dry one differ
    mapController (processor, 1, 1, "eqMix");

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.8f), 0);
    for (const auto& step : steps)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, step.value), step.position);

    const auto tone = measure::sine (180.0, sampleRate, numSamples, 0.3f);
    const auto hiss = measure::whiteNoise (numSamples, 0.05f);
    juce::AudioBuffer<float> voice (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            voice.setSample (c, i, tone[(size_t) i] + hiss[(size_t) i]);

    // A busy host's message thread: the manager tells the host, and the processor serves what that asks for.
    harness::BlockHooks hooks;
    if (tellHostBetweenBlocks)
        hooks.before = [&processor] (int)
        {
            processor.getMidiLearnManager().timerCallback();
            processor.applyPendingParameterChanges();
        };

    auto output = harness::render (processor, voice, midi, blockSize, hooks);
    if (endingMix != nullptr)
        *endingMix = processor.getParameterTree().getParameter ("eqMix")->getValue();
    return output;
}

// First sample at which two renders differ on any channel, or -1.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (a.getSample (c, i) != b.getSample (c, i))
                return i;
    return -1;
}

// Largest difference between two renders over [start, start + length) on any channel.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int length)
{
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = start; i < juce::jmin (start + length, a.getNumSamples()); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

// Ramps for host blocks of the prepared size, shorter and longer, with steps inside a block, on
// consecutive samples of one block, on a block's first and last samples and inside a long block's
// second prepared-size slice. Positions count from a start past the studio path's delay (8612 samples
// at 48 kHz), where the talkbox speaks.
struct RampCase
{
    const char* name;
    int blockSize;
    int start;
    std::vector<Step> steps; // positions from start
};

const RampCase rampCases[] {
    { "prepared-size blocks", 512, 9728, { { 37, 20 }, { 38, 45 }, { 200, 70 }, { 512, 95 }, { 1023, 110 }, { 1400, 60 } } },
    { "short blocks", 300, 9900, { { 1, 30 }, { 2, 90 }, { 299, 10 }, { 300, 127 }, { 450, 64 } } },
    { "blocks longer than prepared", 1500, 10500, { { 100, 25 }, { 600, 50 }, { 601, 100 }, { 1499, 5 }, { 1500, 80 } } },
};

// Everything the processor tells its listeners (the host), and whether each came on the message thread.
struct HostRecorder : juce::AudioProcessorListener
{
    enum Kind
    {
        changed,
        began,
        ended
    };

    struct Call
    {
        Kind kind;
        int index;
        float value;
        bool onMessageThread;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { add (changed, index, value); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add (began, index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add (ended, index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void add (Kind kind, int index, float value = 0.0f)
    {
        calls.push_back ({ kind, index, value, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    int count (Kind kind) const
    {
        return (int) std::count_if (calls.begin(), calls.end(), [kind] (const Call& c)
                                    { return c.kind == kind; });
    }

    bool allOnMessageThread() const
    {
        return std::all_of (calls.begin(), calls.end(), [] (const Call& c)
                            { return c.onMessageThread; });
    }

    std::vector<Call> calls;
};

void processControllers (QZParlotronAudioProcessor& processor, std::initializer_list<Step> steps, int controller = 1)
{
    juce::MidiBuffer midi;
    for (const auto& step : steps)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, step.value), step.position);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    processor.processBlock (buffer, midi);
}
} // namespace

TEST (MidiLearnOffline, AControllerRampRendersTheSameEveryTimeBitForBit)
{
    for (const auto& c : rampCases)
    {
        std::vector<Step> steps;
        for (const auto& step : c.steps)
            steps.push_back ({ c.start + step.position, step.value });
        const int length = c.start + 3000;

        float endingMix = -1.0f;
        const auto first = renderEqMixSteps (steps, length, c.blockSize, false, &endingMix);
        EXPECT_FLOAT_EQ (endingMix, (float) c.steps.back().value / 127.0f) << c.name << ": the mix ends at the last step";
        const auto second = renderEqMixSteps (steps, length, c.blockSize);
        const auto toldBetweenBlocks = renderEqMixSteps (steps, length, c.blockSize, true);
        const auto unmoved = renderEqMixSteps ({}, length, c.blockSize);

        EXPECT_EQ (firstDifference (first, second), -1) << c.name;
        EXPECT_EQ (firstDifference (first, toldBetweenBlocks), -1) << c.name << ": telling the host changed the sound";
        EXPECT_EQ (firstDifference (first, unmoved), steps.front().position) << c.name << ": the ramp is heard";
    }
}

TEST (MidiLearnOffline, EachStepOfARampChangesTheOutputFromItsOwnSample)
{
    // Each step added to the ramp before it leaves every sample before its position alone and changes
    // the one at its position: not the block's first sample, not a later one.
    for (const auto& c : rampCases)
    {
        std::vector<Step> steps;
        const int length = c.start + 3000;
        auto before = renderEqMixSteps (steps, length, c.blockSize);
        for (const auto& step : c.steps)
        {
            steps.push_back ({ c.start + step.position, step.value });
            const auto after = renderEqMixSteps (steps, length, c.blockSize);
            EXPECT_EQ (firstDifference (before, after), steps.back().position)
                << c.name << ": step to " << step.value << " at block offset " << steps.back().position % c.blockSize;
            EXPECT_GT (largestDifference (before, after, steps.back().position, 960), 0.01f)
                << c.name << ": the step is heard over the mix's 20 ms ramp";
            before = after;
        }
    }
}

TEST (MidiLearnOffline, ControllersThatAreNotMappedSplitNothing)
{
    // The synthesiser starts a note within 32 samples of the message before it at that message, unless
    // the block is split between them: a split at the controller starts the second note 10 samples later.
    // In live mode, whose delay is short.
    constexpr int numBlocks = 8;
    int latency = 0;
    auto render = [&latency] (const juce::String& mappedTo, int mappedController)
    {
        QZParlotronAudioProcessor processor;
        harness::setRaw (processor, "liveMode", 1.0f);
        processor.prepareToPlay (sampleRate, preparedBlock);
        latency = processor.getLatencySamples();
        if (mappedTo.isNotEmpty())
            mapController (processor, mappedController, 1, mappedTo);

        juce::MidiBuffer midi;
        for (int block = 0; block < numBlocks; ++block)
        {
            const int position = block * preparedBlock + 200;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 10 + block), position);
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block, 0.8f), position + 10);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + block), position + 300);
        }
        const int length = numBlocks * preparedBlock;
        const auto voice = harness::bufferOf (measure::sine (180.0, sampleRate, length, 0.3f), 2);
        return harness::render (processor, voice, midi, preparedBlock);
    };

    const auto noMappings = render ({}, 0);
    EXPECT_EQ (firstDifference (render ("eqMix", 2), noMappings), -1) << "another controller is mapped";

    // The probe sees a split: the same controller mapped to unison, which changes nothing audible, moves
    // the first note after it.
    const int moved = firstDifference (render ("unison", 1), noMappings);
    EXPECT_GE (moved, 200);
    EXPECT_LT (moved, 210 + latency);
}

TEST_F (MidiLearn, TheParameterMovesInTheBlockAndTheHostHearsAfterwardsInOneGesture)
{
    mapController (processor, 1, 1, "eqMix");
    auto* mix = processor.getParameterTree().getParameter ("eqMix");
    const int index = mix->getParameterIndex();
    HostRecorder host;
    processor.addListener (&host);

    // Two blocks before the message thread runs: the parameter holds the newest value at once, and the
    // host is told of that one only, so nothing older is set or recorded after it.
    processControllers (processor, { { 10, 20 }, { 11, 40 }, { 200, 90 } });
    EXPECT_FLOAT_EQ (mix->getValue(), 90.0f / 127.0f);
    processControllers (processor, { { 5, 100 } });
    EXPECT_FLOAT_EQ (mix->getValue(), 100.0f / 127.0f);
    EXPECT_TRUE (host.calls.empty()) << "nothing is told from the audio thread";

    auto& learn = manager();
    constexpr juce::uint32 t0 = 5000;
    learn.notifyHost (t0);
    ASSERT_EQ (host.calls.size(), 2u);
    EXPECT_EQ (host.calls[0].kind, HostRecorder::began);
    EXPECT_EQ (host.calls[1].kind, HostRecorder::changed);
    EXPECT_FLOAT_EQ (host.calls[1].value, 100.0f / 127.0f);
    EXPECT_EQ (host.calls[1].index, index);
    EXPECT_FLOAT_EQ (raw ("eqMix"), 100.0f / 127.0f) << "the tree follows once told";
    EXPECT_FLOAT_EQ (mix->getValue(), 100.0f / 127.0f);

    // Still within the gesture's wait: a further move is told without a new gesture, and the wait restarts.
    learn.notifyHost (t0 + MidiLearnManager::gestureEndMs - 1);
    EXPECT_EQ (host.calls.size(), 2u);
    processControllers (processor, { { 0, 30 } });
    const juce::uint32 t1 = t0 + MidiLearnManager::gestureEndMs - 1;
    learn.notifyHost (t1);
    EXPECT_EQ (host.count (HostRecorder::began), 1);
    EXPECT_EQ (host.count (HostRecorder::changed), 2);
    EXPECT_FLOAT_EQ (host.calls.back().value, 30.0f / 127.0f);

    learn.notifyHost (t1 + MidiLearnManager::gestureEndMs - 1);
    EXPECT_EQ (host.count (HostRecorder::ended), 0) << "still for less than the wait";
    learn.notifyHost (t1 + MidiLearnManager::gestureEndMs);
    EXPECT_EQ (host.count (HostRecorder::ended), 1);
    EXPECT_EQ (host.calls.back().kind, HostRecorder::ended);
    EXPECT_EQ (host.calls.back().index, index);

    // A new move opens a new gesture.
    processControllers (processor, { { 0, 64 } });
    learn.notifyHost (t1 + 2 * MidiLearnManager::gestureEndMs);
    learn.notifyHost (t1 + 3 * MidiLearnManager::gestureEndMs);
    EXPECT_EQ (host.count (HostRecorder::began), 2);
    EXPECT_EQ (host.count (HostRecorder::ended), 2);
    EXPECT_TRUE (host.allOnMessageThread());
    processor.removeListener (&host);
}

TEST (MidiLearnHost, OpenGesturesEndOnCancelClearAndDestruction)
{
    struct Case
    {
        const char* name;
        std::function<void (std::unique_ptr<QZParlotronAudioProcessor>&)> end;
    };
    const Case cases[] {
        { "cancel", [] (auto& p)
          { p->getMidiLearnManager().cancelLearning(); } },
        { "clear", [] (auto& p)
          { p->getMidiLearnManager().clearAllMappings(); } },
        { "destruction", [] (auto& p)
          { p.reset(); } },
    };

    for (const auto& c : cases)
    {
        auto processor = std::make_unique<QZParlotronAudioProcessor>();
        processor->prepareToPlay (sampleRate, preparedBlock);
        mapController (*processor, 1, 1, "spaceTail");
        mapController (*processor, 2, 1, "character");
        HostRecorder host;
        processor->addListener (&host);

        processControllers (*processor, { { 0, 10 } }, 1);
        processControllers (*processor, { { 0, 20 } }, 2);
        processor->getMidiLearnManager().notifyHost (100);
        // The last move, not yet told, is told before its gesture ends.
        processControllers (*processor, { { 3, 99 } }, 2);

        c.end (processor);
        EXPECT_EQ (host.count (HostRecorder::began), 2) << c.name;
        EXPECT_EQ (host.count (HostRecorder::ended), 2) << c.name;
        EXPECT_EQ (host.count (HostRecorder::changed), 3) << c.name;
        const auto lastValue = std::find_if (host.calls.rbegin(), host.calls.rend(), [] (const auto& call)
                                             { return call.kind == HostRecorder::changed; });
        ASSERT_NE (lastValue, host.calls.rend());
        EXPECT_FLOAT_EQ (lastValue->value, 99.0f / 127.0f) << c.name;
        EXPECT_EQ (host.calls.back().kind, HostRecorder::ended) << c.name;
        EXPECT_TRUE (host.allOnMessageThread()) << c.name;
        if (processor != nullptr)
            processor->removeListener (&host);
    }
}
