#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The carrier synthesiser. The first instance in the process builds the shared
// oscillator tables; the last one releases them.
class Synth : public juce::Synthesiser
{
public:
    Synth();
    ~Synth() override;

    // The voice-list lock: rendering holds it, and voices are written and removed under it.
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    // Live mode transposes every voice by this many semitones (audio thread, before rendering).
    void setTranspose (float semitones) noexcept { transpose = semitones; }
    float getTranspose() const noexcept { return transpose; }

    // Most voices a steal chooses among; the processor plays at most eight.
    static constexpr int maxStealCandidates = 32;

    // The voices' sum is scaled by 1 / sqrt (sounding notes), so that a chord sits at the loudness of one note
    // rather than climbing with every note added. The gain glides to each new count: quickly down when a note
    // joins, so that the chord does not overshoot, slowly up when one leaves, so that the rest do not jump.
    static constexpr double levelFallSeconds = 0.003, levelRiseSeconds = 0.03;
    void setLevelFollowsNoteCount (bool shouldFollow) noexcept { levelFollowsNoteCount = shouldFollow; }
    float getNoteCountGain() const noexcept { return noteCountGain; }

    void setCurrentPlaybackSampleRate (double sampleRate) override;

    // Back to the state of a new synthesiser: no note sounding, wheels centred, pedals up and every voice
    // as new. Not for the audio thread.
    void startAfresh();

protected:
    // The voices in their order, two sounding ones at a time (SynthVoice::renderPair), so that their
    // oscillators' recursions overlap; each output sample gets the same additions in the same order.
    void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

    // JUCE's own choice empties and refills an array, freeing and allocating on the audio thread.
    // This one keeps its heuristics without the heap: the note being played again first, then the
    // oldest released note, the oldest without a key down and the oldest of the rest, sparing the
    // lowest and highest held notes as long as anything else is left.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber) const override;

private:
    void renderSum (juce::AudioBuffer<float>& sum, int numSamples);
    void followNoteCount() noexcept;
    void resetNoteCountGain (float gain) noexcept;

    float transpose = 0.0f; // semitones

    bool levelFollowsNoteCount = true;
    float noteCountGain = 1.0f, noteCountTarget = 1.0f, noteCountStep = 0.0f;
    int noteCountStepsLeft = 0;
    int soundingNotes = 0;
};
