/*
 * Loads the VST3 module directly and drives its component and processor through the VST3
 * interfaces, once for each HostLayout, comparing the output level with that of a reference
 * layout. Vst3Instance creates the factory's first audio-effect class, negotiates stereo buses,
 * then renegotiates the layout's own buses, and renders the demo voice block by block with one
 * held note passed through HostEvents. The module, the voice and the reference level are set up
 * once for the suite and shared by every test; each test creates, activates, renders and
 * deactivates its own instance. A layout that expects the voice must match the reference RMS
 * within 0.5 dB; any other layout must sit at the -100 dB floor.
 */
#include "SignalAnalysis.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/vstspeaker.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <optional>
#include <vector>

// Drives the built VST3 through its raw interfaces, in the order a DAW uses when it learns which of
// the plug-in's inputs are wired: JUCE's own host always hands over as many channels as it
// negotiated, so it cannot play the hosts that do not.
namespace
{
namespace Vst = Steinberg::Vst;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
// One second: 44100 samples, which is 87 blocks, the last holding 68.
constexpr int renderSeconds = 1;
constexpr int carrierNote = 48;
// VST3 velocities run from 0 to 1, so MIDI velocity 100 becomes about 0.787.
constexpr float carrierVelocity = 100.0f / 127.0f;
// The floor that levelDb clamps to, so a silent output measures exactly -100 and passes EXPECT_LE.
constexpr double silenceDb = -100.0;
constexpr double audibleDb = -40.0;
constexpr double levelAgreementDb = 0.5;

// The event list a host hands to process(): here the carrier note and its release.
class HostEvents : public Vst::IEventList
{
public:
    // Called before each block, so a note event is delivered only in the block it belongs to.
    void clear() { events.clear(); }
    void add (const Vst::Event& event) { events.push_back (event); }

    Steinberg::int32 PLUGIN_API getEventCount() override { return (Steinberg::int32) events.size(); }

    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Vst::Event& event) override
    {
        // Indices outside the list are rejected, not read.
        if (index < 0 || (size_t) index >= events.size())
            return Steinberg::kInvalidArgument;
        event = events[(size_t) index];
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API addEvent (Vst::Event& event) override
    {
        events.push_back (event);
        return Steinberg::kResultOk;
    }

    // The list offers no other interfaces.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // The list lives on render's stack and outlives every process call, so reference counts are
    // ignored and it is never deleted through release.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<Vst::Event> events;
};

// Fields not set stay zero: channel 0, note-off velocity 0; a noteId of -1 marks the note as
// having no ID.
Vst::Event noteEvent (bool isOn, int sampleOffset)
{
    Vst::Event event {};
    event.sampleOffset = sampleOffset;
    if (isOn)
    {
        event.type = Vst::Event::kNoteOnEvent;
        event.noteOn.pitch = carrierNote;
        event.noteOn.velocity = carrierVelocity;
        event.noteOn.noteId = -1;
    }
    else
    {
        event.type = Vst::Event::kNoteOffEvent;
        event.noteOff.pitch = carrierNote;
        event.noteOff.noteId = -1;
    }
    return event;
}

// What the host negotiates and then actually passes to process().
struct HostLayout
{
    const char* name;
    bool inputBusActive;
    Vst::SpeakerArrangement inputArrangement;
    // May differ from the arrangement's channel count, as in MonoInNegotiatedTwoChannelsPassed.
    int hostInputChannels;
    bool voiceOnEveryInput; // otherwise only the first input carries it and the rest are silent
    Vst::SpeakerArrangement outputArrangement;
    int hostOutputChannels;
    // When false, the output must be silent.
    bool expectsVoice;
};

void PrintTo (const HostLayout& layout, std::ostream* os)
{
    *os << layout.name;
}

// Every bus stereo and the voice on both inputs; its level is the target for every layout that
// expects the voice.
const HostLayout referenceLayout { "StereoInVoiceOnBoth", true, Vst::SpeakerArr::kStereo, 2, true,
                                   Vst::SpeakerArr::kStereo, 2, true };

const HostLayout hostLayouts[] {
    // The reference also runs as a test case of its own.
    referenceLayout,
    { "StereoInVoiceOnLeftOnly", true, Vst::SpeakerArr::kStereo, 2, false, Vst::SpeakerArr::kStereo, 2, true },
    { "MonoIn", true, Vst::SpeakerArr::kMono, 1, false, Vst::SpeakerArr::kStereo, 2, true },
    // A mono track wired into the first input only: the host asks for a mono input but still passes
    // both input buffers, the second one silent.
    { "MonoInNegotiatedTwoChannelsPassed", true, Vst::SpeakerArr::kMono, 2, false, Vst::SpeakerArr::kStereo, 2,
      true },
    { "MonoInMonoOut", true, Vst::SpeakerArr::kMono, 1, false, Vst::SpeakerArr::kMono, 1, true },
    { "StereoInVoiceOnLeftOnlyMonoOut", true, Vst::SpeakerArr::kStereo, 2, false, Vst::SpeakerArr::kMono, 1, true },
    // No input bus, no voice: nothing reaches the output, whatever the host leaves in its buffers.
    { "InputBusDeactivated", false, Vst::SpeakerArr::kStereo, 2, true, Vst::SpeakerArr::kStereo, 2, false },
};

// One instance of the plug-in's audio component.
class Vst3Instance
{
public:
    // Takes the first class whose category is the audio-effect class; if creating it fails,
    // component stays null and isValid is false.
    explicit Vst3Instance (Steinberg::IPluginFactory& factory)
    {
        for (Steinberg::int32 i = 0; i < factory.countClasses(); ++i)
        {
            Steinberg::PClassInfo info {};
            if (factory.getClassInfo (i, &info) != Steinberg::kResultOk
                || juce::String (info.category) != kVstAudioEffectClass)
                continue;

            void* created = nullptr;
            if (factory.createInstance (info.cid, Vst::IComponent::iid, &created) != Steinberg::kResultOk)
                return;
            component = static_cast<Vst::IComponent*> (created);
            break;
        }

        // Initialised with no host context.
        if (component == nullptr || component->initialize (nullptr) != Steinberg::kResultOk)
            return;

        void* queried = nullptr;
        // The query adds a reference, which the destructor releases.
        if (component->queryInterface (Vst::IAudioProcessor::iid, &queried) == Steinberg::kResultOk)
            processor = static_cast<Vst::IAudioProcessor*> (queried);
    }

