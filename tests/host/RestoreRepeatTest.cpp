/*
 * Saves the plug-in's state from one instance and restores it into others, then checks that
 * renders of the same input agree sample for sample. Session hides the format: Lv2Session drives
 * an Lv2TestHost, and Vst3Session drives a JUCE-hosted VST3 instance opened through PluginLoader.
 * Each test takes the state from a source session that applied savedSettings, restores it into
 * further sessions, renders the demo voice with a chord, and bounds the largest difference by
 * maxDifference. One PluginLoader serves the whole suite, and every test runs once for each format
 * case.
 */
#include "Lv2TestHost.h"
#include "ParameterTable.h"
#include "PluginLoader.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

// Reopening a project restores the plug-in's saved state into new instances and plays the same input
// again: the output must repeat sample for sample, however the host's threads and the plug-in's
// message thread fall.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Two seconds: 96000 samples, which is 188 blocks of 512, the last holding 256.
constexpr int renderSamples = 2 * (int) sampleRate;
constexpr float maxDifference = 1.0e-6f; // -120 dBFS: float noise, far below any real difference
constexpr float minPlayingPeak = 0.01f;  // -40 dBFS

// A sound that changes the voice list (legato keeps one voice), with the reverb nearly off.
const std::pair<const char*, float> savedSettings[] {
    { "legato", 1.0f },
    { "glideSpeed", 80.0f },
    { "unison", 1.0f },
    { "character", 0.4f },
    { "eqMix", 0.5f },
    { "colorMix", 0.3f },
    { "compressMix", 0.5f },
    { "spaceMix", 0.02f },
    { "spaceType", 1.0f },
};

// Other settings and other notes, played before the restore into a running instance.
const std::pair<const char*, float> earlierSettings[] {
    { "legato", 0.0f },
    { "spaceMix", 0.8f },
    { "spaceTail", 4.0f },
    { "pitch", 7.0f },
};

// Reads the first two seconds of the demo voice; past the file's end the buffer stays silent. A
// file that cannot be read fails the test but still yields a silent buffer, so the caller goes on.
juce::AudioBuffer<float> demoVoice()
{
    juce::AudioFormatManager audioFormats;
    audioFormats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (audioFormats.createReaderFor (juce::File (PARLOTRON_DEMO_VOICE)));
    juce::AudioBuffer<float> buffer (2, renderSamples);
    buffer.clear();
    if (reader == nullptr)
        ADD_FAILURE() << "cannot read " << PARLOTRON_DEMO_VOICE;
    else
        reader->read (&buffer, 0, renderSamples, 0, true, true);
    // Channel 0 is copied over channel 1, so both inputs carry the same signal whatever the file's
    // channel count.
    buffer.copyFrom (1, 0, buffer, 0, 0, renderSamples);
    return buffer;
}

// A held chord over the voice, released before the end.
juce::MidiBuffer chord (int firstNote)
{
    // A major triad on firstNote, with each event offset by its note number so that no two events
    // coincide; for 48, the note-ons fall at samples 148, 152 and 155 and the note-offs at 72048,
    // 72052 and 72055.
    juce::MidiBuffer midi;
    for (int note : { firstNote, firstNote + 4, firstNote + 7 })
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 100 + note);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), renderSamples * 3 / 4 + note);
    }
    return midi;
}

// Compares only the channels and samples the two buffers share; returns 0 when either is empty.
float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

// One format's way to make an instance, set it, save and restore its state and render through it.
class Session
{
public:
    virtual ~Session() = default;
    virtual void set (const char* id, float value) = 0;
    virtual juce::MemoryBlock save() = 0;
    virtual void restore (const juce::MemoryBlock& state) = 0;
    virtual juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const juce::MidiBuffer& midi) = 0;
};

// Each session owns its own Lv2TestHost, so every open makes a new LV2 instance.
class Lv2Session : public Session
{
public:
    // A failed host is only reported; the session stays usable for the calls that follow.
    Lv2Session() { EXPECT_TRUE (host.getError().isEmpty()) << host.getError(); }

    // Queued as a patch message that the next block delivers.
    void set (const char* id, float value) override { host.setParameter (id, value); }

    juce::MemoryBlock save() override
    {
        // The rendered output is discarded.
        render (juce::AudioBuffer<float> (2, blockSize), {}); // a host hands parameter changes over with a block
        const auto turtle = host.saveState();
        return { turtle.data(), turtle.size() };
    }

    // The Turtle text travels as the bytes of the MemoryBlock and is turned back into text here.
    void restore (const juce::MemoryBlock& state) override { EXPECT_TRUE (host.restoreState (state.toString().toStdString())); }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const juce::MidiBuffer& midi) override
    {
        return host.render (input, midi);
    }

private:
    Lv2TestHost host { sampleRate, blockSize };
};

