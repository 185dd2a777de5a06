#include "ParameterTable.h"
#include "PluginLoader.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>

using expected::ParameterRow;
using expected::parameterTable;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double tailSeconds = 5.0;
constexpr int messageLoopMs = 200;
constexpr float maxOutputPeak = 4.0f; // +12 dBFS: far above any sane talkbox level
constexpr int renderSeconds = 1;
constexpr double silenceDb = -60.0;
constexpr double levelAgreementDb = 0.5;

// What each format's JUCE host is able to tell about the plug-in.
struct FormatCase
{
    const char* name;
    bool parametersInTableOrder; // JUCE's LV2 host sorts them
    bool reportsTail;
    bool reportsLatencyOnlyAfterABlock;
    bool normalisesWithSkew; // JUCE's LV2 host maps the plain range linearly
};

void PrintTo (const FormatCase& format, std::ostream* os)
{
    *os << format.name;
}

const FormatCase formatCases[] {
    { "VST3", true, true, false, true },
    { "LV2", false, false, true, false },
};

juce::NormalisableRange<float> hostRange (const ParameterRow& row, const FormatCase& format)
{
    if (format.normalisesWithSkew)
        return { row.start, row.end, row.step, row.skew };
    return { row.start, row.end };
}

float rawValue (const juce::AudioProcessorParameter& parameter, const ParameterRow& row, const FormatCase& format)
{
    return hostRange (row, format).convertFrom0to1 (parameter.getValue());
}

float tolerance (const ParameterRow& row)
{
    return 1.0e-4f * (row.end - row.start);
}

size_t tableIndexOf (const juce::String& name)
{
    const auto row = std::find_if (parameterTable.begin(), parameterTable.end(), [&] (const ParameterRow& r) { return name == r.name; });
    jassert (row != parameterTable.end());
    return (size_t) std::distance (parameterTable.begin(), row);
}

juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (256) == name)
            return parameter;
    return nullptr;
}

double levelDb (const juce::AudioBuffer<float>& buffer, int channel)
{
    return juce::jmax (silenceDb, measure::toDb (measure::rms (buffer.getReadPointer (channel), buffer.getNumSamples())));
}

void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (messageLoopMs);
}

// Runs input through the instance in host-sized blocks; midi events are placed in the block that holds them.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                 const juce::MidiBuffer& midi)
{
    const int numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    const int numSamples = input.getNumSamples();
    juce::AudioBuffer<float> output (instance.getTotalNumOutputChannels(), numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer blockMidi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - start);
        block.setSize (numChannels, n, false, false, true);
        block.clear();
        for (int c = 0; c < juce::jmin (numChannels, input.getNumChannels()); ++c)
            block.copyFrom (c, 0, input, c, start, n);

        blockMidi.clear();
        blockMidi.addEvents (midi, start, n, -start);
        instance.processBlock (block, blockMidi);

        for (int c = 0; c < output.getNumChannels(); ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    return output;
}

juce::AudioBuffer<float> silence (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    return buffer;
}

// Stereo input carrying the demo voice on both channels.
juce::AudioBuffer<float> demoVoice (int numSamples)
{
    juce::AudioFormatManager audioFormats;
    audioFormats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (audioFormats.createReaderFor (juce::File (PARLOTRON_DEMO_VOICE)));
    auto buffer = silence (numSamples);
    if (reader == nullptr)
        ADD_FAILURE() << "cannot read " << PARLOTRON_DEMO_VOICE;
    else
        reader->read (&buffer, 0, numSamples, 0, true, true);
    buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
    return buffer;
}

class HostedPluginTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { loader = std::make_unique<PluginLoader>(); }
    static void TearDownTestSuite() { loader.reset(); }

    static std::unique_ptr<juce::AudioPluginInstance> open (const FormatCase& format, double rate = sampleRate)
    {
        juce::String error;
        auto instance = loader->open (format.name, rate, blockSize, error);
        EXPECT_NE (instance, nullptr) << format.name << ": " << error;
        return instance;
    }

    static void prepare (juce::AudioPluginInstance& instance, double rate = sampleRate)
    {
        instance.setRateAndBufferSizeDetails (rate, blockSize);
        instance.prepareToPlay (rate, blockSize);
        pumpMessages();
    }

    // Prepares, lets the format settle and returns the latency a host would read.
    static int preparedLatency (const FormatCase& format, double rate)
    {
        auto instance = open (format, rate);
        if (instance == nullptr)
            return -1;
        prepare (*instance, rate);
        if (format.reportsLatencyOnlyAfterABlock)
        {
            render (*instance, silence (blockSize), {});
            pumpMessages();
        }
        const int latency = instance->getLatencySamples();
        instance->releaseResources();
        return latency;
    }

    // One second of the demo voice with a note held over most of it, in host-sized blocks.
    static juce::AudioBuffer<float> renderNoteOverVoice (juce::AudioPluginInstance& instance)
    {
        prepare (instance);
        const int numSamples = renderSeconds * (int) sampleRate;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 48), numSamples - 4 * blockSize);
        auto output = render (instance, demoVoice (numSamples), midi);
        instance.releaseResources();
        return output;
    }

    static inline std::unique_ptr<PluginLoader> loader;
};