    ~Vst3Instance()
    {
        // The processor reference is released before the component is terminated and released.
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    bool isValid() const { return component != nullptr && processor != nullptr; }

    // Opens the plug-in as a DAW does on insertion (everything on, stereo in and out), then
    // renegotiates the audio buses for the given layout, as such a DAW does once it knows the wiring.
    bool activateFor (const HostLayout& layout)
    {
        // The first negotiation's result is ignored; only the renegotiated layout's answer is
        // returned.
        component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        auto stereoIn = Vst::SpeakerArr::kStereo;
        auto stereoOut = Vst::SpeakerArr::kStereo;
        processor->setBusArrangements (&stereoIn, 1, &stereoOut, 1);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        processor->setupProcessing (setup);
        component->setActive (true);

        // Buses may only be changed while the component is inactive, so it is switched off before
        // the renegotiation and on again after it.
        component->setActive (false);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, layout.inputBusActive);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        auto input = layout.inputArrangement;
        auto output = layout.outputArrangement;
        const bool accepted = processor->setBusArrangements (&input, 1, &output, 1) == Steinberg::kResultTrue;
        component->setActive (true);
        // Processing starts only after the final arrangement is in place.
        processor->setProcessing (true);
        return accepted;
    }

    // Undoes activateFor in reverse order.
    void deactivate()
    {
        processor->setProcessing (false);
        component->setActive (false);
    }

    // Runs voice through the first input (and the others when the layout says so) with the carrier
    // note held over most of it; returns the first output channel.
    std::vector<float> render (const HostLayout& layout, const std::vector<float>& voice)
    {
        const int numSamples = (int) voice.size();
        // Four blocks before the end: for 44100 samples the note-off falls at 42052, offset 68 in
        // the block starting at 41984.
        const int noteOffSample = numSamples - 4 * blockSize;
        // One block of storage per channel, reused for every block.
        std::vector<std::vector<float>> inputs ((size_t) layout.hostInputChannels, std::vector<float> (blockSize));
        std::vector<std::vector<float>> outputs ((size_t) layout.hostOutputChannels, std::vector<float> (blockSize));
        std::vector<float*> inputPointers, outputPointers;
        for (auto& channel : inputs)
            inputPointers.push_back (channel.data());
        for (auto& channel : outputs)
            outputPointers.push_back (channel.data());

        Vst::AudioBusBuffers inputBus {};
        // The host's own channel count, which may differ from what was negotiated.
        inputBus.numChannels = layout.hostInputChannels;
        inputBus.channelBuffers32 = inputPointers.data();
        Vst::AudioBusBuffers outputBus {};
        outputBus.numChannels = layout.hostOutputChannels;
        outputBus.channelBuffers32 = outputPointers.data();

        HostEvents events;
        // The remaining fields keep ProcessData's defaults: no parameter changes, no output
        // events, no process context.
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputEvents = &events;

        std::vector<float> rendered ((size_t) numSamples);
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = juce::jmin (blockSize, numSamples - start);
            for (size_t c = 0; c < inputs.size(); ++c)
            {
                // Cleared in every block, so the channels without the voice are zero throughout.
                std::fill (inputs[c].begin(), inputs[c].end(), 0.0f);
                if (c == 0 || layout.voiceOnEveryInput)
                    std::copy_n (voice.begin() + start, n, inputs[c].begin());
            }

            events.clear();
            // The note starts at the first sample of the first block and is held until
            // noteOffSample.
            if (start == 0)
                events.add (noteEvent (true, 0));
            if (noteOffSample >= start && noteOffSample < start + n)
                events.add (noteEvent (false, noteOffSample - start));

            data.numSamples = n;
            // Only the first output channel is collected.
            processor->process (data);
            std::copy_n (outputs[0].begin(), n, rendered.begin() + start);
        }
        return rendered;
    }

private:
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
};

