#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>

// Fixed +9 dB make-up gain followed by a stereo low-pass / bell / high-pass EQ with a dry/wet mix.
class VocalEQ
{
public:
    static constexpr float makeUpGain = 2.818383f; // +9 dB

    struct Settings
    {
        std::atomic<float> mix { 1.0f };
        std::atomic<float> bellGainDb { 0.0f };
        std::atomic<float> lopassFreq { 8000.0f };
        std::atomic<float> bellFreq { 1000.0f };
        std::atomic<float> highpassFreq { 100.0f };
        std::atomic<int> changeCount { 0 };
    };

    VocalEQ();

    void prepare (double newSampleRate, int maxBlockSize);

    // Any thread: stores the settings, then publishes them with one count increment.
    void setParameters (float mix, float bellGainDb, float lopassFreq, float bellFreq, float highpassFreq) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    void process (juce::AudioBuffer<float>& buffer, int numSamples);

private:
    Settings settings;
    double sampleRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalEQ)
};
