#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>

#include "CurrentPreset.h"
#include "MidiLearnManager.h"
#include "Parameters.h"
#include "GUI/FaceplateImageCache.h"
#include "DSP/ColorSaturation.h"
#include "DSP/LiveTalkBox.h"
#include "DSP/PitchShiftStage.h"
#include "DSP/SibilanceDetector.h"
#include "DSP/SpaceReverb.h"
#include "DSP/Synth.h"
#include "DSP/VocalCompressor.h"
#include "DSP/VocalEQ.h"
#include "DSP/VoiceGate.h"
#include "DSP/VowelChangerFormantFilter.h"
#include "DSP/mdaTalkBox.h"

class QZParlotronAudioProcessor : public juce::AudioProcessor,
                                  private juce::AudioProcessorValueTreeState::Listener,
                                  private juce::Timer
{
public:
    static constexpr int numVoices = 8;
    static constexpr double tailSeconds = 5.0;

    QZParlotronAudioProcessor();
    ~QZParlotronAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // The whole pipeline for one block of at most the prepared size.
    void processActiveBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return tailSeconds; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Carries every parameter value into the DSP settings (one full pass).
    void updateParameters();

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    MidiLearnManager& getMidiLearnManager() noexcept { return midiLearn; }
    CurrentPreset& getCurrentPreset() noexcept { return currentPreset; }

    // The parameter tree as XML, each "PARAM" holding its parameter's own value; the tree alone holds
    // neither the MIDI mappings nor the preset shown. Saved states and presets start from it.
    std::unique_ptr<juce::XmlElement> createParameterXml();
    FaceplateImageCache& getFaceplateImages() noexcept { return *faceplateImages; }
    Synth& getSynth() noexcept { return synth; }

    // The stages' settings records, to check that they follow the tree.
    const SibilanceDetector& getSibilance() const noexcept { return sibilance; }
    const VocalEQ& getEQ() const noexcept { return eq; }
    const ColorSaturation& getColor() const noexcept { return color; }
    const VocalCompressor& getCompressor() const noexcept { return compressor; }
    const SpaceReverb& getReverb() const noexcept { return reverb; }
    bool isPreparedToPlay() const noexcept { return isPrepared.load (std::memory_order_acquire); }

    // Live mode as the parameter asks for it, and the mode the audio thread runs (it follows after a
    // short fade). The latency each mode reports once prepared.
    bool isLiveModeRequested() const noexcept { return valueOf (*liveModeParameter) > 0.5f; }
    bool isLiveModeActive() const noexcept { return liveModeActive.load (std::memory_order_relaxed); }
    int getLatencySamplesForMode (bool live) const noexcept;
    static constexpr double modeFadeSeconds = 0.005;

    float getInputLevelDb() const noexcept { return inputLevelDb.load (std::memory_order_relaxed); }
    float getTalkboxLevelDb() const noexcept { return talkboxLevelDb.load (std::memory_order_relaxed); }
    float getOutputLevelDb() const noexcept { return outputLevelDb.load (std::memory_order_relaxed); }
    double getPitchScale() const noexcept { return pitchScale.load (std::memory_order_relaxed); }
    double getFormantScale() const noexcept { return formantScale.load (std::memory_order_relaxed); }

    // Level rule shared by the three meters: dB of x, -60 for silence, non-finite values or below -60, at most 0.
    static float levelToDb (double x) noexcept;

    // Runs the pass that parameter changes asked for, and a voice-list change that a pass on an audio
    // thread had to leave to the message thread. The processor's own timer calls it on the message thread.
    void applyPendingParameterChanges();

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    // Copies the messages of [start, start + length) from 'from' on into subBlockMidi, at their offsets
    // in the slice, and returns the first message after the slice.
    juce::MidiBufferIterator copySliceMidi (const juce::MidiBuffer& midi, juce::MidiBufferIterator from, int start,
                                            int length) noexcept;
    // Sets the parameters of mapped controllers up to and including position, and carries them into the
    // settings before the slice that starts there; returns the first message after them.
    juce::MidiBufferIterator applyMappedControllers (const juce::MidiBuffer& midi, juce::MidiBufferIterator from,
                                                     int position) noexcept;

    // The voice path: the talkbox of the mode in use, its sibilance restore, the vowel filter and, in
    // studio mode, the shifter; a mode switch fades the path out, clears the new one and fades it in.
    void processVoicePath (juce::AudioBuffer<float>& buffer, int numSamples);
    void followRequestedMode() noexcept;
    void applyModeFade (float* samples, int numSamples) noexcept;
    void updateReportedLatency();

    // A parameter's own value, unnormalised. The tree's copy follows it only when listeners are told,
    // which a mapped controller's change on the audio thread leaves to the message thread.
    static float valueOf (const juce::RangedAudioParameter& parameter) noexcept
    {
        return parameter.convertFrom0to1 (parameter.getValue());
    }
    float readParameter (const juce::String& id) const noexcept;
    static bool mayChangeVoiceListHere() noexcept;
    void servePassRequests (bool mayRebuildVoiceList);
    void applySettingsOffTheAudioThread();
    void startAfresh();
    void runParameterPass (bool mayRebuildVoiceList);
    void applyVoiceSettings (bool mayRebuildVoiceList);

    juce::AudioProcessorValueTreeState parameters;
    MidiLearnManager midiLearn;
    CurrentPreset currentPreset;

    // Shared by every instance in the process; holds no pictures until an editor first opens.
    juce::SharedResourcePointer<FaceplateImageCache> faceplateImages;

    std::atomic<float> inputLevelDb { -60.0f };
    std::atomic<float> outputLevelDb { -60.0f };
    std::atomic<float> talkboxLevelDb { -60.0f };
    std::atomic<double> pitchScale { 1.0 };
    std::atomic<double> formantScale { 1.0 };
    std::atomic<bool> isPrepared { false };
    std::atomic<bool> restarting { false }, inProcessBlock { false }; // see startAfresh()

    mdaTalkBox talkbox;
    LiveTalkBox liveTalkbox;
    SibilanceDetector liveSibilance;
    VowelChangerFormantFilter<float> vowelFilter;
    SibilanceDetector sibilance;
    Synth synth;
    VocalEQ eq;
    ColorSaturation color;
    VocalCompressor compressor;
    SpaceReverb reverb;
    VoiceGate noiseGate;
    PitchShiftStage pitchShifter;

    juce::AudioBuffer<float> voiceBuffer;
    juce::AudioBuffer<float> talkboxBuffer;
    juce::AudioBuffer<float> reverbWetBuffer;

    juce::RangedAudioParameter* spaceMixParameter = nullptr;
    juce::RangedAudioParameter* spaceGainParameter = nullptr;
    juce::RangedAudioParameter* liveModeParameter = nullptr;
    std::atomic<float> livePitchSemitones { 0.0f };

    enum class ModeFade
    {
        none,
        out,
        in
    };
    std::atomic<bool> liveModeActive { false };
    ModeFade modeFade = ModeFade::none;
    float modeFadeGain = 1.0f, modeFadeStep = 1.0f;

    int preparedBlockSize = 0;
    juce::MidiBuffer subBlockMidi;

    // Every access is sequentially consistent: a request stored after a pass's last look must be
    // seen by whichever thread next finds no pass running.
    std::atomic<bool> passRequested { false };
    std::atomic<bool> passRunning { false };
    std::atomic<bool> voiceChangePending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QZParlotronAudioProcessor)
};
