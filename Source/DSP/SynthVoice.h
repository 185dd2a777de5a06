#pragma once

#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

#include "SynthOscillator.h"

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

    // Two steady voices' renderNextBlock(), one after the other into the buffer, their oscillators run side
    // by side: every output sample receives the first voice's value, then the second's. Stacked voices
    // render one after the other.
    static void renderPair (SynthVoice& first, SynthVoice& second, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples);

    // Sounding at a pitch that stays put (no glide): what renderPair() takes.
    bool isSteady() const noexcept { return active && glideSteps == 0; }

    void setShapeIndex (int shape) noexcept { shapeIndex.store (shape, std::memory_order_relaxed); }
    int getShapeIndex() const noexcept { return shapeIndex.load (std::memory_order_relaxed); }

    void setBendRange (float semitones) noexcept { bendRange.store (semitones, std::memory_order_relaxed); }
    float getBendRange() const noexcept { return bendRange.load (std::memory_order_relaxed); }

    // Oscillators stacked on each note: 1, 2, 4 or 8. Glide, bend and transposition move them together.
    void setUnison (int count) noexcept { unison.store (count, std::memory_order_relaxed); }
    int getUnison() const noexcept { return unison.load (std::memory_order_relaxed); }

    void setLegato (bool on) noexcept { legato.store (on, std::memory_order_relaxed); }
    bool isLegato() const noexcept { return legato.load (std::memory_order_relaxed); }

    void setGlideSamples (float samples) noexcept { glideSamples.store (samples, std::memory_order_relaxed); }
    float getGlideSamples() const noexcept { return glideSamples.load (std::memory_order_relaxed); }

    // Live mode's transposition: every frequency, glide and bend included, times 2^(semitones / 12).
    // Audio thread only; the synthesiser passes it on before each render.
    void setTranspose (float semitones) noexcept;
    float getTranspose() const noexcept { return transpose; }

    // Back to the state of a new voice: silent, its oscillator at the start of its cycle, no pitch to
    // glide from. Not for the audio thread: the processor calls it under the voice lock on a restore.
    void startAfresh() noexcept;

    // Audio-thread state, for tests.
    bool isActive() const noexcept { return active; }
    float getCurrentFrequency() const noexcept { return currentFrequency; }
    float getTargetFrequency() const noexcept { return targetFrequency; }
    int getGlideStepsLeft() const noexcept { return glideSteps; }
    const SynthOscillator& getOscillator() const noexcept { return oscillator; }

private:
    void applyFrequency() noexcept;
    void followUnison() noexcept;
    float glideOffsetCents() const noexcept;

    std::atomic<int> shapeIndex{2};
    std::atomic<float> bendRange{2.0f};
    std::atomic<int> unison { 1 };
    std::atomic<bool> legato{false};
    std::atomic<float> glideSamples{0.0f};

    SynthOscillator oscillator;
    int note = 0;
    int pitchWheel = 0; // 0..16383, 8192 is the centre
    float velocity = 0.0f;
    bool active = false;
    float currentFrequency = 0.0f; // Hz
    float targetFrequency = 0.0f;  // Hz
    float glideFactor = 1.0f;      // per-sample frequency ratio
    int glideSteps = 0;
    float glideOffset = 0.0f; // cents
    float transpose = 0.0f;   // semitones

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthVoice)
};
