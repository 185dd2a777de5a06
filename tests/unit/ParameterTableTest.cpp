#include "PluginProcessor.h"
#include "ParameterTable.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
using expected::parameterTable;

class ParameterRow : public testing::TestWithParam<size_t>
{
protected:
    QZParlotronAudioProcessor processor;
};
} // namespace

TEST_P (ParameterRow, MatchesTheTableInOrderRangeAndDefault)
{
    const auto index = GetParam();
    const auto& row = parameterTable[index];
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), (int) parameterTable.size());

    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (params[(int) index]);
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->paramID, juce::String (row.id));
    EXPECT_EQ (parameter->getName (100), juce::String (row.name));
    EXPECT_EQ (parameter->getVersionHint(), 1);
    EXPECT_EQ (parameter->isAutomatable(), row.automatable);
    EXPECT_FALSE (parameter->isMetaParameter());
    EXPECT_TRUE (parameter->getLabel().isEmpty());

    const auto& range = parameter->getNormalisableRange();
    EXPECT_FLOAT_EQ (range.start, row.start);
    EXPECT_FLOAT_EQ (range.end, row.end);
    EXPECT_FLOAT_EQ (range.skew, row.skew);
    EXPECT_FLOAT_EQ (range.interval, row.step);
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue (row.id)->load(), row.defaultValue);

    // The travel: the plain value at each point of the turn, and back.
    for (const double proportion : { 0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0 })
    {
        const auto plain = expected::plainAt (row, proportion);
        EXPECT_NEAR (range.convertFrom0to1 ((float) proportion), plain, 1.0e-5 * std::abs (plain) + 1.0e-6 * (row.end - row.start)) << "at " << proportion;
        EXPECT_NEAR (range.convertTo0to1 ((float) plain), proportion, 1.0e-5) << "at " << proportion;
    }

    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
    EXPECT_EQ (choice != nullptr, row.numChoices > 0);
    if (choice != nullptr)
    {
        EXPECT_EQ (choice->choices, juce::StringArray::fromTokens (row.choices, "|", {}));
    }
}

INSTANTIATE_TEST_SUITE_P (AllParameters, ParameterRow, testing::Range<size_t> (0, parameterTable.size()),
                          [] (const testing::TestParamInfo<size_t>& row)
                          { return std::string (parameterTable[row.param].id); });

TEST (ParameterValues, HostValuesSnapClampAndRound)
{
    QZParlotronAudioProcessor processor;
    auto& tree = processor.getParameterTree();

    struct Case
    {
        const char* id;
        float written;
        float stored;
    };
    const Case cases[] {
        { "pitch", 3.14f, 3.1f },
        { "compressRelease", 99.6f, 100.0f },
        { "pitchBend", 30.0f, 24.0f },
        { "spaceTail", 0.0f, 0.1f },
        { "eqGain", -13.0f, -12.0f },
    };
    for (const auto& c : cases)
    {
        auto* parameter = tree.getParameter (c.id);
        // The range's own mapping neither snaps nor clamps: whatever is stored comes from the parameter object.
        parameter->setValueNotifyingHost (parameter->getNormalisableRange().convertTo0to1 (c.written));
        EXPECT_NEAR (tree.getRawParameterValue (c.id)->load(), c.stored, 1e-4f) << c.id;
    }

    // Normalised values between choice entries land on the nearest entry, always a whole index.
    struct ChoiceCase
    {
        const char* id;
        float normalised;
        float index;
    };
    const ChoiceCase choices[] {
        { "unison", 0.2f, 1 },
        { "unison", 0.9f, 3 },
        { "legato", 0.49f, 0 },
        { "legato", 0.51f, 1 },
        { "colorType", 0.3f, 1 },
        { "spaceType", 127.0f / 127.0f, 2 },
        { "spaceType", 64.0f / 127.0f, 1 },
    };
    for (const auto& c : choices)
    {
        tree.getParameter (c.id)->setValueNotifyingHost (c.normalised);
        EXPECT_EQ (tree.getRawParameterValue (c.id)->load(), c.index) << c.id << " at " << c.normalised;
    }
}

