#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

// One carrier note. Settings written by parameter application are atomics: the
// audio thread may read them at any sample.
class SynthVoice : public juce::SynthesiserVoice
{
public:
    SynthVoice();
    ~SynthVoice() override;

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    void setShapeIndex (int shape) noexcept { shapeIndex.store (shape, std::memory_order_relaxed); }
    int getShapeIndex() const noexcept { return shapeIndex.load (std::memory_order_relaxed); }

    void setBendRange (float semitones) noexcept { bendRange.store (semitones, std::memory_order_relaxed); }
    float getBendRange() const noexcept { return bendRange.load (std::memory_order_relaxed); }

    void setLegato (bool on) noexcept { legato.store (on, std::memory_order_relaxed); }
    bool isLegato() const noexcept { return legato.load (std::memory_order_relaxed); }

    void setGlideSamples (float samples) noexcept { glideSamples.store (samples, std::memory_order_relaxed); }
    float getGlideSamples() const noexcept { return glideSamples.load (std::memory_order_relaxed); }

private:
    std::atomic<int> shapeIndex { 2 };
    std::atomic<float> bendRange { 2.0f };
    std::atomic<bool> legato { false };
    std::atomic<float> glideSamples { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthVoice)
};
