#pragma once

#include "HalfBandOversampler.h"
#include "IIRSection.h"
#include "StageMix.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>

// Tape / tube / transistor waveshaping with tanh and a tone low-pass, run at 4x and mixed with the dry signal.
class ColorSaturation
{
public:
    enum Type
    {
        tape = 0,
        tube = 1,
        transistor = 2
    };

    static constexpr int oversamplingFactor = 4;
    static constexpr float minToneHz = 500.0f;
    static constexpr float toneRangeHz = 19500.0f;
    static constexpr double smoothingSeconds = StageMix::rampSeconds;

    struct Settings
    {
        std::atomic<float> mix { 1.0f };
        std::atomic<float> gainDb { 0.0f };
        std::atomic<int> type { tape };
        std::atomic<float> drive { 0.0f };
        std::atomic<float> tone { 0.5f };
        std::atomic<int> changeCount { 0 };
    };

    ColorSaturation();

    void prepare (double newSampleRate, int maxBlockSize);

    void setParameters (float mix, float gainDb, int type, float drive, float tone) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    // Audio thread and preparation only: tone filter coefficients from the tone setting.
    void updateTone() noexcept;

    // Delay of the processed path in host-rate samples (the oversampling filters' group delay); the dry path is held back as much.
    float getLatencyInSamples() const noexcept { return oversampler.getLatencyInSamples(); }
    const IIRSection<float>& getToneFilter (int channel) const noexcept { return toneFilters[(size_t) channel]; }

private:
    struct Snapshot
    {
        float mix = 1.0f, gainDb = 0.0f;
        int type = tape;
        float drive = 0.0f, tone = 0.5f;
        int changeCount = 0;
    };

    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int type, float drive) noexcept;
    void mixChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels) noexcept;
    void resetState() noexcept;

    Settings settings;
    HalfBandOversampler oversampler { 2 };
    std::array<IIRSection<float>, 2> toneFilters;
    juce::AudioBuffer<float> wetBuffer;
    // Holds the unprocessed path back by the oversampler's (fractional) latency, so that partial mixes do not comb.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> dryDelay;
    StageMix mixer;
    // 1 while the stage runs: the dry path fades between undelayed and delayed as the mix leaves or reaches 0,
    // so that the stage's latency does not jump in and out of the signal.
    juce::SmoothedValue<float> alignSmoother;
    Snapshot applied;
    double sampleRate = 48000.0;
    int maxBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorSaturation)
};