// Reads the left channel of the demo voice into a mono vector; a file that cannot be read fails
// the test and yields silence.
std::vector<float> demoVoice (int numSamples)
{
    juce::AudioFormatManager audioFormats;
    audioFormats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (audioFormats.createReaderFor (juce::File (PARLOTRON_DEMO_VOICE)));
    juce::AudioBuffer<float> buffer (1, numSamples);
    buffer.clear();
    if (reader == nullptr)
        ADD_FAILURE() << "cannot read " << PARLOTRON_DEMO_VOICE;
    else
        reader->read (&buffer, 0, numSamples, 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
}

double levelDb (const std::vector<float>& signal)
{
    // Clamped at silenceDb so that silence, whose RMS is zero, still gives a finite level.
    return juce::jmax (silenceDb, measure::toDb (measure::rms (signal)));
}

class Vst3VoiceInput : public testing::TestWithParam<HostLayout>
{
protected:
    // The reference level is rendered only when the factory opened; otherwise it stays empty and
    // each test stops at its assertions.
    static void SetUpTestSuite()
    {
        module = std::make_unique<Vst3Module> (juce::File (PARLOTRON_VST3_BUNDLE));
        voice = demoVoice (renderSeconds * (int) sampleRate);
        if (module->getFactory() != nullptr)
            referenceLevelDb = renderLevelDb (referenceLayout);
    }

    static void TearDownTestSuite() { module.reset(); }

    // Uses a fresh instance for each call and returns nullopt when the plug-in cannot be created;
    // a refused arrangement is recorded as a failure, but the render still runs.
    static std::optional<double> renderLevelDb (const HostLayout& layout)
    {
        Vst3Instance instance (*module->getFactory());
        if (! instance.isValid())
            return std::nullopt;

        EXPECT_TRUE (instance.activateFor (layout)) << layout.name << ": arrangement refused";
        const auto output = instance.render (layout, voice);
        instance.deactivate();
        return levelDb (output);
    }

    static inline std::unique_ptr<Vst3Module> module;
    static inline std::vector<float> voice;
    static inline std::optional<double> referenceLevelDb;
};

TEST_P (Vst3VoiceInput, TakesTheVoiceFromTheFirstInputChannel)
{
    const auto& layout = GetParam();
    ASSERT_NE (module->getFactory(), nullptr) << "cannot open " << PARLOTRON_VST3_BUNDLE;
    ASSERT_TRUE (referenceLevelDb.has_value());
    ASSERT_GT (*referenceLevelDb, audibleDb) << "the reference layout renders no talkbox";

    const auto level = renderLevelDb (layout);
    ASSERT_TRUE (level.has_value()) << "cannot create the plug-in";
    // Stored in the test report even when the test passes.
    RecordProperty ("outputRmsDb", std::to_string (*level));

    // A voiced layout must come within 0.5 dB of the reference; any other layout must be at the
    // floor.
    if (layout.expectsVoice)
        EXPECT_NEAR (*level, *referenceLevelDb, levelAgreementDb);
    else
        EXPECT_LE (*level, silenceDb);
}

// One instance per host layout, each test named after its layout.
INSTANTIATE_TEST_SUITE_P (HostLayouts, Vst3VoiceInput, testing::ValuesIn (hostLayouts),
                          [] (const testing::TestParamInfo<HostLayout>& caseInfo)
                          { return std::string (caseInfo.param.name); });
} // namespace
