/*
 * Checks VoiceGate in two ways. First, when the threshold changes in the middle of a steady voice,
 * the gain must move without a step. Second, with a fixed threshold the gate must match
 * juce::dsp::NoiseGate exactly. VoiceGate processes a raw float pointer in place, one block at a
 * time, and both tests set the threshold before prepare.
 */
#include "DSP/VoiceGate.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
// Largest absolute sample-to-sample difference on channel 0; starting at no less than 1 keeps i -
// 1 in range.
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
    // The change at 24000 is a multiple of the 64-sample block, so the new threshold takes effect
    // at a block boundary half-way through.
    constexpr int block = 64, length = 48000, change = 24000;
    constexpr float amplitude = 0.1f;
    const auto sine = measure::sine (100.0, rate, length, amplitude);

    struct Case
    {
        const char* what;
        float fromDb, toDb;
    };
    // Closing moves the threshold from below the -20 dBFS voice to above it; opening does the
    // reverse.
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

        // Peaks are taken over the 100 ms just before the change and the last 100 ms of the
        // signal.
        const float before = measure::peak (voice.getReadPointer (0, change - 4800), 4800);
        const float after = measure::peak (voice.getReadPointer (0, length - 4800), 4800);
        EXPECT_NEAR (c.fromDb < -20.0f ? before : after, amplitude, 0.01f) << c.what << ": open side passes the voice";
        EXPECT_LT (c.fromDb < -20.0f ? after : before, 0.001f) << c.what << ": closed side silences it";
        // The bound of 0.002 sits just above the sine's own largest step of 0.0013, so any gain
        // jump after the change fails.
        EXPECT_LT (largestStep (voice, change, length), 0.002f) << c.what;
    }
}

// Between threshold changes the gate is JUCE's noise gate, sample for sample: a voice that swells,
// falls silent and comes back, around each threshold and rate.
TEST (VoiceGate, SettledGateEqualsJucesNoiseGate)
{
    struct Case
    {
        double rate;
        float thresholdDb;
    };
    // Each case pairs a different rate with a threshold below, within or far below the voice's
    // levels.
    for (const auto& c : { Case { 44100.0, -40.0f }, Case { 48000.0, -20.0f }, Case { 96000.0, -60.0f } })
    {
        juce::dsp::NoiseGate<float> reference;
        reference.prepare ({ c.rate, 512, 1 });
        reference.setAttack (VoiceGate::attackMs);
        reference.setRelease (VoiceGate::releaseMs);
        reference.setRatio (VoiceGate::ratio);
        reference.setThreshold (c.thresholdDb);

        VoiceGate gate;
        gate.setThresholdDb (c.thresholdDb);
        gate.prepare (c.rate, 512);

        const int length = (int) c.rate;
        juce::AudioBuffer<float> voice (1, length);
        for (int i = 0; i < length; ++i)
        {
            const double t = i / c.rate;
            // The envelope swells as a half-sine to 0.3 over 0.6 s, falls silent until 0.8 s, then
            // holds at 0.05.
            const double envelope = t < 0.6 ? 0.3 * std::sin (juce::MathConstants<double>::pi * t / 0.6) : (t < 0.8 ? 0.0 : 0.05);
            voice.setSample (0, i, (float) (envelope * std::sin (2.0 * juce::MathConstants<double>::pi * 180.0 * t)));
        }
        std::vector<float> expected ((size_t) length);
        for (int i = 0; i < length; ++i)
            expected[(size_t) i] = reference.processSample (0, voice.getSample (0, i));

        // Blocks of 300 samples differ from the 512 given to prepare; jmin shortens a final
        // partial block.
        for (int start = 0; start < length; start += 300)
            gate.process (voice.getWritePointer (0, start), juce::jmin (300, length - start));

        for (int i = 0; i < length; ++i)
            ASSERT_EQ (voice.getSample (0, i), expected[(size_t) i]) << c.rate << " Hz, " << c.thresholdDb << " dB, sample " << i;
    }
}
