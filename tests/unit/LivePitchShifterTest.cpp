#include "DSP/LivePitchShifter.h"
#include "SignalAnalysis.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int block = LivePitchShifter::blockSize;

struct ShiftCase
{
    double pitchSemitones;
    double formantSemitones;
    int onsetToleranceFrames; // the stretcher's window and resampler smear an onset, most at -24
};

void PrintTo (const ShiftCase& c, std::ostream* os)
{
    *os << "pitch " << c.pitchSemitones << " formant " << c.formantSemitones;
}

// Runs input (the same on both channels) through a freshly reset shifter in whole blocks.
std::vector<float> runShifter (LivePitchShifter& shifter, const ShiftCase& c, const std::vector<float>& input)
{
    shifter.reset();
    shifter.setPitchScale (std::pow (2.0, c.pitchSemitones / 12.0));
    shifter.setFormantScale (std::pow (2.0, c.formantSemitones / 12.0));

    std::vector<float> output (input.size());
    std::vector<float> left (block), right (block);
    for (size_t start = 0; start + block <= input.size(); start += block)
    {
        const float* in[] = {input.data() + start, input.data() + start};
        float* out[] = {left.data(), right.data()};
        shifter.shift (in, out);
        std::copy (left.begin(), left.end(), output.begin() + (long) start);
    }
    return output;
}

class LivePitchShifterRange : public ::testing::TestWithParam<ShiftCase>
{
};
} // namespace

TEST_P (LivePitchShifterRange, NeverRunsShortOverALongRun)
{
    LivePitchShifter shifter ((unsigned int) sampleRate, 2);
    const auto input = measure::whiteNoise (block * 600, 0.3f); // 6.4 s
    runShifter (shifter, GetParam(), input);
    EXPECT_EQ (shifter.getShortfallFrames(), 0);
}

TEST_P (LivePitchShifterRange, StartDelayIsTheDelayOfAClickAndOfAToneBurst)
{
    LivePitchShifter shifter ((unsigned int) sampleRate, 2);
    const int delay = shifter.getStartDelay();
    const double pitchScale = std::pow (2.0, GetParam().pitchSemitones / 12.0);
    constexpr int onsetAt = block * 10 + 123;
    const int toleranceFrames = GetParam().onsetToleranceFrames;

    std::vector<float> click ((size_t) block * 40, 0.0f);
    click[(size_t) onsetAt] = 1.0f;
    const auto clickOut = runShifter (shifter, GetParam(), click);
    const double clickDelay = measure::energyCentroid (clickOut.data(), (int) clickOut.size()) - onsetAt;
    EXPECT_NEAR (clickDelay, delay, toleranceFrames);

    // The burst comes out at 300 Hz whatever the shift.
    std::vector<float> burst ((size_t) block * 60, 0.0f);
    const auto tone = measure::sine (300.0 / pitchScale, sampleRate, block * 30, 0.5f);
    std::copy (tone.begin(), tone.end(), burst.begin() + onsetAt);
    const auto burstOut = runShifter (shifter, GetParam(), burst);
    const int burstDelay = measure::onsetIndex (burstOut.data(), (int) burstOut.size()) - onsetAt;
    EXPECT_NEAR (burstDelay, delay, toleranceFrames);
    EXPECT_EQ (shifter.getShortfallFrames(), 0);
}

// Tolerances in frames at 48 kHz: 256 is 5.3 ms, 960 is 20 ms.
const ShiftCase wholeRange[] = { { -24.0, 0.0, 960 }, { -12.0, 0.0, 256 }, { -1.0, 0.0, 256 },
                                 { 0.0, -3.0, 256 },  { 7.0, 0.0, 256 },   { 12.0, 0.0, 256 },
                                 { 24.0, 0.0, 256 },  { 12.0, 12.0, 256 }, { -24.0, -12.0, 960 } };

INSTANTIATE_TEST_SUITE_P (WholeRange, LivePitchShifterRange, ::testing::ValuesIn (wholeRange));

TEST (LivePitchShifter, StartDelayIsFixedBeforeAnyScaleIsSet)
{
    LivePitchShifter shifter ((unsigned int) sampleRate, 2);
    const int delay = shifter.getStartDelay();
    shifter.setPitchScale (2.0);
    shifter.reset();
    EXPECT_EQ (shifter.getStartDelay(), delay);
    EXPECT_GT (delay, block);
    EXPECT_LT (delay, (int) (0.25 * sampleRate));
}
