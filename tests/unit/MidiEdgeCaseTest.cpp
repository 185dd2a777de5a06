#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <algorithm>
#include <gtest/gtest.h>

// MIDI that hosts and keyboards really send, played through the whole processor over a steady voice:
// every case must sound while its notes are held and fall silent once they end.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 50;
constexpr int eventOffset = 100; // every event sits this far into its block
constexpr float voiceAmplitude = 0.3f;

// The talkbox answers two analysis frames late (1572 samples at 48 kHz): its meter falls within 4 blocks.
constexpr int talkboxSettleBlocks = 4;
// After the reported latency the later stages ring out for a few hundred samples.
constexpr int outputSettleBlocks = 2;

constexpr float soundingDb = -20.0f;
constexpr float silentMeterDb = -60.0f;
constexpr double silentOutputDb = -80.0;

struct TimedMessage
{
    int block;
    juce::MidiMessage message;
};

struct MidiEdgeCase
{
    const char* name;
    std::vector<TimedMessage> events;
    bool legato;
    int endBlock;        // block of the event that ends the last sounding note; 0 when nothing sounds
    int voicesHeld;      // voices active in the block before endBlock
    int newestNote = -1; // a note that must be among the sounding ones then, or -1
};

void PrintTo (const MidiEdgeCase& c, std::ostream* os)
{
    *os << c.name;
}

// What a meter and a host see, block by block.
struct Timeline
{
    std::vector<float> talkboxDb;
    std::vector<double> outputPeakDb;
    std::vector<int> activeVoices;
    std::vector<std::vector<int>> playingNotes;
    int latency = 0;
};

Timeline play (const MidiEdgeCase& c)
{
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    harness::setRaw (processor, "micPos", 0.0f); // no sibilance restore: the voice reaches the output only through the talkbox
    harness::setRaw (processor, "legato", c.legato ? 1.0f : 0.0f);

    auto& synth = processor.getSynth();
    Timeline timeline;
    timeline.latency = processor.getLatencySamples();

    juce::MidiBuffer midi;
    for (const auto& event : c.events)
        midi.addEvent (event.message, event.block * blockSize + eventOffset);

    harness::BlockHooks hooks;
    hooks.after = [&] (int, const juce::AudioBuffer<float>& block)
    {
        timeline.talkboxDb.push_back (processor.getTalkboxLevelDb());
        timeline.outputPeakDb.push_back (measure::toDb (juce::jmax (measure::peak (block.getReadPointer (0), block.getNumSamples()),
                                                                    measure::peak (block.getReadPointer (1), block.getNumSamples()))));
        std::vector<int> notes;
        for (int v = 0; v < synth.getNumVoices(); ++v)
            if (synth.getVoice (v)->isVoiceActive())
                notes.push_back (synth.getVoice (v)->getCurrentlyPlayingNote());
        timeline.activeVoices.push_back ((int) notes.size());
        timeline.playingNotes.push_back (notes);
    };
    harness::render (processor, harness::bufferOf (measure::whiteNoise (numBlocks * blockSize, voiceAmplitude), 2), midi, blockSize, hooks);
    return timeline;
}

using M = juce::MidiMessage;

std::vector<TimedMessage> tenNotesHeldThenReleased()
{
    std::vector<TimedMessage> events;
    for (int n = 0; n < 10; ++n)
        events.push_back ({ 0, M::noteOn (1, 48 + n, 0.8f) });
    for (int n = 0; n < 10; ++n)
        events.push_back ({ 20, M::noteOff (1, 48 + n) });
    return events;
}

std::vector<TimedMessage> tenShortNotesUnderThePedal()
{
    std::vector<TimedMessage> events { { 0, M::controllerEvent (1, 64, 127) } };
    for (int n = 0; n < 10; ++n)
    {
        events.push_back ({ n, M::noteOn (1, 60 + n, 0.8f) });
        events.push_back ({ n + 1, M::noteOff (1, 60 + n) });
    }
    events.push_back ({ 20, M::controllerEvent (1, 64, 0) });
    return events;
}

