#pragma once

#include <atomic>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "IIRSection.h"

// Lets the real voice's hiss through where the talkbox cannot form it, with a short look-ahead.
class SibilanceDetector
{
public:
    static constexpr double lookAheadSeconds = 0.004;

    SibilanceDetector();

    // voiceDelaySamples: how late the talkbox answers its voice, so that hiss and vowels line up. Without
    // the look-ahead the restore adds no delay of its own and opens as the hiss comes in.
    void prepare (double newSampleRate, int voiceDelaySamples = 0, bool withLookAhead = true);

    // Clears the delays, filters and envelopes (real-time safe).
    void reset() noexcept;

    // micPos, clamped to [0, 1].
    void setAmount (float newAmount) noexcept;
    float getAmount() const noexcept { return amount.load (std::memory_order_relaxed); }

    // Look-ahead delay in samples (0 without it), part of the reported latency.
    int getLookAheadSamples() const noexcept;

    // Works on the first and the last channel of io (one channel when io has one); voice holds the gated voice.
    void process (juce::AudioBuffer<float>& io, const float* voice, int numSamples);

    // The smoothed sibilance gain (0..1) after the last sample processed.
    float getGain() const noexcept { return gain; }

private:
    static constexpr int chunkSize = 256;

    void processChunk (float* first, float* last, const float* voice, int numSamples) noexcept;
    static void swapWithRing (float* samples, float* ring, int ringLength, int position, int numSamples) noexcept;

    double sampleRate = 48000.0;
    std::atomic<float> amount{1.0f};

    IIRSection<float> detectorHighPass, detectorLowPass, restoreHighPass;

    float highEnvelope = 0.0f, lowEnvelope = 0.0f;
    float gain = 0.0f;
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f, gainAttack = 0.0f, gainRelease = 0.0f;

    juce::AudioBuffer<float> delay; // voice, first output channel, last output channel
    int delayPosition = 0;
    int delayLength = 1;
    bool lookAhead = true;

    std::vector<float> voiceDelay; // the voice waits for the talkbox before detection and restore
    size_t voiceDelayPosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SibilanceDetector)
};
