#include "ParameterTable.h"
#include "PluginLoader.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

using expected::ParameterRow;
using expected::parameterTable;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double tailSeconds = 5.0;
constexpr int messageSliceMs = 5;
constexpr int messageTimeoutMs = 10000;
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
    if (format.normalisesWithSkew && row.logarithmic)
        return { row.start, row.end, [&row] (float, float, float proportion)
                 { return (float) expected::plainAt (row, proportion); },
                 [] (float start, float end, float plain)
                 { return std::log (plain / start) / std::log (end / start); } };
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

// The defaults run the parallel compressor, whose make-up lifts a note's first milliseconds before it takes
// hold: arrival tests hear the chain without it.
void withoutCompressor (juce::AudioPluginInstance& instance)
{
    if (auto* mix = findByName (instance, "Compress Mix"))
        mix->setValueNotifyingHost (0.0f);
}

double levelDb (const juce::AudioBuffer<float>& buffer, int channel)
{
    return juce::jmax (silenceDb, measure::toDb (measure::rms (buffer.getReadPointer (channel), buffer.getNumSamples())));
}

// Runs the message loop in short slices until condition holds; false if it never does in time.
bool pumpUntil (const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) messageTimeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (messageSliceMs);
    }
    return true;
}

// White noise at 0.3 on both channels: a steady voice that keeps the talkbox's filter flat.
juce::AudioBuffer<float> stereoNoise (int numSamples)
{
    juce::AudioBuffer<float> noise (2, numSamples);
    const auto samples = measure::whiteNoise (numSamples, 0.3f);
    for (int c = 0; c < 2; ++c)
        noise.copyFrom (c, 0, samples.data(), numSamples);
    return noise;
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

juce::AudioBuffer<float> silence (int numSamples);

// Silence with one sample of 0.9 on both channels at clickAt.
juce::AudioBuffer<float> stereoClick (int numSamples, int clickAt)
{
    auto click = silence (numSamples);
    click.setSample (0, clickAt, 0.9f);
    click.setSample (1, clickAt, 0.9f);
    return click;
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

// Where sound comes out of a plug-in that run(voice, midi, micPos) renders: a note started at clickAt
// under a steady noise voice (Mic Pos 0), and a click in the voice at clickAt (Mic Pos 1), each as its
// delay in samples after clickAt, with the level the note settles at.
struct Arrivals
{
    float steadyNoteLevel = 0.0f;
    int noteDelay = 0, clickDelay = 0;
};

template <typename Run>
Arrivals measureArrivals (Run&& run, int length, int clickAt)
{
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), clickAt);
    const auto carrier = run (stereoNoise (length), note, 0.0f);

    Arrivals arrivals;
    arrivals.steadyNoteLevel = measure::peak (carrier.getReadPointer (0, length - 4096), 4096);
    arrivals.noteDelay = measure::firstAbove (carrier.getReadPointer (0), length, 0.05f * arrivals.steadyNoteLevel) - clickAt;

    const auto hiss = run (stereoClick (length, clickAt), {}, 1.0f);
    arrivals.clickDelay = measure::peakIndex (hiss.getReadPointer (0), length) - clickAt;
    return arrivals;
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
    }

    // Prepares, lets the format settle and returns the latency a host would read.
    static int preparedLatency (const FormatCase& format, double rate)
    {
        auto instance = open (format, rate);
        if (instance == nullptr)
            return -1;
        prepare (*instance, rate);
        if (format.reportsLatencyOnlyAfterABlock)
            render (*instance, silence (blockSize), {});
        EXPECT_TRUE (pumpUntil ([&] { return instance->getLatencySamples() > 0; })) << format.name << ": no latency reported";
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

namespace
{
// A value away from the default for every parameter, chosen so that a held note still sounds at a
// pitch that can be read: the pitch control an octave up, no hiss from the sibilance restore. The host
// state keeps the live switch, and live mode transposes the carrier itself.
const std::map<std::string, float> savedValues {
    { "unison", 2 },           { "waveShape", 0.8f },      { "legato", 1 },
    { "glideSpeed", 120 },     { "pitchBend", 7 },         { "character", 0.25f },
    { "pitch", 12 },           { "formant", -1 },          { "gateThreshold", -50 },
    { "micPos", 0 },           { "eqMix", 0.3f },          { "eqGain", 3 },
    { "eqLopassFreq", 3000 },  { "eqBellFreq", 1200 },     { "eqHighpassFreq", 100 },
    { "colorMix", 0.2f },      { "colorGain", -2 },        { "colorType", 2 },
    { "colorDrive", 0.3f },    { "colorTone", 0.7f },      { "compressMix", 0.4f },
    { "compressGain", 2 },     { "compressThreshold", -20 }, { "compressAttack", 5 },
    { "compressRelease", 250 }, { "spaceMix", 0.1f },      { "spaceGain", -3 },
    { "spaceType", 1 },        { "spaceTail", 3.25f },     { "spaceWidth", 0.8f },
    { "liveMode", 1 },
};
constexpr int mappedController = 20; // mapped to "pitch"

// What a host saves holds the plug-in's own block in base64: VST3 in the component's part of an XML
// block, after which JUCE's wrapper adds data of its own; LV2 as a string in a Turtle preset.
// Reads the block's XML, and writes a changed one back in the same place.
class HostedState
{
public:
    HostedState (const FormatCase& formatCase, const juce::MemoryBlock& saved) : format (formatCase), hosted (saved)
    {
        if (isVst3())
        {
            outer = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
            if (outer != nullptr && outer->getChildByName ("IComponent") != nullptr)
                pluginBlock.fromBase64Encoding (outer->getChildByName ("IComponent")->getAllSubText());
        }
        else
        {
            const auto text = hosted.toString();
            textStart = text.indexOf (lv2StringKey());
            if (textStart >= 0)
            {
                textStart += lv2StringKey().length();
                textEnd = text.indexOfChar (textStart, '"');
                pluginBlock.fromBase64Encoding (text.substring (textStart, textEnd));
            }
        }
    }

    std::unique_ptr<juce::XmlElement> pluginXml() const
    {
        return juce::AudioProcessor::getXmlFromBinary (pluginBlock.getData(), (int) pluginBlock.getSize());
    }

    juce::MemoryBlock with (const juce::XmlElement& xml) const
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        juce::MemoryBlock result;
        if (isVst3())
        {
            const auto ownSize = 9 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (pluginBlock.getData()) + 4);
            block.append (static_cast<const char*> (pluginBlock.getData()) + ownSize, pluginBlock.getSize() - ownSize);
            auto* component = outer->getChildByName ("IComponent");
            component->deleteAllTextElements();
            component->addTextElement (block.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (*outer, result);
        }
        else
        {
            const auto text = hosted.toString();
            const auto changed = text.substring (0, textStart) + block.toBase64Encoding() + text.substring (textEnd);
            result.append (changed.toRawUTF8(), changed.getNumBytesAsUTF8());
        }
        return result;
    }

private:
    bool isVst3() const { return juce::String (format.name) == "VST3"; }
    static juce::String lv2StringKey() { return juce::String (PARLOTRON_LV2_URI) + ":StateString> \""; }

    const FormatCase& format;
    juce::MemoryBlock hosted, pluginBlock;
    std::unique_ptr<juce::XmlElement> outer;
    int textStart = -1, textEnd = -1;
};

// The note's fundamental an octave up or two, over a steady voice, after the latency.
double heldNotePitchHz (juce::AudioPluginInstance& instance, int latency)
{
    constexpr int note = 57; // 220 Hz
    const int length = latency + (int) sampleRate;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> voice (2, length);
    const auto noise = measure::whiteNoise (length, 0.3f);
    for (int c = 0; c < 2; ++c)
        voice.copyFrom (c, 0, noise.data(), length);
    const auto out = render (instance, voice, midi);
    return measure::estimatePitchHz (out.getReadPointer (0, latency + (int) (0.5 * sampleRate)), 8192, sampleRate, 100.0, 2000.0);
}
} // namespace

