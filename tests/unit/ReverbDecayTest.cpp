#include "DSP/SpaceReverb.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>
#include <cstdio>

// Each engine's late decay measured from an impulse response through the reverb frame, against what
// its loop makes of the decay time it is given: within 12 %, in the mids and at 4 kHz, at every rate.
namespace
{
constexpr int blockSize = 512;
constexpr double lateStartSeconds = 0.3; // past the direct sound, the early reflections and the hall's diffusers filling in
constexpr double tolerance = 0.12;
constexpr double midHz = 500.0, highHz = 4000.0;

struct EngineDecay
{
    int type;
    const char* name;
    // Decay in the mids over spaceTail. The plate's tank scales its gains from the mean of its four
    // plain delays (6270 frames at 48 kHz), but a round trip also passes its four all-passes and
    // loses four of those gains: the decay per frame is 4 x 3888 / 21589 of the nominal, 1.39 times slower.
    double midRatio;
    // What the loop takes from 4 kHz on top (dB/s): the room's one-pole 9 kHz low-pass, 0.65 dB
    // each half-loop of 0.157 s; the plate's 4 kHz low-pass, 3 dB twice a round trip of 0.377 s.
    double highLossDbPerSecond;
    // The hall's 6 kHz high shelf gives the band above it 0.6 of the decay time; at 4 kHz it acts
    // with 15 % of its dB, which adds 0.15 x (1 / 0.6 - 1) of the decay rate.
    double highShelfShare;
};

const EngineDecay engines[] {
    { SpaceReverb::room, "Room", 1.0, 4.1, 0.0 },
    { SpaceReverb::hall, "Hall", 1.0, 0.0, 0.1 },
    { SpaceReverb::plate, "Plate", 21589.0 / (4.0 * 3888.25), 16.0, 0.0 },
};

double expectedMidSeconds (const EngineDecay& e, double tail)
{
    return e.midRatio * tail;
}

double expectedHighSeconds (const EngineDecay& e, double tail)
{
    return 1.0 / (1.0 / expectedMidSeconds (e, tail) + e.highLossDbPerSecond / 60.0 + e.highShelfShare / tail);
}

// Renders an impulse through the frame at full mix and returns the left output.
std::vector<float> impulseResponse (int type, float tail, double sampleRate)
{
    SpaceReverb reverb;
    reverb.prepare (sampleRate, blockSize);
    reverb.setParameters (type, tail, 0.5f);

    const int total = (int) ((0.5 + 2.0 * tail) * sampleRate);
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

double lateDecaySeconds (const std::vector<float>& band, double sampleRate)
{
    const int skip = (int) (lateStartSeconds * sampleRate);
    return measure::t30Seconds (band.data() + skip, (int) band.size() - skip, sampleRate);
}

struct DecayCase
{
    EngineDecay engine;
    double sampleRate;
    float tail;
};

void PrintTo (const DecayCase& c, std::ostream* os)
{
    *os << c.engine.name << ", " << c.tail << " s at " << c.sampleRate << " Hz";
}

class ReverbDecay : public testing::TestWithParam<DecayCase>
{
};
} // namespace

TEST_P (ReverbDecay, LateDecayIsWhatTheLoopMakesOfSpaceTail)
{
    const auto& c = GetParam();
    const auto ir = impulseResponse (c.engine.type, c.tail, c.sampleRate);
    const int n = (int) ir.size();

    const double mid = lateDecaySeconds (measure::octaveBand (ir.data(), n, c.sampleRate, midHz), c.sampleRate);
    const double high = lateDecaySeconds (measure::thirdOctaveBand (ir.data(), n, c.sampleRate, highHz), c.sampleRate);
    const double expectedMid = expectedMidSeconds (c.engine, c.tail), expectedHigh = expectedHighSeconds (c.engine, c.tail);
    std::printf ("[decay] %s, tail %.1f s at %.0f Hz: %.0f Hz %.2f s (expected %.2f), %.0f Hz %.2f s (expected %.2f)\n",
                 c.engine.name, c.tail, c.sampleRate, midHz, mid, expectedMid, highHz, high, expectedHigh);

    EXPECT_NEAR (mid / expectedMid, 1.0, tolerance) << midHz << " Hz band";
    EXPECT_NEAR (high / expectedHigh, 1.0, tolerance) << highHz << " Hz band";
}

namespace
{
std::vector<DecayCase> decayCases()
{
    std::vector<DecayCase> cases;
    for (const auto& engine : engines)
    {
        for (const float tail : { 1.0f, 2.0f, 4.0f })
            cases.push_back ({ engine, 48000.0, tail });
        for (const double rate : { 44100.0, 96000.0, 192000.0 })
            cases.push_back ({ engine, rate, 1.0f });
    }
    return cases;
}

std::string caseName (const testing::TestParamInfo<DecayCase>& info)
{
    return std::string (info.param.engine.name) + std::to_string ((int) (10 * info.param.tail)) + "TenthsAt"
           + std::to_string ((int) info.param.sampleRate);
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Engines, ReverbDecay, testing::ValuesIn (decayCases()), caseName);
