#pragma once

#include "StageMix.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>

// Parallel 4:1 compressor with automatic make-up gain from the threshold.
class VocalCompressor
{
public:
    static constexpr float ratio = 4.0f;
    static constexpr float makeUpPerThresholdDb = 0.75f; // dB of make-up per dB of threshold below 0 dB
    static constexpr double smoothingSeconds = StageMix::rampSeconds;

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
    struct Snapshot
    {
        float mix = 1.0f, gainDb = 0.0f, thresholdDb = -18.0f, attackMs = 10.0f, releaseMs = 100.0f;
        int changeCount = 0;
    };

    // Audio thread and preparation only.
    void configureCore() noexcept;

    Settings settings;
    juce::dsp::Compressor<float> core; // peak ballistics, hard knee
    juce::AudioBuffer<float> wetBuffer;
    StageMix mixer; // the make-up gain is its wet level
    Snapshot applied;
    double sampleRate = 48000.0;
    int maxBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalCompressor)
};