class HostContract : public HostedPluginTest, public testing::WithParamInterface<FormatCase>
{
protected:
    void SetUp() override
    {
        instance = open (GetParam());
        ASSERT_NE (instance, nullptr);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_P (HostContract, ReportsProductNameStereoBusesAndMidiInput)
{
    EXPECT_EQ (instance->getName(), juce::String (PARLOTRON_PRODUCT_NAME));
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->isMidiEffect());

    struct BusCase
    {
        bool isInput;
        const char* name;
    };
    for (const auto& bus : { BusCase { true, "Input" }, BusCase { false, "Output" } })
    {
        ASSERT_EQ (instance->getBusCount (bus.isInput), 1) << bus.name;
        const auto* hostBus = instance->getBus (bus.isInput, 0);
        EXPECT_EQ (hostBus->getName(), juce::String (bus.name));
        EXPECT_TRUE (hostBus->isEnabled()) << bus.name;
        EXPECT_EQ (hostBus->getNumberOfChannels(), 2) << bus.name;
    }
}

TEST_P (HostContract, ExposesEveryParameterWithItsNameAndDefault)
{
    const auto& format = GetParam();
    const auto& hosted = instance->getParameters();
    ASSERT_GE (hosted.size(), (int) parameterTable.size());

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& row = parameterTable[i];
        auto* parameter = format.parametersInTableOrder ? hosted[(int) i] : findByName (*instance, row.name);
        if (parameter == nullptr)
        {
            ADD_FAILURE() << "no parameter named " << row.name;
            continue;
        }
        EXPECT_EQ (parameter->getName (256), juce::String (row.name)) << "host index " << i;
        EXPECT_NEAR (hostRange (row, format).convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue, tolerance (row))
            << row.name;
        EXPECT_NEAR (rawValue (*parameter, row, format), row.defaultValue, tolerance (row)) << row.name;
    }
}

TEST_P (HostContract, ProcessesVoiceWithANoteIntoFiniteStereo)
{
    const auto output = renderNoteOverVoice (*instance);

    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), renderSeconds * (int) sampleRate);
    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        const auto* data = output.getReadPointer (c);
        const auto* end = data + output.getNumSamples();
        const auto* firstNonFinite = std::find_if (data, end, [] (float s) { return ! std::isfinite (s); });
        EXPECT_EQ (firstNonFinite, end) << "channel " << c << " sample " << (firstNonFinite - data);
        EXPECT_LT (measure::peak (data, output.getNumSamples()), maxOutputPeak) << "channel " << c;
        RecordProperty ("outputRmsDb" + std::to_string (c), std::to_string (levelDb (output, c)));
    }
}

TEST_P (HostContract, StateRoundTripRestoresEveryValue)
{
    const auto& format = GetParam();

    struct Change
    {
        const char* name;
        float raw;
    };
    const Change changes[] {
        { "Unison", 2 },
        { "Wave Shape", 0.8f },
        { "Legato", 1 },
        { "Glide Speed", 120 },
        { "Pitch", -7.5f },
        { "Gate Threshold", -42 },
        { "EQ Lo-Pass Freq", 3000 },
        { "Color Type", 2 },
        { "Compress Release", 250 },
        { "Space Type", 1 },
        { "Space Tail", 3.25f },
        { "Current Preset Index", 17 },
    };

    auto readAll = [&] (juce::AudioPluginInstance& plugin)
    {
        std::vector<std::optional<float>> values;
        for (const auto& row : parameterTable)
        {
            const auto* parameter = findByName (plugin, row.name);
            values.push_back (parameter != nullptr ? std::optional<float> (rawValue (*parameter, row, format)) : std::nullopt);
        }
        return values;
    };

    prepare (*instance);
    for (const auto& change : changes)
    {
        auto* parameter = findByName (*instance, change.name);
        ASSERT_NE (parameter, nullptr) << change.name;
        parameter->setValueNotifyingHost (hostRange (parameterTable[tableIndexOf (change.name)], format).convertTo0to1 (change.raw));
    }
    // Hosts hand parameter changes to the plug-in with the next block.
    render (*instance, silence (blockSize), {});
    pumpMessages();

    const auto saved = readAll (*instance);
    for (const auto& change : changes)
    {
        const auto index = tableIndexOf (change.name);
        ASSERT_TRUE (saved[index].has_value()) << change.name;
        EXPECT_NEAR (*saved[index], change.raw, tolerance (parameterTable[index])) << change.name << " before saving";
    }

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    instance->releaseResources();
    ASSERT_GT (state.getSize(), 0u);

    auto restored = open (format);
    ASSERT_NE (restored, nullptr);
    prepare (*restored);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    render (*restored, silence (blockSize), {});
    pumpMessages();

    const auto loaded = readAll (*restored);
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        ASSERT_TRUE (loaded[i].has_value()) << parameterTable[i].name;
        EXPECT_NEAR (*loaded[i], *saved[i], tolerance (parameterTable[i])) << parameterTable[i].name;
    }
    restored->releaseResources();
}

