#include "PluginProcessor.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
struct Row
{
    const char* id;
    const char* name;
    bool isChoice;
    float start, end, step, skew, defaultValue;
    std::vector<const char*> choices;
};

const std::vector<Row> table {
    { "unison", "Unison", true, 0, 3, 1, 1, 0, { "1", "2", "4", "8" } },
    { "waveShape", "Wave Shape", false, 0, 1, 0, 1, 0.5f, {} },
    { "legato", "Legato", true, 0, 1, 1, 1, 0, { "Off", "On" } },
    { "glideSpeed", "Glide Speed", false, 0, 500, 0.1f, 0.3f, 0, {} },
    { "pitchBend", "Pitch Bend", false, 1, 24, 1, 1, 2, {} },
    { "character", "Character", false, 0, 1, 0, 1, 0, {} },
    { "pitch", "Pitch", false, -24, 24, 0.1f, 1, 0, {} },
    { "formant", "Formant", false, -12, 12, 0.1f, 1, 0, {} },
    { "gateThreshold", "Gate Threshold", false, -60, 0, 0.1f, 1, -60, {} },
    { "micPos", "Mic Pos", false, 0, 1, 0, 1, 1, {} },
    { "eqMix", "EQ Mix", false, 0, 1, 0, 1, 0, {} },
    { "eqGain", "EQ Gain", false, -12, 12, 0.1f, 1, 0, {} },
    { "eqLopassFreq", "EQ Lo-Pass Freq", false, 20, 20000, 1, 1, 800, {} },
    { "eqBellFreq", "EQ Bell Freq", false, 20, 20000, 1, 1, 1000, {} },
    { "eqHighpassFreq", "EQ Hi-Pass Freq", false, 20, 20000, 1, 1, 2500, {} },
    { "colorMix", "Color Mix", false, 0, 1, 0, 1, 0, {} },
    { "colorGain", "Color Gain", false, -12, 12, 0.1f, 1, 0, {} },
    { "colorType", "Color Type", true, 0, 2, 1, 1, 0, { "Tape", "Tube", "Transistor" } },
    { "colorDrive", "Color Drive", false, 0, 1, 0, 1, 0, {} },
    { "colorTone", "Color Tone", false, 0, 1, 0, 1, 0.5f, {} },
    { "compressMix", "Compress Mix", false, 0, 1, 0, 1, 0, {} },
    { "compressGain", "Compress Gain", false, -12, 12, 0.1f, 1, 0, {} },
    { "compressThreshold", "Compress Threshold", false, -40, 0, 0.1f, 1, -18, {} },
    { "compressAttack", "Compress Attack", false, 1, 100, 0.1f, 1, 10, {} },
    { "compressRelease", "Compress Release", false, 10, 1000, 1, 1, 100, {} },
    { "spaceMix", "Space Mix", false, 0, 1, 0, 1, 0, {} },
    { "spaceGain", "Space Gain", false, -12, 12, 0.1f, 1, 0, {} },
    { "spaceType", "Space Type", true, 0, 2, 1, 1, 0, { "Room", "Hall", "Plate" } },
    { "spaceTail", "Space Tail", false, 0.1f, 5, 0.01f, 1, 1, {} },
    { "spaceWidth", "Space Width", false, 0, 1, 0, 1, 0.5f, {} },
    { "currentPresetIndex", "Current Preset Index", false, -1, 499, 1, 1, -1, {} },
};

class ParameterRow : public testing::TestWithParam<size_t>
{
protected:
    QZParlotronAudioProcessor processor;
};
} // namespace

TEST_P (ParameterRow, MatchesTheTableInOrderRangeAndDefault)
{
    const auto index = GetParam();
    const auto& row = table[index];
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), (int) table.size());

    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (params[(int) index]);
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->paramID, juce::String (row.id));
    EXPECT_EQ (parameter->getName (100), juce::String (row.name));
    EXPECT_EQ (parameter->getVersionHint(), 1);
    EXPECT_TRUE (parameter->isAutomatable());
    EXPECT_FALSE (parameter->isMetaParameter());
    EXPECT_TRUE (parameter->getLabel().isEmpty());

    const auto& range = parameter->getNormalisableRange();
    EXPECT_FLOAT_EQ (range.start, row.start);
    EXPECT_FLOAT_EQ (range.end, row.end);
    EXPECT_FLOAT_EQ (range.skew, row.skew);
    EXPECT_FLOAT_EQ (range.interval, row.step);
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue (row.id)->load(), row.defaultValue);

    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
    EXPECT_EQ (choice != nullptr, row.isChoice);
    if (choice != nullptr)
    {
        ASSERT_EQ (choice->choices.size(), (int) row.choices.size());
        for (size_t i = 0; i < row.choices.size(); ++i)
            EXPECT_EQ (choice->choices[(int) i], juce::String (row.choices[i]));
    }
}

INSTANTIATE_TEST_SUITE_P (AllParameters, ParameterRow, testing::Range<size_t> (0, table.size()),
                          [] (const testing::TestParamInfo<size_t>& row) { return std::string (table[row.param].id); });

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
        { "unison", 0.2f, 1 }, { "unison", 0.9f, 3 }, { "legato", 0.49f, 0 }, { "legato", 0.51f, 1 },
        { "colorType", 0.3f, 1 }, { "spaceType", 127.0f / 127.0f, 2 }, { "spaceType", 64.0f / 127.0f, 1 },
    };
    for (const auto& c : choices)
    {
        tree.getParameter (c.id)->setValueNotifyingHost (c.normalised);
        EXPECT_EQ (tree.getRawParameterValue (c.id)->load(), c.index) << c.id << " at " << c.normalised;
    }
}

TEST (ParameterValues, GlideSpeedSkewPutsHalfTravelNearFiftyMilliseconds)
{
    QZParlotronAudioProcessor processor;
    auto* glide = processor.getParameterTree().getParameter ("glideSpeed");
    EXPECT_NEAR (glide->convertFrom0to1 (0.5f), 500.0f * std::pow (0.5f, 1.0f / 0.3f), 0.1f);
    EXPECT_NEAR (glide->convertFrom0to1 (0.5f), 49.6f, 0.1f);
}
