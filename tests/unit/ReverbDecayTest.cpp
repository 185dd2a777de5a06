#include "DSP/SpaceReverb.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>
#include <cstdio>

namespace
{
constexpr int blockSize = 512;
constexpr double lateStartSeconds = 0.2; // skips the direct sound and the early reflections

// Renders an impulse through the stage at full mix and returns the left output.
std::vector<float> impulseResponse (int type, float tail, double sampleRate, double seconds)
{
    SpaceReverb reverb;
    reverb.prepare (sampleRate, blockSize);
    reverb.setParameters (type, tail, 0.5f);

    const int total = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize), wet (2, blockSize);
    std::vector<float> out ((size_t) total);
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        buffer.clear();
        if (start == 0)
        {
            buffer.setSample (0, 0, 0.5f);
            buffer.setSample (1, 0, 0.5f);
        }
        reverb.process (buffer, wet, n, 1.0f, 0.0f);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + start);
    }
    return out;
}

double lateDecay (const std::vector<float>& ir, double sampleRate, double bandHz)
{
    const auto band = measure::octaveBand (ir.data(), (int) ir.size(), sampleRate, bandHz);
    const int skip = (int) (lateStartSeconds * sampleRate);
    return measure::t30Seconds (band.data() + skip, (int) band.size() - skip, sampleRate);
}

double renderSecondsFor (float tail) { return 0.5 + 2.0 * tail; }

const char* typeName (int type) { return type == SpaceReverb::hall ? "Hall" : type == SpaceReverb::plate ? "Plate" : "Room"; }

class ReverbDecay : public testing::TestWithParam<int>
{
};
} // namespace

TEST_P (ReverbDecay, LateDecayFollowsSpaceTailInBothBands)
{
    const int type = GetParam();
    constexpr double sampleRate = 48000.0;
    const float tails[] = { 0.5f, 1.0f, 2.0f, 4.0f };

    for (double bandHz : { 500.0, 1000.0 })
    {
        double previous = 0.0;
        for (float tail : tails)
        {
            const auto ir = impulseResponse (type, tail, sampleRate, renderSecondsFor (tail));
            const double t30 = lateDecay (ir, sampleRate, bandHz);
            std::printf ("[decay] %s tail %.1f s, %4.0f Hz band: T30 %.2f s\n", typeName (type), tail, bandHz, t30);
            EXPECT_GE (t30, 0.7 * tail) << typeName (type) << " " << bandHz << " Hz";
            EXPECT_LE (t30, 1.6 * tail) << typeName (type) << " " << bandHz << " Hz";
            if (previous > 0.0)
            {
                EXPECT_GE (t30 / previous, 1.7) << typeName (type) << " tail " << tail;
                EXPECT_LE (t30 / previous, 2.3) << typeName (type) << " tail " << tail;
            }
            previous = t30;
        }
    }
}

TEST_P (ReverbDecay, DecayTimeHoldsAcrossSampleRates)
{
    const int type = GetParam();
    constexpr float tail = 1.0f;
    const auto reference = lateDecay (impulseResponse (type, tail, 48000.0, renderSecondsFor (tail)), 48000.0, 1000.0);
    for (double sampleRate : { 44100.0, 96000.0, 192000.0 })
    {
        const double t30 = lateDecay (impulseResponse (type, tail, sampleRate, renderSecondsFor (tail)), sampleRate, 1000.0);
        std::printf ("[decay] %s at %.0f Hz: T30 %.2f s (48 kHz: %.2f s)\n", typeName (type), sampleRate, t30, reference);
        EXPECT_NEAR (t30, reference, 0.15 * reference) << typeName (type) << " at " << sampleRate;
    }
}

INSTANTIATE_TEST_SUITE_P (Engines, ReverbDecay, testing::Values (SpaceReverb::room, SpaceReverb::hall, SpaceReverb::plate),
                          [] (const auto& engine) { return std::string (typeName (engine.param)); });
