#include "DSP/VoiceGate.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
float largestStep (const juce::AudioBuffer<float>& signal, int from, int to)
{
    float largest = 0.0f;
    for (int i = juce::jmax (1, from); i < to; ++i)
        largest = juce::jmax (largest, std::abs (signal.getSample (0, i) - signal.getSample (0, i - 1)));
    return largest;
}
} // namespace

TEST (VoiceGate, ThresholdMovesAcrossTheVoiceWithoutAStep)
{
    // A 100 Hz voice at -20 dBFS peak: its own largest step is 0.0013, a gain that snaps steps by up to 0.1.
    constexpr double rate = 48000.0;
    constexpr int block = 64, length = 48000, change = 24000;
    constexpr float amplitude = 0.1f;
    const auto sine = measure::sine (100.0, rate, length, amplitude);

    struct Case
    {
        const char* what;
        float fromDb, toDb;
    };
    for (const auto& c : { Case { "closing", -40.0f, -10.0f }, Case { "opening", -10.0f, -40.0f } })
    {
        VoiceGate gate;
        gate.setThresholdDb (c.fromDb);
        gate.prepare (rate, block);

        juce::AudioBuffer<float> voice (1, length);
        voice.copyFrom (0, 0, sine.data(), length);
        for (int start = 0; start < length; start += block)
        {
            if (start == change)
                gate.setThresholdDb (c.toDb);
            gate.process (voice.getWritePointer (0, start), block);
        }

        const float before = measure::peak (voice.getReadPointer (0, change - 4800), 4800);
        const float after = measure::peak (voice.getReadPointer (0, length - 4800), 4800);
        EXPECT_NEAR (c.fromDb < -20.0f ? before : after, amplitude, 0.01f) << c.what << ": open side passes the voice";
        EXPECT_LT (c.fromDb < -20.0f ? after : before, 0.001f) << c.what << ": closed side silences it";
        EXPECT_LT (largestStep (voice, change, length), 0.002f) << c.what;
    }
}
