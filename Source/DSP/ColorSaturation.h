#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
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

private:
    Settings settings;
    double sampleRate = 48000.0;
    int maxBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorSaturation)
};