TEST_P (HostContract, StateWithEveryValueAndAMappingRoundTripsAndReachesTheSound)
{
    const auto& format = GetParam();
    prepare (*instance);

    // The plug-in's own block, every value and a mapping written into it as a project would hold them.
    juce::MemoryBlock fresh;
    instance->getStateInformation (fresh);
    const HostedState freshState (format, fresh);
    auto xml = freshState.pluginXml();
    ASSERT_NE (xml, nullptr);
    int written = 0;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (const auto value = savedValues.find (param->getStringAttribute ("id").toStdString()); value != savedValues.end())
        {
            param->setAttribute ("value", value->second);
            ++written;
        }
    ASSERT_EQ (written, (int) parameterTable.size());
    xml->deleteAllChildElementsWithTagName ("MIDI_MAPPINGS");
    xml->createNewChildElement ("MIDI_MAPPINGS")->createNewChildElement ("MAP")->setAttribute ("cc", mappedController);
    xml->getChildByName ("MIDI_MAPPINGS")->getChildElement (0)->setAttribute ("ch", 1);
    xml->getChildByName ("MIDI_MAPPINGS")->getChildElement (0)->setAttribute ("param", "pitch");
    const auto state = freshState.with (*xml);
    instance->releaseResources();

    auto restored = open (format);
    ASSERT_NE (restored, nullptr);
    prepare (*restored);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    auto rawOf = [&] (const ParameterRow& row)
    {
        const auto* parameter = findByName (*restored, row.name);
        return parameter != nullptr ? rawValue (*parameter, row, format) : std::numeric_limits<float>::quiet_NaN();
    };
    auto allRestored = [&]
    {
        return std::all_of (parameterTable.begin(), parameterTable.end(), [&] (const ParameterRow& row)
                            { return std::abs (rawOf (row) - savedValues.at (row.id)) <= tolerance (row); });
    };
    // Hosts hand parameter changes to the plug-in with the blocks they run.
    EXPECT_TRUE (pumpUntil ([&] { render (*restored, silence (blockSize), {}); return allRestored(); }));
    for (const auto& row : parameterTable)
        EXPECT_NEAR (rawOf (row), savedValues.at (row.id), tolerance (row)) << row.name;

    // Saved again, the block still carries the mapping.
    juce::MemoryBlock resaved;
    restored->getStateInformation (resaved);
    const auto again = HostedState (format, resaved).pluginXml();
    ASSERT_NE (again, nullptr);
    const auto* mappings = again->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (mappings, nullptr);
    ASSERT_EQ (mappings->getNumChildElements(), 1);
    EXPECT_EQ (mappings->getChildElement (0)->getIntAttribute ("cc"), mappedController);
    EXPECT_EQ (mappings->getChildElement (0)->getIntAttribute ("ch"), 1);
    EXPECT_EQ (mappings->getChildElement (0)->getStringAttribute ("param"), "pitch");

    // The restored pitch is heard: the 220 Hz note an octave up.
    const int latency = restored->getLatencySamples();
    EXPECT_NEAR (heldNotePitchHz (*restored, latency), 440.0, 4.4) << "restored pitch +12";

    // The restored mapping drives the pitch: the controller at its top sets +24.
    juce::MidiBuffer controller;
    controller.addEvent (juce::MidiMessage::controllerEvent (1, mappedController, 127), 0);
    render (*restored, silence (blockSize), controller);
    const auto& pitchRow = parameterTable[tableIndexOf ("Pitch")];
    EXPECT_TRUE (pumpUntil ([&] { render (*restored, silence (blockSize), {}); return std::abs (rawOf (pitchRow) - 24.0f) <= tolerance (pitchRow); }))
        << "the mapped controller never reached the pitch";
    EXPECT_NEAR (heldNotePitchHz (*restored, latency), 880.0, 8.8) << "mapped controller at the top";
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
            withoutCompressor (*plugin);
            auto output = render (*plugin, voice, midi);
            plugin->releaseResources();
            return output;
        };

        const auto arrivals = measureArrivals (run, length, clickAt);
        ASSERT_GT (arrivals.steadyNoteLevel, 1.0e-3f) << format.name << " at " << rate << " Hz";
        EXPECT_NEAR (arrivals.noteDelay, latency, 8) << format.name << ": note onset at " << rate << " Hz";
        EXPECT_NEAR (arrivals.clickDelay, latency, 2) << format.name << ": voice click at " << rate << " Hz";
    }
}

