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
    EXPECT_EQ (choice != nullptr, row.numChoices > 0);
    if (choice != nullptr)
    {
        EXPECT_EQ (choice->choices, juce::StringArray::fromTokens (row.choices, "|", {}));
    }
}

INSTANTIATE_TEST_SUITE_P (AllParameters, ParameterRow, testing::Range<size_t> (0, parameterTable.size()),
                          [] (const testing::TestParamInfo<size_t>& row) { return std::string (parameterTable[row.param].id); });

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
