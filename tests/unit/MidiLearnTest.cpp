#include "ProcessorHarness.h"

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

    // 600 messages for one control overflow the 511-entry queue; the sweep's last value is 63.
    // A second control's one message, queued early, must not be lost or reordered either.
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
    learn (0, 1, "pitch");
    auto state = processor.getParameterTree().state;
    auto mappings = state.getChildWithName ("MIDI_MAPPINGS");
    mappings.appendChild (juce::ValueTree ("MAP", { { "cc", 127 }, { "ch", 16 }, { "param", "formant" } }), nullptr);
    manager().loadFromState (state);
    EXPECT_NE (manager().getMappedParameter (1, 0), nullptr);
    EXPECT_NE (manager().getMappedParameter (16, 127), nullptr);
    for (const auto& [ch, cc] : { std::pair { 0, 0 }, { 17, 0 }, { 1, -1 }, { 1, 128 } })
        EXPECT_EQ (manager().getMappedParameter (ch, cc), nullptr) << ch << "/" << cc;
}
