#include "Lv2TestHost.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>

// An LV2 host knows the plug-in's parameters only as patch properties: it learns their values from the
// patch:Set messages the plug-in sends, on its own or when asked with patch:Get. These tests run the
// built bundle through lilv and read the values the way such a host does.
using expected::ParameterRow;
using expected::parameterTable;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

float tolerance (const ParameterRow& row)
{
    return 1.0e-4f * (row.end - row.start);
}

// A value on the parameter's grid, well away from its default.
float awayFromDefault (const ParameterRow& row)
{
    const float span = row.end - row.start;
    const float wanted = row.start + (row.defaultValue - row.start > 0.5f * span ? 0.2f : 0.8f) * span;
    return row.step > 0.0f ? row.start + std::round ((wanted - row.start) / row.step) * row.step : wanted;
}

// Every other parameter moved from its default: a restore must announce the unmoved ones too.
std::map<juce::String, float> mixedValues()
{
    std::map<juce::String, float> values;
    for (size_t i = 0; i < parameterTable.size(); ++i)
        values[parameterTable[i].id] = i % 2 == 0 ? awayFromDefault (parameterTable[i]) : parameterTable[i].defaultValue;
    return values;
}

std::map<juce::String, float> defaultValues()
{
    std::map<juce::String, float> values;
    for (const auto& row : parameterTable)
        values[row.id] = row.defaultValue;
    return values;
}

// Checks that the host read every parameter, each at its expected value and inside its range.
void expectReads (const std::map<juce::String, float>& reported, const std::map<juce::String, float>& expected,
                  const char* when)
{
    for (const auto& row : parameterTable)
    {
        const auto value = reported.find (row.id);
        if (value == reported.end())
        {
            ADD_FAILURE() << when << ": the host never read " << row.name;
            continue;
        }
        EXPECT_NEAR (value->second, expected.at (row.id), tolerance (row)) << when << ": " << row.name;
        EXPECT_TRUE (value->second >= row.start && value->second <= row.end) << when << ": " << row.name << " out of range";
    }
    EXPECT_EQ (reported.size(), parameterTable.size()) << when;
}

void runSilentBlock (Lv2TestHost& host)
{
    juce::AudioBuffer<float> silence (2, blockSize), output (host.getNumOutputChannels(), blockSize);
    silence.clear();
    host.run (silence, 0, blockSize, output);
}

// A state saved by a host from an instance set to mixedValues().
std::string savedMixedState()
{
    Lv2TestHost source (sampleRate, blockSize);
    if (source.getError().isNotEmpty())
    {
        ADD_FAILURE() << source.getError();
        return {};
    }
    for (const auto& [id, value] : mixedValues())
        source.setParameter (id, value);
    runSilentBlock (source);
    return source.saveState();
}

class Lv2ParameterValues : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (host.getError().isEmpty()) << host.getError(); }

    Lv2TestHost host { sampleRate, blockSize };
};

TEST_F (Lv2ParameterValues, FirstBlockTellsTheHostEveryDefault)
{
    runSilentBlock (host);
    const auto reported = host.takeReportedValues();
    RecordProperty ("parametersRead", (int) reported.size());
    expectReads (reported, defaultValues(), "after instantiation");
}

TEST_F (Lv2ParameterValues, PatchGetIsAnsweredWithEveryCurrentValue)
{
    runSilentBlock (host);
    for (const auto& [id, value] : mixedValues())
        host.setParameter (id, value);
    runSilentBlock (host);
    host.takeReportedValues();

    host.requestAllParameters();
    runSilentBlock (host);
    expectReads (host.takeReportedValues(), mixedValues(), "answer to patch:Get");
}

struct RestoreCase
{
    const char* name;
    int blocksBeforeRestore; // 0: restored right after instantiation, as a host reopening a project does
};

void PrintTo (const RestoreCase& restoreCase, std::ostream* os)
{
    *os << restoreCase.name;
}

class Lv2ParameterValuesAfterRestore : public testing::TestWithParam<RestoreCase>
{
};

TEST_P (Lv2ParameterValuesAfterRestore, HostReadsEveryRestoredValue)
{
    const auto state = savedMixedState();
    ASSERT_FALSE (state.empty());

    Lv2TestHost host (sampleRate, blockSize);
    ASSERT_TRUE (host.getError().isEmpty()) << host.getError();
    for (int block = 0; block < GetParam().blocksBeforeRestore; ++block)
        runSilentBlock (host);
    host.takeReportedValues();

    ASSERT_TRUE (host.restoreState (state));
    runSilentBlock (host);
    const auto reported = host.takeReportedValues();
    RecordProperty ("parametersRead", (int) reported.size());
    expectReads (reported, mixedValues(), "after the restore");

    // Restored again, nothing changes, but a host reopening the project still needs every value.
    ASSERT_TRUE (host.restoreState (state));
    runSilentBlock (host);
    expectReads (host.takeReportedValues(), mixedValues(), "after restoring the same state again");

    host.requestAllParameters();
    runSilentBlock (host);
    expectReads (host.takeReportedValues(), mixedValues(), "answer to patch:Get after the restore");
}

const RestoreCase restoreCases[] {
    { "IntoAFreshInstance", 0 },
    { "IntoARunningInstance", 8 },
};

INSTANTIATE_TEST_SUITE_P (BuiltBundle, Lv2ParameterValuesAfterRestore, testing::ValuesIn (restoreCases),
                          [] (const testing::TestParamInfo<RestoreCase>& caseInfo)
                          { return std::string (caseInfo.param.name); });
} // namespace
