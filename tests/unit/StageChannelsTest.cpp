#include "DSP/ColorSaturation.h"
#include "DSP/SpaceReverb.h"
#include "DSP/VocalCompressor.h"
#include "DSP/VocalEQ.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

// What every mixed effect stage owes the chain, whatever it does to the sound: at mix 0 it passes the
// signal untouched and starts again from nothing, a mono block leaves the second channel's state alone,
// and channels past the second pass through.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

// One stage behind a common face, set so that it changes the signal a lot at full mix.
struct Stage
{
    virtual ~Stage() = default;
    virtual void setMix (float mix) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer, int numSamples) = 0;
};

struct Equaliser : Stage
{
    VocalEQ eq;
    explicit Equaliser (float mix)
    {
        eq.prepare (sampleRate, blockSize);
        setMix (mix);
    }
    void setMix (float mix) override { eq.setParameters (mix, 12.0f, 800.0f, 300.0f, 2500.0f); }
    void process (juce::AudioBuffer<float>& buffer, int numSamples) override { eq.process (buffer, numSamples); }
};

struct Colour : Stage
{
    ColorSaturation color;
    explicit Colour (float mix)
    {
        color.prepare (sampleRate, blockSize);
        setMix (mix);
    }
    void setMix (float mix) override { color.setParameters (mix, 6.0f, ColorSaturation::tube, 1.0f, 0.2f); }
    void process (juce::AudioBuffer<float>& buffer, int numSamples) override { color.process (buffer, numSamples); }
};

struct Compressor : Stage
{
    VocalCompressor compressor;
    explicit Compressor (float mix)
    {
        compressor.prepare (sampleRate, blockSize);
        setMix (mix);
    }
    void setMix (float mix) override { compressor.setParameters (mix, 0.0f, -18.0f, 10.0f, 100.0f); }
    void process (juce::AudioBuffer<float>& buffer, int numSamples) override { compressor.process (buffer, numSamples); }
};

struct Reverb : Stage
{
    SpaceReverb reverb;
    juce::AudioBuffer<float> wet { 2, blockSize };
    float mix;
    explicit Reverb (float newMix) : mix (newMix)
    {
        reverb.prepare (sampleRate, blockSize);
        reverb.setParameters (SpaceReverb::hall, 4.0f, 1.0f);
    }
    void setMix (float newMix) override { mix = newMix; }
    void process (juce::AudioBuffer<float>& buffer, int numSamples) override { reverb.process (buffer, wet, numSamples, mix, 6.0f); }
};

struct StageRow
{
    const char* name;
    std::function<std::unique_ptr<Stage> (float mix)> make;
    float passGain;       // what the stage does to the signal at mix 0 (the EQ's fixed make-up gain)
    bool perChannelState; // false where one engine hears both channels (the reverb)
    bool monoKeepsSecondChannel; // a mono block leaves the second channel's state as it was
    bool restartsAsNew;          // after a rest at mix 0, sounds exactly as a new stage
};

void PrintTo (const StageRow& row, std::ostream* os)
{
    *os << row.name;
}

template <typename S>
std::function<std::unique_ptr<Stage> (float)> maker()
{
    return [] (float mix) { return std::make_unique<S> (mix); };
}

const StageRow stageRows[] {
    { "Equaliser", maker<Equaliser>(), VocalEQ::makeUpGain, true, true, true },
    // JUCE's oversampler runs its second stage over every channel it was made for, so a mono block moves
    // the second channel's state on; hosts change layouts only with a new preparation.
    { "Colour", maker<Colour>(), 1.0f, true, false, true },
    { "Compressor", maker<Compressor>(), 1.0f, true, true, true },
    { "Reverb", maker<Reverb>(), 1.0f, false, false, false },
};

juce::AudioBuffer<float> run (Stage& stage, const std::vector<float>& signal, int channels)
{
    auto buffer = harness::bufferOf (signal, channels);
    harness::processInBlocks (stage, buffer, blockSize);
    return buffer;
}

// Largest difference between channel c of a buffer and signal times gain, from sample from on.
float largestDifference (const juce::AudioBuffer<float>& buffer, int c, const std::vector<float>& signal, float gain, int from = 0)
{
    float largest = 0.0f;
    for (int i = from; i < buffer.getNumSamples(); ++i)
        largest = juce::jmax (largest, std::abs (buffer.getSample (c, i) - signal[(size_t) i] * gain));
    return largest;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int c, int from = 0)
{
    float largest = 0.0f;
    for (int i = from; i < a.getNumSamples(); ++i)
        largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

class MixedStage : public testing::TestWithParam<StageRow>
{
};
} // namespace

