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

namespace
{
struct PitchMove
{
    double fromSemitones, toSemitones;
    int moveBlocks; // 0 for a jump, otherwise a linear sweep over this many blocks
    int onsetToleranceFrames;
};

void PrintTo (const PitchMove& m, std::ostream* os)
{
    *os << m.fromSemitones << " to " << m.toSemitones << " over " << m.moveBlocks << " blocks";
}

constexpr int moveStartBlock = 8;

double semitonesAtBlock (const PitchMove& m, int blockIndex)
{
    if (blockIndex < moveStartBlock)
        return m.fromSemitones;
    if (blockIndex >= moveStartBlock + m.moveBlocks)
        return m.toSemitones;
    return m.fromSemitones + (m.toSemitones - m.fromSemitones) * (blockIndex - moveStartBlock + 1) / m.moveBlocks;
}

// Runs input through a freshly reset shifter whose pitch follows the move, block by block.
std::vector<float> runMove (LivePitchShifter& shifter, const PitchMove& m, const std::vector<float>& input)
{
    shifter.reset();
    std::vector<float> output (input.size());
    std::vector<float> left (block), right (block);
    for (size_t start = 0; start + block <= input.size(); start += block)
    {
        shifter.setPitchScale (std::pow (2.0, semitonesAtBlock (m, (int) (start / block)) / 12.0));
        const float* in[] = {input.data() + start, input.data() + start};
        float* out[] = {left.data(), right.data()};
        shifter.shift (in, out);
        std::copy (left.begin(), left.end(), output.begin() + (long) start);
    }
    return output;
}

class LivePitchShifterMove : public ::testing::TestWithParam<PitchMove>
{
};
} // namespace

TEST_P (LivePitchShifterMove, OnsetAfterThePitchMovesStillComesAtTheStartDelay)
{
    LivePitchShifter shifter ((unsigned int) sampleRate, 2);
    const auto& m = GetParam();
    const int delay = shifter.getStartDelay();
    const int onsetAt = (moveStartBlock + m.moveBlocks + 40) * block + 123;
    const int numFrames = onsetAt + delay + block * 30;

    // Noise before the move gives the splice something to cut or repeat; its output, repeats
    // included, has ended before the onset is sent, so only the output from there on is measured.
    auto click = measure::whiteNoise (moveStartBlock * block, 0.3f);
    click.resize ((size_t) numFrames, 0.0f);
    click[(size_t) onsetAt] = 1.0f;
    const auto clickOut = runMove (shifter, m, click);
    const float* fromOnset = clickOut.data() + onsetAt;
    const double clickDelay = measure::energyCentroid (fromOnset, numFrames - onsetAt);
    EXPECT_NEAR (clickDelay, delay, m.onsetToleranceFrames);

    const double pitchScale = std::pow (2.0, m.toSemitones / 12.0);
    auto burst = measure::whiteNoise (moveStartBlock * block, 0.3f);
    burst.resize ((size_t) numFrames, 0.0f);
    const auto tone = measure::sine (300.0 / pitchScale, sampleRate, block * 20, 0.5f);
    std::copy (tone.begin(), tone.end(), burst.begin() + onsetAt);
    const auto burstOut = runMove (shifter, m, burst);
    const int burstDelay = measure::onsetIndex (burstOut.data() + onsetAt, numFrames - onsetAt);
    EXPECT_NEAR (burstDelay, delay, m.onsetToleranceFrames);
    EXPECT_EQ (shifter.getShortfallFrames(), 0);
}

// Tolerances in frames at 48 kHz: 384 is the 8 ms window smear the stage tests allow. After a jump
// to -24 the stretcher's hop sits elsewhere against the onset, which moves a burst's half-level
// point by up to 1400 frames (29 ms) either side of where a fresh start puts it.
const PitchMove pitchMoves[] = { { 24.0, -24.0, 0, 1440 }, { -24.0, 24.0, 0, 384 }, { 0.0, 7.0, 0, 384 },
                                 { -12.0, 12.0, 90, 384 },  { 12.0, -12.0, 90, 384 } };

INSTANTIATE_TEST_SUITE_P (Moves, LivePitchShifterMove, ::testing::ValuesIn (pitchMoves));

namespace
{
float largestStep (const std::vector<float>& signal, int from)
{
    float largest = 0.0f;
    for (size_t i = (size_t) from + 1; i < signal.size(); ++i)
        largest = juce::jmax (largest, std::abs (signal[i] - signal[i - 1]));
    return largest;
}
} // namespace

TEST (LivePitchShifter, PitchSweepSplicesTheDelayWithoutClicks)
{
    LivePitchShifter shifter ((unsigned int) sampleRate, 2);
    const int delay = shifter.getStartDelay();
    const auto tone = measure::sine (220.0, sampleRate, block * 200, 0.5f);

    // The steepest step of a sine at the highest pitch the sweep reaches (440 Hz), plus a quarter for
    // the stretcher's own ripple; an unfaded splice steps several times further.
    const float largestSmoothStep = 1.25f * 0.5f * juce::MathConstants<float>::twoPi * 440.0f / (float) sampleRate;
    for (const PitchMove& sweep : { PitchMove { -12.0, 12.0, 150, 0 }, PitchMove { 12.0, -12.0, 150, 0 } })
    {
        const auto output = runMove (shifter, sweep, tone);
        EXPECT_LT (largestStep (output, delay + block), largestSmoothStep) << sweep.fromSemitones << " to " << sweep.toSemitones;
    }
    EXPECT_EQ (shifter.getShortfallFrames(), 0);
}