// Switched to live mode by the host, the plug-in tells the host its new latency of at most 1 ms, and a
// note under a steady voice and a click in the voice come out at it.
TEST_P (HostContract, LiveModeReportsAtMostOneMillisecondAndComesOutAtIt)
{
    const auto& format = GetParam();
    constexpr int clickAt = 20000;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const int studioLatency = preparedLatency (format, rate);
        const int length = clickAt + (int) (0.5 * rate);

        const auto& micPosRow = parameterTable[tableIndexOf ("Mic Pos")];
        int reported = -1;
        auto run = [&] (const juce::AudioBuffer<float>& voice, const juce::MidiBuffer& midi, float micPos)
        {
            auto plugin = open (format, rate);
            prepare (*plugin, rate);
            findByName (*plugin, "Mic Pos")->setValueNotifyingHost (hostRange (micPosRow, format).convertTo0to1 (micPos));
            withoutCompressor (*plugin);
            auto* live = findByName (*plugin, "Live Mode");
            EXPECT_NE (live, nullptr);
            if (live != nullptr)
                live->setValueNotifyingHost (1.0f);

            // The parameter reaches some formats' processors with the next block, and VST3 hosts
            // learn any latency, the studio one after preparing too, only once the message loop runs.
            EXPECT_TRUE (pumpUntil ([&]
                                    {
                                        render (*plugin, silence (blockSize), {});
                                        const int latency = plugin->getLatencySamples();
                                        return latency > 0 && latency != studioLatency;
                                    }))
                << format.name << ": the live latency never reached the host";
            reported = plugin->getLatencySamples();
            auto output = render (*plugin, voice, midi);
            plugin->releaseResources();
            return output;
        };

        const auto arrivals = measureArrivals (run, length, clickAt);
        EXPECT_GE (reported, 0);
        EXPECT_LE (reported, (int) (0.001 * rate)) << format.name << " at " << rate << " Hz";
        ASSERT_GT (arrivals.steadyNoteLevel, 1.0e-3f) << format.name << " at " << rate << " Hz";
        EXPECT_NEAR (arrivals.noteDelay, reported, 2) << format.name << ": note onset at " << rate << " Hz";
        EXPECT_NEAR (arrivals.clickDelay, reported, 2) << format.name << ": voice click at " << rate << " Hz";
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