TEST_P (MixedStage, MixZeroPassesTheSignalUntouchedAndRestartsFromNothing)
{
    const auto& row = GetParam();
    const auto loud = measure::whiteNoise (9600, 0.9f, 3), other = measure::whiteNoise (9600, 0.5f, 5);
    const auto phrase = measure::sine (200.0, sampleRate, 9600, 0.9f);
    const int fadeSamples = (int) (StageMix::rampSeconds * sampleRate);

    // At mix 0 from the start: bit-exact, and nothing runs behind the scenes (a compressor's
    // envelope, a reverb's tank) that would sound once the mix comes up.
    auto stage = row.make (0.0f);
    const auto skipped = run (*stage, loud, 2);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (largestDifference (skipped, c, loud, row.passGain), 0.0f) << "channel " << c;

    stage->setMix (1.0f);
    auto fresh = row.make (1.0f);
    const auto resumed = run (*stage, phrase, 2), expected = run (*fresh, phrase, 2);
    EXPECT_GT (largestDifference (expected, 0, phrase, row.passGain), 0.1f) << "the stage changes the signal at full mix";
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (largestDifference (resumed, expected, c, fadeSamples), 0.0f) << "after the fade-in, channel " << c;

    // Down to 0 while the stage holds state: after the fade-out the signal passes untouched ...
    stage->setMix (0.0f);
    const auto rested = run (*stage, other, 2);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (largestDifference (rested, c, other, row.passGain, fadeSamples), 0.0f) << "after the fade-out, channel " << c;

    // ... and raising the mix again replays nothing of what was ringing or held when it went to 0: the
    // stage sounds as a new one or, for the reverb, whose restarted tank differs from a new one in
    // detail (measured), silence stays silent.
    stage->setMix (1.0f);
    if (row.restartsAsNew)
    {
        auto another = row.make (1.0f);
        const auto restarted = run (*stage, phrase, 2), expectedAgain = run (*another, phrase, 2);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (largestDifference (restarted, expectedAgain, c, fadeSamples), 0.0f) << "after the second fade-in, channel " << c;
    }
    else
    {
        const auto afterSilence = run (*stage, std::vector<float> (9600, 0.0f), 2);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (afterSilence.getMagnitude (c, 0, afterSilence.getNumSamples()), 0.0f) << "channel " << c;
    }
}

TEST_P (MixedStage, MonoBlocksLeaveTheSecondChannelsStateAlone)
{
    const auto& row = GetParam();
    if (! row.monoKeepsSecondChannel)
        GTEST_SKIP() << row.name << " does not keep its channels apart through a mono block";

    auto withMono = row.make (1.0f), stereoOnly = row.make (1.0f);
    const auto first = measure::whiteNoise (4800, 0.9f, 3), last = measure::whiteNoise (4800, 0.9f, 4);
    const auto quiet = measure::whiteNoise (24000, 0.01f, 7);
    run (*withMono, first, 2);
    run (*stereoOnly, first, 2);

    // Long enough for an envelope to release on channel 0 alone.
    const auto mono = run (*withMono, quiet, 1);
    EXPECT_GT (largestDifference (mono, 0, quiet, row.passGain), 0.01f) << "channel 0 of a mono block is processed";

    const auto a = run (*withMono, last, 2), b = run (*stereoOnly, last, 2);
    EXPECT_EQ (largestDifference (a, b, 1), 0.0f) << "channel 1 resumes where the last stereo block left it";
    EXPECT_GT (largestDifference (a, b, 0), 0.0f) << "channel 0 carries on from the mono blocks";
}

TEST_P (MixedStage, ChannelsPastTheSecondPassThrough)
{
    const auto& row = GetParam();
    const auto input = measure::whiteNoise (8192, 0.5f, 9);
    auto one = row.make (1.0f), three = row.make (1.0f);
    const auto mono = run (*one, input, 1), wide = run (*three, input, 3);

    EXPECT_GT (largestDifference (wide, 0, input, row.passGain), 0.1f) << "the first channel is processed";
    EXPECT_EQ (largestDifference (wide, 2, input, row.passGain), 0.0f) << "the third channel passes";
    if (row.perChannelState)
    {
        // The same input on every channel: the first two come out alike, and alone the first is the same.
        for (int i = 0; i < wide.getNumSamples(); ++i)
        {
            ASSERT_EQ (wide.getSample (1, i), wide.getSample (0, i)) << "sample " << i;
            ASSERT_EQ (mono.getSample (0, i), wide.getSample (0, i)) << "sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Stages, MixedStage, testing::ValuesIn (stageRows),
                          [] (const testing::TestParamInfo<StageRow>& row) { return std::string (row.param.name); });