TEST_P (HostContract, ReportsFiveSecondTail)
{
    if (! GetParam().reportsTail)
        GTEST_SKIP() << "JUCE's " << GetParam().name << " host cannot query a tail";

    prepare (*instance);
    EXPECT_NEAR (instance->getTailLengthSeconds(), tailSeconds, 1.0 / sampleRate);
    instance->releaseResources();
}

// After host compensation a note and the voice's hiss must both land on the beat: a note starting
// under a steady voice and a click in the voice both come out at the latency the host reads.
TEST_P (HostContract, CarrierAndVoiceComeOutAtTheReportedLatency)
{
    const auto& format = GetParam();
    constexpr int clickAt = 20000;
    const auto& micPosRow = parameterTable[tableIndexOf ("Mic Pos")];

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const int latency = preparedLatency (format, rate);
        ASSERT_GT (latency, 0) << rate << " Hz";
        const int length = clickAt + latency + (int) (0.5 * rate);

        auto run = [&] (const juce::AudioBuffer<float>& voice, const juce::MidiBuffer& midi, float micPos)
        {
            auto plugin = open (format, rate);
            prepare (*plugin, rate);
            findByName (*plugin, "Mic Pos")->setValueNotifyingHost (hostRange (micPosRow, format).convertTo0to1 (micPos));
            auto output = render (*plugin, voice, midi);
            plugin->releaseResources();
            return output;
        };

        juce::AudioBuffer<float> noise (2, length);
        const auto samples = measure::whiteNoise (length, 0.3f);
        for (int c = 0; c < 2; ++c)
            noise.copyFrom (c, 0, samples.data(), length);
        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), clickAt);
        const auto carrier = run (noise, note, 0.0f);
        const float steady = measure::peak (carrier.getReadPointer (0, length - 4096), 4096);
        ASSERT_GT (steady, 1.0e-3f) << format.name << " at " << rate << " Hz";
        const int onset = measure::firstAbove (carrier.getReadPointer (0), length, 0.05f * steady);
        EXPECT_NEAR (onset - clickAt, latency, 8) << format.name << ": note onset at " << rate << " Hz";

        auto click = silence (length);
        click.setSample (0, clickAt, 0.9f);
        click.setSample (1, clickAt, 0.9f);
        const auto hiss = run (click, {}, 1.0f);
        const auto* out = hiss.getReadPointer (0);
        const auto peakAt = (int) std::distance (out, std::max_element (out, out + length, [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        EXPECT_NEAR (peakAt - clickAt, latency, 2) << format.name << ": voice click at " << rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostContract, testing::ValuesIn (formatCases),
                          [] (const testing::TestParamInfo<FormatCase>& caseInfo)
                          { return std::string (caseInfo.param.name); });

class FormatAgreement : public HostedPluginTest
{
};

TEST_F (FormatAgreement, Vst3AndLv2ReportTheSameLatency)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        EXPECT_EQ (preparedLatency (formatCases[0], rate), preparedLatency (formatCases[1], rate)) << rate << " Hz";
}

// Both formats wrap the same processor, so the same voice and note must come out at the same level.
TEST_F (FormatAgreement, Vst3AndLv2RenderTheSameLevelPerChannel)
{
    std::vector<juce::AudioBuffer<float>> outputs;
    for (const auto& format : formatCases)
    {
        auto instance = open (format);
        ASSERT_NE (instance, nullptr);
        outputs.push_back (renderNoteOverVoice (*instance));
    }

    ASSERT_EQ (outputs[0].getNumChannels(), outputs[1].getNumChannels());
    for (int c = 0; c < outputs[0].getNumChannels(); ++c)
        EXPECT_NEAR (levelDb (outputs[0], c), levelDb (outputs[1], c), levelAgreementDb) << "channel " << c;
}
} // namespace
