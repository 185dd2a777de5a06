#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

// Parallel 4:1 compressor with automatic make-up gain from the threshold.
class VocalCompressor
{
public:
    struct Settings
    {
        std::atomic<float> mix { 1.0f };
        std::atomic<float> gainDb { 0.0f };
        std::atomic<float> thresholdDb { -18.0f };
        std::atomic<float> attackMs { 10.0f };
        std::atomic<float> releaseMs { 100.0f };
        std::atomic<int> changeCount { 0 };
    };

    VocalCompressor();

    void prepare (double newSampleRate, int maxBlockSize);

    void setParameters (float mix, float gainDb, float thresholdDb, float attackMs, float releaseMs) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    void process (juce::AudioBuffer<float>& buffer, int numSamples);

private:
    Settings settings;
    double sampleRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalCompressor)
};