TEST (ParameterValues, GlideKnobAtHalfTravelGlidesForAboutFiftyMilliseconds)
{
    // The skew of 0.3 puts half the knob's travel at 500 ms x 0.5^(1 / 0.3) = 49.6 ms, so that most of
    // it covers short glides. An octave leap in legato, heard at the carrier: the pitch is within a
    // quarter tone of the new note after 11.75 / 12 of the glide, since it moves evenly in semitones.
    constexpr double rate = 48000.0;
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    harness::setRaw (processor, "legato", 1.0f);
    harness::setRaw (processor, "waveShape", 0.0f); // a sine: one zero crossing upwards per period
    processor.getParameterTree().getParameter ("glideSpeed")->setValueNotifyingHost (0.5f);
    processor.applyPendingParameterChanges();

    const int leapAt = 4800, length = 4800 + (int) (0.2 * rate);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), leapAt);
    juce::AudioBuffer<float> carrier (1, length);
    carrier.clear();
    processor.getSynth().renderNextBlock (carrier, midi, 0, length);

    // The frequency of each period, from one upward zero crossing to the next.
    const auto* x = carrier.getReadPointer (0);
    double previousCrossing = -1.0, arrival = -1.0;
    for (int i = leapAt + 1; i < length && arrival < 0.0; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double crossing = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (previousCrossing > 0.0 && std::abs (12.0 * std::log2 (rate / (crossing - previousCrossing) / 440.0)) < 0.25)
                arrival = (previousCrossing - leapAt) / rate;
            previousCrossing = crossing;
        }
    }
    // One period of the carrier is the resolution.
    EXPECT_NEAR (arrival, 0.0496 * 11.75 / 12.0, 1.0 / 330.0);
}

TEST (ParameterTravel, MusicalValuesSitWhereAMusicianReachesForThem)
{
    // Half the turn at the middle of each musical range; the frequency knobs even in octaves, so every
    // octave takes the same tenth of the turn (1000 octaves' worth: log2 (1000) = 9.97 octaves in all).
    QZParlotronAudioProcessor processor;
    struct Case
    {
        const char* id;
        float plain;
        float proportion;
        float tolerance;
    };
    const Case cases[] {
        { "eqBellFreq", 1000.0f, 0.566f, 0.001f },
        { "eqLopassFreq", 20.0f, 0.0f, 1.0e-6f },
        { "eqLopassFreq", 40.0f, 0.1003f, 0.0005f },
        { "eqLopassFreq", 10000.0f, 0.8997f, 0.0005f },
        { "eqHighpassFreq", 20000.0f, 1.0f, 1.0e-6f },
        { "glideSpeed", 49.6f, 0.5f, 0.001f },
        { "compressAttack", 10.0f, 0.5f, 0.001f },
        { "compressRelease", 100.0f, 0.5f, 0.001f },
        { "spaceTail", 1.0f, 0.5f, 0.001f },
    };
    for (const auto& c : cases)
    {
        auto* parameter = processor.getParameterTree().getParameter (c.id);
        EXPECT_NEAR (parameter->convertTo0to1 (c.plain), c.proportion, c.tolerance) << c.id << " at " << c.plain;
    }

    // Short times get most of the turn: the first half of attack and release covers a tenth of their range.
    for (const auto* id : { "compressAttack", "compressRelease", "spaceTail" })
    {
        const auto& range = processor.getParameterTree().getParameter (id)->getNormalisableRange();
        EXPECT_LT ((range.convertFrom0to1 (0.5f) - range.start) / (range.end - range.start), 0.2f) << id;
    }
}

TEST (ParameterTravel, FrequencyKnobsSnapToWholeHertzAndKeepTheirEnds)
{
    QZParlotronAudioProcessor processor;
    for (const auto* id : { "eqLopassFreq", "eqBellFreq", "eqHighpassFreq" })
    {
        auto* parameter = processor.getParameterTree().getParameter (id);
        for (const float proportion : { 0.0f, 0.123f, 0.5f, 0.777f, 1.0f })
        {
            parameter->setValueNotifyingHost (proportion);
            const auto stored = processor.getParameterTree().getRawParameterValue (id)->load();
            EXPECT_EQ (stored, std::round (stored)) << id << " at " << proportion;
            EXPECT_GE (stored, 20.0f);
            EXPECT_LE (stored, 20000.0f);
        }
    }
}