const MidiEdgeCase midiEdgeCases[] {
    { "VelocityZeroNoteOnEndsTheNote",
      { { 0, M::noteOn (1, 60, 0.8f) }, { 20, M::noteOn (1, 60, (juce::uint8) 0) } },
      false,
      20,
      1 },
    { "VelocityZeroNoteOnAloneStartsNothing", { { 0, M::noteOn (1, 60, (juce::uint8) 0) } }, false, 0, 0 },
    { "TenNotesOnEightVoicesStealTheOldestAndAllEnd", tenNotesHeldThenReleased(), false, 20, 8, 57 },
    { "LegatoSecondNoteStealsTheVoiceAndItsReleaseEndsTheSound",
      { { 0, M::noteOn (1, 57, 0.8f) }, { 5, M::noteOn (1, 64, 0.8f) }, { 20, M::noteOff (1, 64) }, { 25, M::noteOff (1, 57) } },
      true,
      20,
      1,
      64 },
    { "RetriggeredNoteKeepsOneVoiceAndOneNoteOffEndsIt",
      { { 0, M::noteOn (1, 60, 0.8f) }, { 8, M::noteOn (1, 60, 0.8f) }, { 20, M::noteOff (1, 60) } },
      false,
      20,
      1,
      60 },
    { "SustainPedalHoldsAReleasedNoteUntilItLifts",
      { { 0, M::noteOn (1, 60, 0.8f) }, { 3, M::controllerEvent (1, 64, 127) }, { 8, M::noteOff (1, 60) }, { 20, M::controllerEvent (1, 64, 0) } },
      false,
      20,
      1,
      60 },
    { "NoteRetriggeredUnderThePedalEndsWhenItLifts",
      { { 0, M::controllerEvent (1, 64, 127) },
        { 0, M::noteOn (1, 60, 0.8f) },
        { 4, M::noteOff (1, 60) },
        { 8, M::noteOn (1, 60, 0.8f) },
        { 12, M::noteOff (1, 60) },
        { 20, M::controllerEvent (1, 64, 0) } },
      false,
      20,
      1,
      60 },
    { "MoreSustainedNotesThanVoicesEndWhenThePedalLifts", tenShortNotesUnderThePedal(), false, 20, 8, 69 },
    { "AllNotesOffSilencesHeldAndSustainedNotes",
      { { 0, M::noteOn (1, 48, 0.8f) },
        { 0, M::noteOn (1, 55, 0.8f) },
        { 2, M::controllerEvent (1, 64, 127) },
        { 2, M::noteOn (1, 60, 0.8f) },
        { 6, M::noteOff (1, 60) },
        { 20, M::allNotesOff (1) } },
      false,
      20,
      3 },
    { "AllSoundOffSilencesHeldNotes", { { 0, M::noteOn (1, 48, 0.8f) }, { 0, M::noteOn (1, 55, 0.8f) }, { 20, M::allSoundOff (1) } }, false, 20, 2 },
};

class MidiEdgeCases : public testing::TestWithParam<MidiEdgeCase>
{
};

TEST_P (MidiEdgeCases, NotesSoundWhileHeldAndEndSilently)
{
    const auto& c = GetParam();
    const auto t = play (c);

    // While held: the talkbox sounds in every block once its latency has passed.
    for (int b = talkboxSettleBlocks; b < c.endBlock; ++b)
        EXPECT_GE (t.talkboxDb[(size_t) b], soundingDb) << "block " << b;
    if (c.endBlock > 0)
    {
        const auto& notes = t.playingNotes[(size_t) c.endBlock - 1];
        EXPECT_EQ (t.activeVoices[(size_t) c.endBlock - 1], c.voicesHeld);
        if (c.newestNote >= 0)
        {
            EXPECT_NE (std::find (notes.begin(), notes.end(), c.newestNote), notes.end()) << "note " << c.newestNote << " is not sounding";
        }
    }

    // Once ended: no voice, a silent talkbox meter and, after the reported latency, a silent output.
    for (int b = c.endBlock; b < numBlocks; ++b)
        EXPECT_EQ (t.activeVoices[(size_t) b], 0) << "block " << b;
    for (int b = c.endBlock + talkboxSettleBlocks; b < numBlocks; ++b)
        EXPECT_EQ (t.talkboxDb[(size_t) b], silentMeterDb) << "block " << b;

    const int endAtOutput = (c.endBlock * blockSize + eventOffset + t.latency + blockSize - 1) / blockSize;
    ASSERT_LT (endAtOutput + outputSettleBlocks, numBlocks);
    if (c.endBlock > talkboxSettleBlocks)
    {
        EXPECT_GE (t.outputPeakDb[(size_t) endAtOutput - 1], soundingDb) << "the output sounds until the end arrives";
    }
    for (int b = endAtOutput + outputSettleBlocks; b < numBlocks; ++b)
        EXPECT_LE (t.outputPeakDb[(size_t) b], silentOutputDb) << "block " << b;
}

INSTANTIATE_TEST_SUITE_P (Cases, MidiEdgeCases, testing::ValuesIn (midiEdgeCases),
                          [] (const testing::TestParamInfo<MidiEdgeCase>& caseInfo)
                          { return std::string (caseInfo.param.name); });

TEST (MidiEdgeCase, RetriggeredNoteKeepsItsLevel)
{
    // The second note-on replaces the ringing note instead of adding a second copy of it.
    const auto* c = std::find_if (std::begin (midiEdgeCases), std::end (midiEdgeCases), [] (const MidiEdgeCase& m)
                                  { return juce::String (m.name).startsWith ("RetriggeredNote"); });
    ASSERT_NE (c, std::end (midiEdgeCases));
    const auto t = play (*c);
    double before = 0.0, after = 0.0;
    for (int b = 4; b < 8; ++b)
        before += t.talkboxDb[(size_t) b] / 4.0;
    for (int b = 12; b < 16; ++b)
        after += t.talkboxDb[(size_t) b] / 4.0;
    EXPECT_NEAR (after, before, 1.0);
}
} // namespace
