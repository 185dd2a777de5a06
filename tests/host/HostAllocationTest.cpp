#include "AllocationCounter.h"
#include "PluginLoader.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpBlocks = 8;
constexpr int countedBlocks = 100;
constexpr float minPlayingPeak = 0.01f; // -40 dBFS
constexpr float maxPlayingPeak = 4.0f;  // +12 dBFS

// Effects on and the shifter away from unity, so that every stage of the pipeline runs in the host.
struct Setting
{
    const char* name;
    float normalised;
};
const Setting settings[] {
    { "EQ Mix", 0.5f },
    { "Color Mix", 0.5f },
    { "Compress Mix", 0.5f },
    { "Space Mix", 0.5f },
    { "Pitch", 0.65f },
};

// One MIDI buffer per block, filled before the audio thread starts: a held note, a second note
// that overlaps it, controller and pitch-wheel traffic, and the notes' ends.
std::vector<juce::MidiBuffer> midiPerBlock()
{
    std::vector<juce::MidiBuffer> midi (warmUpBlocks + countedBlocks);
    midi[0].addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    midi[warmUpBlocks].addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 90), 17);
    for (int block = warmUpBlocks; block < (int) midi.size(); block += 7)
    {
        midi[(size_t) block].addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), blockSize / 2);
        midi[(size_t) block].addEvent (juce::MidiMessage::pitchWheel (1, (block * 523) % 16384), blockSize / 3);
    }
    midi[warmUpBlocks + countedBlocks / 2].addEvent (juce::MidiMessage::noteOff (1, 55), 100);
    midi.back().addEvent (juce::MidiMessage::noteOff (1, 48), blockSize - 1);
    return midi;
}

// The VST3 wrapper exposes hidden parameters for MIDI controllers (16 channels x 130 controllers,
// aftertouch and pitch bend included) and turns each change a host sets into a MIDI event.
struct AllocationCase
{
    const char* format;
    int midiControllerParameters;
};

void PrintTo (const AllocationCase& allocationCase, std::ostream* os)
{
    *os << allocationCase.format;
}

const AllocationCase allocationCases[] {
    { "VST3", 16 * 130 },
    { "LV2", 0 },
};

constexpr float controllerValue = 0.5f; // away from their default of 0

class HostedAudioThread : public testing::TestWithParam<AllocationCase>
{
protected:
    static void SetUpTestSuite() { loader = std::make_unique<PluginLoader>(); }
    static void TearDownTestSuite() { loader.reset(); }

    static inline std::unique_ptr<PluginLoader> loader;
};

TEST_P (HostedAudioThread, ProcessingBlocksAllocatesNothing)
{
    const auto* format = GetParam().format;
    juce::String error;
    auto instance = loader->open (format, sampleRate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;

    std::vector<juce::AudioProcessorParameter*> midiControllers;
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (256).startsWith ("MIDI CC "))
            midiControllers.push_back (parameter);
    ASSERT_EQ ((int) midiControllers.size(), GetParam().midiControllerParameters) << format;

    for (const auto& setting : settings)
    {
        auto* parameter = [&]() -> juce::AudioProcessorParameter*
        {
            for (auto* p : instance->getParameters())
                if (p->getName (256) == setting.name)
                    return p;
            return nullptr;
        }();
        ASSERT_NE (parameter, nullptr) << setting.name;
        parameter->setValueNotifyingHost (setting.normalised);
    }

    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);

    const int numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    const auto voice = measure::sine (220.0, sampleRate, blockSize, 0.3f);
    const auto hiss = measure::whiteNoise (blockSize, 0.1f);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    auto midi = midiPerBlock();

    auto runBlock = [&] (int block)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, voice[(size_t) i] + ((block / 4) % 2 == 0 ? hiss[(size_t) i] : 0.0f));
        instance->processBlock (buffer, midi[(size_t) block]);
    };

    float loudestCountedBlock = 0.0f;
    const long allocations = AllocationCounter::heapCallsOnOwnThread (
        [&]
        {
            for (int block = warmUpBlocks; block < warmUpBlocks + countedBlocks; ++block)
            {
                runBlock (block);
                loudestCountedBlock = juce::jmax (loudestCountedBlock, buffer.getMagnitude (0, blockSize));
            }
        },
        [&]
        {
            for (int block = 0; block < warmUpBlocks; ++block)
                runBlock (block);

            // Every controller at once, between two blocks: the first counted block carries them all.
            for (auto* parameter : midiControllers)
                parameter->setValue (controllerValue);
        });

    EXPECT_EQ (allocations, 0) << format << ": heap calls in " << countedBlocks << " blocks";
    RecordProperty ("audioThreadHeapCalls", std::to_string (allocations));

    // The count means something only if the plug-in really played.
    EXPECT_GT (loudestCountedBlock, minPlayingPeak) << format;
    EXPECT_LT (loudestCountedBlock, maxPlayingPeak) << format;
    RecordProperty ("loudestCountedBlockPeak", std::to_string (loudestCountedBlock));
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostedAudioThread, testing::ValuesIn (allocationCases),
                          [] (const testing::TestParamInfo<AllocationCase>& caseInfo)
                          { return std::string (caseInfo.param.format); });
} // namespace
