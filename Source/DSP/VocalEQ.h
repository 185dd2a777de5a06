#pragma once

#include "IIRSection.h"
#include "StageMix.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>

// Fixed +9 dB make-up gain followed by a stereo low-pass / bell / high-pass EQ with a dry/wet mix.
class VocalEQ
{
public:
    static constexpr float makeUpGain = 2.818383f; // +9 dB
    static constexpr float bellQ = 0.9f;
    static constexpr float minimumBellFreq = 2.0f; // Hz
    // Share of the sample rate that any section's frequency may reach: a peak filter at or above
    // half the sample rate has poles outside the unit circle.
    static constexpr double maxFrequencyRatio = 0.49;
    static constexpr double smoothingSeconds = StageMix::rampSeconds;
    static constexpr int bellRampStep = 32; // samples between bell coefficient updates while its gain moves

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

    // The low-pass and high-pass sections are kept current but stay out of the signal path unless switched on.
    void setSectionSwitches (bool lowPassOn, bool highPassOn) noexcept;

    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    // Audio thread and preparation only: recomputes all three sections from the settings.
    void updateFilters() noexcept;

    enum Section
    {
        lowPassSection = 0,
        bellSection = 1,
        highPassSection = 2
    };

    const IIRSection<float>& getFilter (Section section, int channel) const noexcept
    {
        return filters[(size_t) (2 * section + channel)];
    }

private:
    struct Snapshot
    {
        float mix = 1.0f, bellGainDb = 0.0f, lopassFreq = 8000.0f, bellFreq = 1000.0f, highpassFreq = 100.0f;
        int changeCount = 0;
    };

    float limitFrequency (float frequencyHz) const noexcept;
    void setBellGain (float gainDb) noexcept;
    void filterRange (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

    Settings settings;
    // Low-pass left and right, bell left and right, high-pass left and right.
    std::array<IIRSection<float>, 6> filters;
    std::atomic<bool> lowPassOn { false }, highPassOn { false };
    StageMix mixer;
    juce::SmoothedValue<float> bellGainDbSmoother;
    Snapshot applied;
    double sampleRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalEQ)
};
