/*
 * Checks PitchShiftStage as a block processor. A stage is prepared with a sample rate and a block
 * size, then fed host blocks by runStage, which slices one buffer into in-place views and passes
 * pitch and formant to the stage as frequency ratios from scaleOf. Outputs are judged against
 * copies of the input delayed by the latency d that the stage reports after prepare, and against
 * pitch estimates, spectral centroids and burst envelopes. Stage state carries over between calls,
 * so tests that change settings call runStage on one stage several times in order. Parameterised
 * suites cover octave shifts and the measured delay for each setting.
 */
#include "DSP/PitchShiftStage.h"
#include "SignalAnalysis.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;

// Semitones to a frequency ratio: 12 gives 2.0, -12 gives 0.5, and 0 gives exactly 1.0, the
// neutral setting.
double scaleOf (double semitones)
{
    return std::pow (2.0, semitones / 12.0);
}

// Two channels as long as left; right is copied with its own length, so it must be at least as
// long as left.
juce::AudioBuffer<float> toBuffer (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> buffer (2, (int) left.size());
    buffer.copyFrom (0, 0, left.data(), (int) left.size());
    buffer.copyFrom (1, 0, right.data(), (int) right.size());
    return buffer;
}

// Runs input through the stage in host blocks whose lengths cycle through blockSizes.
juce::AudioBuffer<float> runStage (PitchShiftStage& stage, const juce::AudioBuffer<float>& input,
                                   std::initializer_list<int> blockSizes, double pitchSemitones, double formantSemitones)
{
    // The input is copied and then processed in place, so the returned buffer holds the stage's
    // output frame for frame.
    juce::AudioBuffer<float> output (input);
    const std::vector<int> sizes (blockSizes);
    size_t next = 0;
    for (int start = 0; start < output.getNumSamples();)
    {
        // Sizes are taken in turn and the last block is cut to what remains; for example, 1000
        // frames with {300} give blocks of 300, 300, 300 and 100.
        const int n = juce::jmin (sizes[next++ % sizes.size()], output.getNumSamples() - start);
        // The view points into output's own channel memory at start, so the stage writes its
        // result straight into output.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        stage.process (view, n, scaleOf (pitchSemitones), scaleOf (formantSemitones));
        start += n;
    }
    return output;
}

// Amplitude-weighted mean frequency below 5 kHz: where the spectral envelope sits.
double spectralCentroidHz (const float* data, int numSamples)
{
    // This is a 2^14 = 16384-point spectrum; at 48 kHz each bin spans 48000 / 16384, about 2.93
    // Hz.
    constexpr int order = 14;
    const auto power = measure::powerSpectrum (data, numSamples, order);
    double weighted = 0.0, total = 0.0;
    // Bin 1 is the first bin read, so the DC bin never counts toward the centroid.
    for (size_t bin = 1; bin < power.size(); ++bin)
    {
        const double hz = (double) bin * sampleRate / (1 << order);
        if (hz > 5000.0)
            break;
        // The square root turns each bin's power into an amplitude, so the mean is weighted by
        // amplitude as the header says.
        weighted += hz * std::sqrt (power[bin]);
        total += std::sqrt (power[bin]);
    }
    return weighted / total;
}

// A 220 Hz voice-like tone whose harmonics peak around 1.1 kHz.
std::vector<float> vowelTone (int numSamples)
{
    std::vector<float> tone ((size_t) numSamples, 0.0f);
    // Harmonics of 220 Hz below 5 kHz: h runs from 1 to 22, the last at 4840 Hz.
    for (int h = 1; h * 220.0 < 5000.0; ++h)
    {
        const double hz = h * 220.0;
        // The bump peaks at 0.3 at 1100 Hz (the fifth harmonic) and halves 300 Hz away; at 1400 Hz
        // the term is 1, giving 0.15.
        const double gain = 0.3 / (1.0 + std::pow ((hz - 1100.0) / 300.0, 2.0));
        const auto partial = measure::sine (hz, sampleRate, numSamples, (float) gain, 0.7 * h);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] += partial[i];
    }
    return tone;
}
} // namespace

