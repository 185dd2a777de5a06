#include "DSP/LivePitchShifter.h"
#include "SignalAnalysis.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int block = LivePitchShifter::blockSize;

// A tone burst that should come out at burstHz whatever the shift.
constexpr double burstHz = 400.0;
constexpr int burstOnset = 12000;  // 0.25 s, once the stretcher has settled
constexpr int burstFrames = 14400; // 0.3 s
constexpr int searchFrames = 2000;

double scaleOf (double semitones)
{
    return std::pow (2.0, semitones / 12.0);
}

struct ShiftCase
{
    double pitchSemitones;
    double formantSemitones;
    int toleranceFrames;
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

TEST_P (LivePitchShifterRange, StartDelayIsTheDelayOfAToneBurst)
{
    LivePitchShifter shifter ((unsigned int) sampleRate, 2);
    const int delay = shifter.getStartDelay();
    const int numFrames = block * 80;
    const auto burst = measure::toneBurst (numFrames, burstOnset, burstFrames, burstHz / scaleOf (GetParam().pitchSemitones), sampleRate);
    const auto expected = measure::toneBurst (numFrames, burstOnset, burstFrames, burstHz, sampleRate);
    const auto output = runShifter (shifter, GetParam(), burst);
    const int burstDelay = measure::envelopeDelay (expected, output.data(), numFrames, sampleRate / burstHz, delay, searchFrames);
    EXPECT_NEAR (burstDelay, delay, GetParam().toleranceFrames);
    EXPECT_EQ (shifter.getShortfallFrames(), 0);
}

// Tolerances in frames at 48 kHz. A burst two octaves down builds up over longer than the
// stretcher's window after its attack, which pulls the match later; 32 frames are 0.7 ms.
const ShiftCase wholeRange[] = { { -24.0, 0.0, 256 }, { -12.0, 0.0, 32 }, { -1.0, 0.0, 32 },
                                 { 0.0, -3.0, 32 },   { 7.0, 0.0, 32 },   { 12.0, 0.0, 32 },
                                 { 24.0, 0.0, 32 },   { 12.0, 12.0, 32 }, { -24.0, -12.0, 256 } };

INSTANTIATE_TEST_SUITE_P (WholeRange, LivePitchShifterRange, ::testing::ValuesIn (wholeRange));

namespace
{
class LivePitchShifterRate : public ::testing::TestWithParam<unsigned int>
{
};
} // namespace

TEST_P (LivePitchShifterRate, NeverRunsShortWhileThePitchRampsAndJumps)
{
    LivePitchShifter shifter (GetParam(), 2);
    const auto noise = measure::whiteNoise (block * 64, 0.3f);
    std::vector<float> left (block), right (block);
    int blockIndex = 0;
    auto play = [&] (double pitchSemitones, double formantSemitones, int numBlocks)
    {
        shifter.setPitchScale (scaleOf (pitchSemitones));
        shifter.setFormantScale (scaleOf (formantSemitones));
        for (int i = 0; i < numBlocks; ++i, ++blockIndex)
        {
            const float* in[] = { noise.data() + (blockIndex % 64) * block, noise.data() + (blockIndex % 64) * block };
            float* out[] = { left.data(), right.data() };
            shifter.shift (in, out);
        }
    };

    // The whole range down and up in 0.1-semitone steps, then down again four times slower.
    shifter.reset();
    for (int tenths = 240; tenths >= -240; --tenths)
        play (tenths * 0.1, 0.0, 1);
    for (int tenths = -240; tenths <= 240; ++tenths)
        play (tenths * 0.1, 0.0, 1);
    for (int tenths = 0; tenths >= -240; --tenths)
        play (tenths * 0.1, 0.0, 4);
    EXPECT_EQ (shifter.getShortfallFrames(), 0) << "ramps";

    // Jumps to random settings, held for random times: a sequence that comes within 5 ms of running short.
    juce::Random random (8);
    shifter.reset();
    for (int jump = 0; jump < 150; ++jump)
        play (random.nextInt ({ -240, 241 }) * 0.1, random.nextInt ({ -120, 121 }) * 0.1, 1 + random.nextInt (30));
    EXPECT_EQ (shifter.getShortfallFrames(), 0) << "jumps";

    // Nor is the delay much longer than the stretcher needs.
    EXPECT_LT (shifter.getLeastHeadroomFrames(), juce::roundToInt (0.006 * GetParam()));
}

INSTANTIATE_TEST_SUITE_P (HostRates, LivePitchShifterRate, ::testing::Values (44100u, 48000u, 96000u));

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
    int toleranceFrames;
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

TEST_P (LivePitchShifterMove, BurstAfterThePitchMovesStillComesAtTheStartDelay)
{
    LivePitchShifter shifter ((unsigned int) sampleRate, 2);
    const auto& m = GetParam();
    const int delay = shifter.getStartDelay();
    const int onsetAt = (moveStartBlock + m.moveBlocks + 40) * block + 123;
    const int numFrames = onsetAt + burstFrames + delay + 2 * searchFrames;

    // Noise before the move gives the splice something to cut or repeat; its output, repeats
    // included, has ended before the burst is sent.
    auto burst = measure::toneBurst (numFrames, onsetAt, burstFrames, burstHz / scaleOf (m.toSemitones), sampleRate);
    const auto noise = measure::whiteNoise (moveStartBlock * block, 0.3f);
    std::copy (noise.begin(), noise.end(), burst.begin());
    auto expected = measure::toneBurst (numFrames, onsetAt, burstFrames, burstHz, sampleRate);

    auto output = runMove (shifter, m, burst);
    std::fill (output.begin(), output.begin() + onsetAt, 0.0f);
    const int burstDelay = measure::envelopeDelay (expected, output.data(), numFrames, sampleRate / burstHz, delay, searchFrames);
    EXPECT_NEAR (burstDelay, delay, m.toleranceFrames);
    EXPECT_EQ (shifter.getShortfallFrames(), 0);
}

// Tolerances in frames at 48 kHz, as for a fresh start at the pitch the move ends on.
const PitchMove pitchMoves[] = { { 24.0, -24.0, 0, 256 }, { -24.0, 24.0, 0, 32 }, { 0.0, 7.0, 0, 32 },
                                 { -12.0, 12.0, 90, 32 },  { 12.0, -12.0, 90, 32 } };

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