// JUCE's VST3 host: it hands state and parameter changes to the plug-in on the message thread, as hosts do.
class Vst3Session : public Session
{
public:
    // A failed open is reported and leaves instance null; otherwise the instance is prepared at
    // the test's rate and block size before any other call.
    explicit Vst3Session (PluginLoader& loader)
    {
        juce::String error;
        instance = loader.open ("VST3", sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance == nullptr)
            return;
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    ~Vst3Session() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void set (const char* id, float value) override
    {
        // Maps the parameter ID to its row in the expected table, finds the JUCE parameter by its
        // name, and converts the plain value with the row's range; for a row spanning 0 to 100
        // with skew 1, 80 becomes 0.8.
        const auto& row = *std::find_if (expected::parameterTable.begin(), expected::parameterTable.end(),
                                         [&] (const expected::ParameterRow& r)
                                         { return juce::String (r.id) == id; });
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (256) == row.name)
            {
                const juce::NormalisableRange<float> range { row.start, row.end, row.step, row.skew };
                // Sent as a host-side edit, as a user's change would be.
                parameter->setValueNotifyingHost (range.convertTo0to1 (value));
                return;
            }
        ADD_FAILURE() << "no parameter named " << row.name;
    }

    juce::MemoryBlock save() override
    {
        // As in Lv2Session::save, one silent block is processed before the state is read.
        render (juce::AudioBuffer<float> (2, blockSize), {});
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        return state;
    }

    void restore (const juce::MemoryBlock& state) override { instance->setStateInformation (state.getData(), (int) state.getSize()); }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const juce::MidiBuffer& midi) override
    {
        // Stereo throughout: only the input's first two channels are used.
        juce::AudioBuffer<float> output (2, input.getNumSamples()), block (2, blockSize);
        juce::MidiBuffer blockMidi;
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, input.getNumSamples() - start);
            // Resized in place without reallocating, so the shorter last block reuses the same
            // storage.
            block.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, start, n);
            blockMidi.clear();
            // Takes only the events inside this block and shifts them to block-relative positions;
            // a note-off at 72048 falls in the block starting at 71680, at offset 368.
            blockMidi.addEvents (midi, start, n, -start);
            instance->processBlock (block, blockMidi);
            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, start, block, c, 0, n);
        }
        return output;
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
using SessionFactory = std::function<std::unique_ptr<Session> (PluginLoader&)>;

struct FormatCase
{
    const char* name;
    SessionFactory open;
};

// Lets gtest print a case by its format name.
void PrintTo (const FormatCase& format, std::ostream* os)
{
    *os << format.name;
}

// Lv2TestHost opens its bundle through lilv itself, so the loader goes unused there.
const FormatCase formatCases[] {
    { "VST3", [] (PluginLoader& loader)
      { return std::make_unique<Vst3Session> (loader); } },
    { "LV2", [] (PluginLoader&)
      { return std::make_unique<Lv2Session>(); } },
};

class RestoredRender : public testing::TestWithParam<FormatCase>
{
protected:
    // Created once before the suite's first test and destroyed after its last.
    static void SetUpTestSuite() { loader = std::make_unique<PluginLoader>(); }
    static void TearDownTestSuite() { loader.reset(); }

    static std::unique_ptr<Session> open() { return GetParam().open (*loader); }

    // A separate source session applies savedSettings and saves; it is destroyed on return, so
    // every restore goes into a different instance.
    static juce::MemoryBlock savedState()
    {
        auto source = open();
        for (const auto& [id, value] : savedSettings)
            source->set (id, value);
        return source->save();
    }

    // Restores first, then renders the demo voice with a triad on note 48; the voice is read from
    // disk again on each call.
    static juce::AudioBuffer<float> renderRestored (Session& session, const juce::MemoryBlock& state)
    {
        session.restore (state);
        return session.render (demoVoice(), chord (48));
    }

    static inline std::unique_ptr<PluginLoader> loader;
};

TEST_P (RestoredRender, RepeatsInFreshInstances)
{
    const auto state = savedState();
    ASSERT_GT (state.getSize(), 0u);

    auto first = open();
    const auto reference = renderRestored (*first, state);
    // The peak across all channels must exceed 0.01, since two silent renders would match
    // trivially.
    ASSERT_GT (reference.getMagnitude (0, reference.getNumSamples()), minPlayingPeak) << "the restored sound is silent";

    auto second = open();
    const auto difference = maxAbsDifference (reference, renderRestored (*second, state));
    // Stored in the test report even when the test passes.
    RecordProperty ("maxDifference", std::to_string (difference));
    EXPECT_LE (difference, maxDifference);
}

// Restored after it has played, an instance lets go of what its stages held (voices, filters, the reverb's
// tail, smoothed settings) and renders as a new one does.
TEST_P (RestoredRender, RepeatsInAnInstanceThatWasPlaying)
{
    const auto state = savedState();
    ASSERT_GT (state.getSize(), 0u);

    auto fresh = open();
    const auto reference = renderRestored (*fresh, state);

    auto playing = open();
    // The playing instance first takes other settings and a triad on note 55, so it still holds
    // voices, tails and smoothed values when the state arrives.
    for (const auto& [id, value] : earlierSettings)
        playing->set (id, value);
    // This output is discarded; only the render after the restore is compared.
    playing->render (demoVoice(), chord (55));
    const auto difference = maxAbsDifference (reference, renderRestored (*playing, state));
    RecordProperty ("maxDifference", std::to_string (difference));
    EXPECT_LE (difference, maxDifference);
}

// One instance per format case, each test named after its format.
INSTANTIATE_TEST_SUITE_P (BuiltBundles, RestoredRender, testing::ValuesIn (formatCases),
                          [] (const testing::TestParamInfo<FormatCase>& caseInfo)
                          { return std::string (caseInfo.param.name); });
} // namespace