// Before prepare the stage reports no latency, and the block must come back bit for bit unchanged.
TEST (PitchShiftStage, UnpreparedStageLeavesTheBlockUntouched)
{
    PitchShiftStage stage;
    EXPECT_EQ (stage.getLatencySamples(), 0);
    const auto noise = measure::whiteNoise (1000, 0.5f);
    auto input = toBuffer (noise, noise);
    const auto output = runStage (stage, input, {1000}, 12.0, 0.0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (output.getSample (0, i), noise[(size_t) i]);
}

TEST (PitchShiftStage, NeutralControlsDelayBothChannelsByExactlyD)
{
    // The sizes include one that is not a power of two (300) and one far larger than the rest
    // (8192); each gets a fresh stage.
    for (int blockSize : {64, 300, 512, 8192})
    {
        PitchShiftStage stage;
        stage.prepare (sampleRate, blockSize);
        const int d = stage.getLatencySamples();
        // 3·d frames leave d frames of expected silence and then 2·d delayed input frames; the two
        // seeds differ, so crossed channels would show.
        const auto left = measure::whiteNoise (3 * d, 0.5f, 1);
        const auto right = measure::whiteNoise (3 * d, 0.5f, 2);
        const auto output = runStage (stage, toBuffer (left, right), {blockSize}, 0.0, 0.0);

        EXPECT_FALSE (stage.isShifting());
        for (int i = 0; i < 3 * d; ++i)
        {
            // Exact equality holds: at neutral settings the stage acts as a pure delay of d
            // frames.
            ASSERT_EQ (output.getSample (0, i), i < d ? 0.0f : left[(size_t) (i - d)]) << "block " << blockSize << " frame " << i;
            ASSERT_EQ (output.getSample (1, i), i < d ? 0.0f : right[(size_t) (i - d)]) << "block " << blockSize << " frame " << i;
        }
    }
}

TEST (PitchShiftStage, FormantShiftAloneMovesTheEnvelopeAndKeepsThePitch)
{
    PitchShiftStage stage;
    stage.prepare (sampleRate, 512);
    const int d = stage.getLatencySamples();
    // The analysis reads 16384 frames from d + 4000, ending at d + 20384, inside the d + 24000
    // frames made.
    const auto voice = vowelTone (d + 24000);
    const auto output = runStage (stage, toBuffer (voice, voice), {512}, 0.0, -3.0);

    EXPECT_TRUE (stage.isShifting());
    const float* shifted = output.getReadPointer (0, d + 4000);
    // The 2.2 Hz tolerance is 1% of 220 Hz: a formant shift alone must leave the pitch in place.
    EXPECT_NEAR (measure::estimatePitchHz (shifted, 16384, sampleRate, 60.0, 1000.0), 220.0, 2.2);

    // Both windows start 4000 frames into the signal (after d at the output), so they hold the
    // same part of the tone.
    const double ratio = spectralCentroidHz (shifted, 16384) / spectralCentroidHz (voice.data() + 4000, 16384);
    // scaleOf(-3) is about 0.841: the envelope moves down by the formant ratio.
    EXPECT_NEAR (ratio, scaleOf (-3.0), 0.05);
}

TEST (PitchShiftStage, EveryHostBlockSizeGivesTheSameContinuousShift)
{
    constexpr double toneHz = 440.0;
    const int lengths[] = {64, 256, 300, 480, 512, 768, 8192};

    PitchShiftStage reference;
    reference.prepare (sampleRate, 512);
    const int d = reference.getLatencySamples();
    // d frames of start delay plus 32768 frames that hold the shifted tone.
    const int total = d + 32768;
    const auto tone = measure::sine (toneHz, sampleRate, total, 0.5f);
    // Run in 512-frame blocks, this is the result every other block size must reproduce to within
    // 1e-5.
    const auto expected = runStage (reference, toBuffer (tone, tone), {512}, 12.0, 0.0);

    auto check = [&] (PitchShiftStage& stage, const juce::AudioBuffer<float>& output, const juce::String& label)
    {
        EXPECT_EQ (stage.getLatencySamples(), d) << label;
        EXPECT_EQ (stage.getShifter()->getShortfallFrames(), 0) << label;

        // An unshifted fragment of even 88 frames would read above 0.1 in some short window.
        constexpr int window = 512;
        // Windows of 512 frames at a hop of 256 cover everything after d; the 440 Hz input must
        // stay below 0.03 in each of them.
        for (int start = d; start + window <= total; start += window / 2)
        {
            const float* frames = output.getReadPointer (0, start);
            ASSERT_LT (measure::toneAmplitude (frames, window, toneHz, sampleRate), 0.03) << label << " at " << start;
        }
        // The octave at 880 Hz has to be present, above 0.25, over 8192 frames from d + 4096.
        EXPECT_GT (measure::toneAmplitude (output.getReadPointer (0, d + 4096), 8192, 2.0 * toneHz, sampleRate), 0.25) << label;

        // The largest absolute difference from the reference, over both channels and all frames,
        // including the first d.
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                worst = juce::jmax (worst, std::abs (output.getSample (ch, i) - expected.getSample (ch, i)));
        EXPECT_LT (worst, 1.0e-5f) << label;
    };

    for (int length : lengths)
    {
        PitchShiftStage stage;
        stage.prepare (sampleRate, length);
        check (stage, runStage (stage, toBuffer (tone, tone), {length}, 12.0, 0.0), "block " + juce::String (length));
    }

    PitchShiftStage varying;
    // Prepared with 1500, the largest size in the cycle; the cycle also has a one-frame block and
    // sizes that do not divide one another.
    varying.prepare (sampleRate, 1500);
    check (varying, runStage (varying, toBuffer (tone, tone), {300, 441, 1500, 64, 777, 1}, 12.0, 0.0), "varying blocks");
}

TEST (PitchShiftStage, ReturningToNeutralSilencesTheFirstDFrames)
{
    PitchShiftStage stage;
    stage.prepare (sampleRate, 512);
    const int d = stage.getLatencySamples();
    const auto tone = measure::sine (220.0, sampleRate, 3 * d, 0.5f);

    auto shifted = toBuffer (tone, tone);
    // The output is thrown away; this run only puts the stage into its shifting state.
    runStage (stage, shifted, {512}, 5.0, 0.0);
    ASSERT_TRUE (stage.isShifting());

    // A fresh copy of the tone at neutral: after d silent frames the output must match the input
    // exactly, with nothing of the earlier shift left.
    const auto output = runStage (stage, toBuffer (tone, tone), {512}, 0.0, 0.0);
    EXPECT_FALSE (stage.isShifting());
    for (int i = 0; i < 3 * d; ++i)
        ASSERT_EQ (output.getSample (0, i), i < d ? 0.0f : tone[(size_t) (i - d)]) << "frame " << i;
}

namespace
{
// A 220 Hz tone shifted by an octave, heard on every channel once the start delay has passed.
struct OctaveCase
{
    // Used as the test name suffix and by PrintTo.
    const char* name;
    double semitones, expectedHz;
    // preparedBlock goes to prepare, hostBlock to runStage, and channels sets the buffer layout.
    int preparedBlock, hostBlock, channels;
};

// Lets gtest print a case by its name rather than by its raw bytes.
void PrintTo (const OctaveCase& c, std::ostream* os)
{
    *os << c.name;
}

// The third case sends 10000-frame host blocks to a stage prepared for 256; the fourth runs a
// single channel.
const OctaveCase octaveCases[] { { "Up", 12.0, 440.0, 512, 512, 2 },
                                 { "Down", -12.0, 110.0, 512, 512, 2 },
                                 { "UpInHostBlocksLongerThanPrepared", 12.0, 440.0, 256, 10000, 2 },
                                 { "UpOnAMonoLayout", 12.0, 440.0, 512, 512, 1 } };

class PitchShiftStageOctave : public ::testing::TestWithParam<OctaveCase>
{
};
} // namespace

TEST_P (PitchShiftStageOctave, MovesA220HzToneAfterTheStartDelay)
{
    const auto& c = GetParam();
    PitchShiftStage stage;
    stage.prepare (sampleRate, c.preparedBlock);
    const int d = stage.getLatencySamples();
    // The tone runs 40000 frames past d; each channel is measured over 16384 frames from d + 4000.
    const auto tone = measure::sine (220.0, sampleRate, d + 40000, 0.5f);
    juce::AudioBuffer<float> input (c.channels, (int) tone.size());
    for (int ch = 0; ch < c.channels; ++ch)
        input.copyFrom (ch, 0, tone.data(), (int) tone.size());

    const auto output = runStage (stage, input, { c.hostBlock }, c.semitones, 0.0);
    EXPECT_TRUE (stage.isShifting());
    EXPECT_EQ (stage.getShifter()->getShortfallFrames(), 0);
    // Each channel is checked on its own, to within 1% of the expected frequency.
    for (int ch = 0; ch < c.channels; ++ch)
        EXPECT_NEAR (measure::estimatePitchHz (output.getReadPointer (ch, d + 4000), 16384, sampleRate, 60.0, 1000.0), c.expectedHz,
                     0.01 * c.expectedHz)
            << "channel " << ch;
}

// Each case name has only letters, which gtest needs in a test name.
INSTANTIATE_TEST_SUITE_P (Octaves, PitchShiftStageOctave, ::testing::ValuesIn (octaveCases),
                          [] (const testing::TestParamInfo<OctaveCase>& row) { return std::string (row.param.name); });

namespace
{
struct DelayCase
{
    const char* name;
    double pitchSemitones, formantSemitones;
    // Burst cases compare envelopes; click cases find the output peak.
    bool pitched;        // measured by a tone burst's envelope; otherwise by a click's peak
    int toleranceFrames; // 0 for the bypass delay line, which is exact
};

void PrintTo (const DelayCase& c, std::ostream* os)
{
    *os << c.name;
}

// The burst is made at burstHz / scaleOf(pitch) so that it sounds at 400 Hz after the shift; at
// +12 semitones the input burst is at 200 Hz.
constexpr double burstHz = 400.0; // at the output
constexpr double burstSeconds = 0.3;
// This is the envelope search span and also padding: numFrames adds two of it after d and the
// burst.
constexpr int searchFrames = 2000;

// Frames from a click at the input to the largest sample at the output.
int clickDelay (PitchShiftStage& stage, double pitchSemitones, double formantSemitones, int hostBlock, int numFrames)
{
    // The click sits 5000 frames in, well clear of the buffer's start.
    constexpr int clickAt = 5000;
    std::vector<float> click ((size_t) numFrames, 0.0f);
    click[(size_t) clickAt] = 1.0f;
    const auto output = runStage (stage, toBuffer (click, click), { hostBlock }, pitchSemitones, formantSemitones);
    // The index of the largest output sample minus the click's position is the delay in frames.
    return measure::peakIndex (output.getReadPointer (0), numFrames) - clickAt;
}

// Frames from a tone burst at the input to the best match of its envelope at the output, where it
// should sound at burstHz whatever the pitch.
int burstDelay (PitchShiftStage& stage, double rate, double pitchSemitones, double formantSemitones, int hostBlock, int numFrames)
{
    // At 48 kHz the onset is 12000 frames and the burst lasts 14400 frames.
    const int onset = juce::roundToInt (0.25 * rate);
    const int length = juce::roundToInt (burstSeconds * rate);
    const auto burst = measure::toneBurst (numFrames, onset, length, burstHz / scaleOf (pitchSemitones), rate);
    const auto expected = measure::toneBurst (numFrames, onset, length, burstHz, rate);
    const auto output = runStage (stage, toBuffer (burst, burst), { hostBlock }, pitchSemitones, formantSemitones);
    // envelopeDelay is given one period of the output tone, rate / burstHz (120 frames at 48 kHz),
    // along with the reported latency and searchFrames.
    return measure::envelopeDelay (expected, output.getReadPointer (0), numFrames, rate / burstHz, stage.getLatencySamples(), searchFrames);
}

class PitchShiftStageDelay : public ::testing::TestWithParam<std::tuple<double, DelayCase>>
{
};
} // namespace

TEST_P (PitchShiftStageDelay, SignalComesOutAtTheReportedLatency)
{
    const auto [rate, c] = GetParam();
    constexpr int hostBlock = 300;
    PitchShiftStage stage;
    stage.prepare (rate, hostBlock);
    const int d = stage.getLatencySamples();
    // At 48 kHz this is d + 26400 + 4000: the whole burst after the start delay, plus the search
    // margin.
    const int numFrames = d + juce::roundToInt ((0.25 + burstSeconds) * rate) + 2 * searchFrames;

    // Cases that move the pitch need a burst, because the stretcher smears a click; the others use
    // a click.
    const int delay = c.pitched ? burstDelay (stage, rate, c.pitchSemitones, c.formantSemitones, hostBlock, numFrames)
                                : clickDelay (stage, c.pitchSemitones, c.formantSemitones, hostBlock, numFrames);
    EXPECT_NEAR (delay, d, c.toleranceFrames);
    EXPECT_EQ (stage.getShifter()->getShortfallFrames(), 0);
}

// Where the pitch moves, the stretcher's window smears a burst's attack and release over tens of
// milliseconds; 32 frames still resolve a fault of a fraction of a millisecond.
const DelayCase delayCases[] = { { "bypass", 0.0, 0.0, false, 0 },
                                 { "formant only", 0.0, -3.0, false, 2 },
                                 { "pitch up a fifth", 7.0, 0.0, true, 32 },
                                 { "pitch down a fourth", -5.0, 0.0, true, 32 },
                                 { "pitch up an octave", 12.0, 0.0, true, 32 },
                                 { "pitch down an octave", -12.0, 0.0, true, 32 },
                                 { "pitch up and formant down", 5.0, -3.0, true, 32 },
                                 { "pitch down and formant up", -7.0, 4.0, true, 32 } };

// Every host rate is measured through the whole processor (LatencyTest); here the stage's FIFOs meet
// a host block that does not divide the shifter's.
INSTANTIATE_TEST_SUITE_P (HostBlockOf300, PitchShiftStageDelay, ::testing::Combine (::testing::Values (48000.0), ::testing::ValuesIn (delayCases)));

TEST (PitchShiftStage, PitchJumpWhileShiftingKeepsTheReportedLatency)
{
    // Octave up to down, octave down to up, and neutral pitch to a fifth; the formant stays at -3,
    // so even the neutral pitch is shifting.
    for (const auto& jump : { std::pair { 12.0, -12.0 }, std::pair { -12.0, 12.0 }, std::pair { 0.0, 7.0 } })
    {
        PitchShiftStage stage;
        stage.prepare (sampleRate, 300);
        const int d = stage.getLatencySamples();

        // The first pitch runs long enough for the stretcher to settle; the burst comes after the jump.
        const auto before = measure::whiteNoise (2 * d, 0.3f);
        // This output is thrown away: 2·d frames of noise at the first pitch settle the stretcher
        // before the jump.
        runStage (stage, toBuffer (before, before), {300}, jump.first, -3.0);
        const int numFrames = d + juce::roundToInt ((0.25 + burstSeconds) * sampleRate) + 2 * searchFrames;
        // The burst runs on the same stage at the second pitch, so its delay is measured after the
        // jump.
        const int delay = burstDelay (stage, sampleRate, jump.second, -3.0, 300, numFrames);
        EXPECT_NEAR (delay, d, 32) << jump.first << " to " << jump.second << " semitones";
        EXPECT_EQ (stage.getShifter()->getShortfallFrames(), 0);
    }
}

TEST (PitchShiftStage, ShiftingAgainAfterNeutralPlaysNothingFromBefore)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        PitchShiftStage stage;
        stage.prepare (rate, 512);

        // The knob turned up to 5 semitones in 0.1-semitone steps while a voice sounds, then back to
        // 0 and up to 5 again in silence.
        const auto voice = measure::whiteNoise ((int) rate, 0.5f);
        // The first 512 frames of the noise form one block, sent once per step.
        const auto step = toBuffer (std::vector<float> (voice.begin(), voice.begin() + 512), std::vector<float> (voice.begin(), voice.begin() + 512));
        // Fifty steps of 0.1 reach 5.0 semitones, one block at each step.
        for (int tenths = 1; tenths <= 50; ++tenths)
            runStage (stage, step, { 512 }, tenths * 0.1, 0.0);
        runStage (stage, toBuffer (voice, voice), { 512 }, 5.0, 0.0);

        // One second of silence at each rate, since the vector is rate frames long.
        const std::vector<float> silence ((size_t) rate, 0.0f);
        // Back to neutral over silence, then shifting again over silence.
        runStage (stage, toBuffer (silence, silence), { 512 }, 0.0, 0.0);
        const auto output = runStage (stage, toBuffer (silence, silence), { 512 }, 5.0, 0.0);
        EXPECT_TRUE (stage.isShifting());
        // Any output above 1e-6 can only be audio from before the return to neutral.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (measure::peak (output.getReadPointer (ch), output.getNumSamples()), 1.0e-6f) << rate << " Hz, channel " << ch;
    }
}
