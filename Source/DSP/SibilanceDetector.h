#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

// Lets the real voice's hiss through where the talkbox cannot form it, with a short look-ahead.
class SibilanceDetector
{
public:
    SibilanceDetector();

    void prepare (double newSampleRate);

    // micPos, clamped to [0, 1].
    void setAmount (float newAmount) noexcept;
    float getAmount() const noexcept { return amount.load (std::memory_order_relaxed); }

    // Look-ahead delay in samples, part of the reported latency.
    int getLookAheadSamples() const noexcept;

    // Works on the first and the last channel of io; voice holds the gated voice.
    void process (juce::AudioBuffer<float>& io, const float* voice, int numSamples);

private:
    double sampleRate = 48000.0;
    std::atomic<float> amount { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SibilanceDetector)
};
