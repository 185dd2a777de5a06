/*
 * Checks SpaceReverb's behaviour through Rig, which prepares one reverb at 48 kHz and feeds a
 * buffer through it in blocks. The block sizes are cycled, an optional hook runs before each
 * block, and each processed block is copied into a fresh output buffer. The ReverbEngine suite
 * runs every test for room, hall and plate. It requires bit-identical results across block splits
 * and repeated parameter passes, finite and bounded output at full scale, exact silence after
 * short tails and type changes, and the mono-input mapping. The ReverbWidth tests check how width
 * sets the correlation or spread of the late stereo tail.
 */
#include "DSP/SpaceReverb.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
// Largest block the rig can take, since its scratch buffers are this long.
constexpr int maxBlock = 4096;

// Any value other than hall or plate is named Room; the names label parameterised tests and
// messages.
const char* typeName (int type) { return type == SpaceReverb::hall ? "Hall" : type == SpaceReverb::plate ? "Plate" : "Room"; }

// Drives a stage with stereo input in blocks of the given sizes (cycled), mix 1 and 0 dB.
struct Rig
{
    SpaceReverb reverb;
    // Each block is processed in place in buffer; wet is a second work buffer passed to process.
    // Neither is cleared between blocks.
    juce::AudioBuffer<float> buffer { 2, maxBlock }, wet { 2, maxBlock };

    explicit Rig (int type, float tail = 1.0f, float width = 0.5f)
    {
        reverb.prepare (sampleRate, maxBlock);
        reverb.setParameters (type, tail, width);
    }

    // Returns an output with the input's channel count and length. The perBlock hook gets the
    // block index and runs before that block is copied in and processed.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, std::initializer_list<int> blocks = { 512 },
                                  float mix = 1.0f, const std::function<void (int)>& perBlock = {})
    {
        juce::AudioBuffer<float> out (input.getNumChannels(), input.getNumSamples());
        const std::vector<int> sizes (blocks);
        int block = 0;
        for (int start = 0; start < input.getNumSamples(); ++block)
        {
            // Sizes are cycled by block index, and the last block is cut to what remains. For
            // example, 24000 frames in blocks of 3000 make exactly 8 blocks.
            const int n = std::min (sizes[(size_t) block % sizes.size()], input.getNumSamples() - start);
            if (perBlock)
                perBlock (block);
            // The view aliases buffer's first channels, only as many as the input has, so a mono
            // input reaches process as a one-channel block.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), input.getNumChannels(), 0, n);
            for (int c = 0; c < input.getNumChannels(); ++c)
                view.copyFrom (c, 0, input, c, start, n);
            reverb.process (view, wet, n, mix, 0.0f);
            for (int c = 0; c < input.getNumChannels(); ++c)
                out.copyFrom (c, start, view, c, 0, n);
            start += n;
        }
        return out;
    }
};

// Writes the same seeded noise (seed 7) to every channel for the first burstSamples frames, with
// silence after. Two calls with equal arguments therefore give identical buffers.
juce::AudioBuffer<float> burst (int numSamples, int burstSamples, float amplitude = 0.5f, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    b.clear();
    const auto noise = measure::whiteNoise (burstSamples, amplitude, 7);
    for (int c = 0; c < channels; ++c)
        b.copyFrom (c, 0, noise.data(), burstSamples);
    return b;
}

// Compares bytes with memcmp, so even a last-bit difference fails. It assumes b has at least a's
// channels and length.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// The largest magnitude over all channels from start to the end of the buffer.
float peakFrom (const juce::AudioBuffer<float>& b, int start)
{
    return b.getMagnitude (start, b.getNumSamples() - start);
}

class ReverbEngine : public testing::TestWithParam<int>
{
};
} // namespace

TEST_P (ReverbEngine, ChunkedBlocksMatchOneLongBlock)
{
    const auto input = burst (3000 * 8, 6000);
    // The plate splits by its own chunk size; room and hall both use the room's.
    const int chunk = GetParam() == SpaceReverb::plate ? HaldenPlateDSP::chunkSize : HaldenRoomDSP::chunkSize;
    // Both rigs see the same 24000 frames. The second uses two chunk-sized blocks plus the rest of
    // 3000, so both block sequences reach every multiple of 3000 together.
    Rig whole (GetParam()), chunked (GetParam());
    const auto a = whole.run (input, { 3000 });
    const auto b = chunked.run (input, { chunk, chunk, 3000 - 2 * chunk });
    EXPECT_TRUE (identical (a, b));
}

TEST_P (ReverbEngine, RepeatedParameterPassesLeaveTheTailUntouched)
{
    // Every knob's parameter pass bumps the stage's change count with the same reverb values.
    const auto input = burst (48000 * 3, 4800);
    Rig quiet (GetParam(), 2.0f), automated (GetParam(), 2.0f);
    const auto a = quiet.run (input);
    // Re-applies the same type, tail and width before each 512-frame block.
    const auto b = automated.run (input, { 512 }, 1.0f, [&] (int) { automated.reverb.setParameters (GetParam(), 2.0f, 0.5f); });
    EXPECT_TRUE (identical (a, b));
    // Guards against a pass on silence: one second in, the tail must still peak above 1e-3.
    EXPECT_GT (peakFrom (a, 48000), 1.0e-3f);
}

TEST_P (ReverbEngine, FullScaleInputStaysBoundedAndFinite)
{
    const int type = GetParam();
    // 192000 frames in thirds: noise, then a square wave flipping every 100 frames, then unit
    // impulses every 4801 frames.
    const int n = (int) sampleRate * 4;
    juce::AudioBuffer<float> input (2, n);
    const auto noise = measure::whiteNoise (n, 1.0f, 3);
    for (int i = 0; i < n; ++i)
    {
        const float square = (i / 100) % 2 == 0 ? 1.0f : -1.0f;
        const float impulses = i % 4801 == 0 ? 1.0f : 0.0f;
        const float value = i < n / 3 ? noise[(size_t) i] : i < 2 * n / 3 ? square : impulses;
        input.setSample (0, i, value);
        // During the noise third, right is left inverted; after it, both channels carry the same
        // signal.
        input.setSample (1, i, i < n / 3 ? -value : value);
    }
    Rig rig (type, 5.0f, 1.0f);
    const auto out = rig.run (input);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i)));
    // Room and plate are held to HaldenRoomDSP::outputLimit; the hall is only checked for finite
    // samples here.
    if (type != SpaceReverb::hall)
    {
        EXPECT_LE (out.getMagnitude (0, n), HaldenRoomDSP::outputLimit);
    }
}

TEST_P (ReverbEngine, LongFullScaleNoiseAtLongestTailStaysBounded)
{
    const int n = (int) sampleRate * 60;
    juce::AudioBuffer<float> input (2, n);
    const auto left = measure::whiteNoise (n, 1.0f, 11), right = measure::whiteNoise (n, 1.0f, 12);
    input.copyFrom (0, 0, left.data(), n);
    input.copyFrom (1, 0, right.data(), n);
    // 60 s of independent full-scale noise per channel at a tail of 5. The hall must stay under
    // 20, the others under outputLimit with 1e-6 of slack.
    Rig rig (GetParam(), 5.0f);
    const auto out = rig.run (input, { 2048 });
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const float v = out.getSample (c, i);
            ASSERT_TRUE (std::isfinite (v));
            worst = std::max (worst, std::abs (v));
        }
    EXPECT_LT (worst, GetParam() == SpaceReverb::hall ? 20.0f : HaldenRoomDSP::outputLimit + 1.0e-6f);
}

TEST_P (ReverbEngine, ShortTailReachesExactSilence)
{
    const int n = (int) sampleRate * 11;
    // A burst of 24000 frames (0.5 s) at 0.8, with a tail of 0.5.
    const auto input = burst (n, 24000, 0.8f);
    Rig rig (GetParam(), 0.5f);
    const auto out = rig.run (input);
    // 24000 + 480000 = 504000: ten seconds after the burst ends, every remaining sample must be
    // exactly 0, not merely small.
    const int tenSecondsAfter = 24000 + (int) sampleRate * 10;
    EXPECT_EQ (peakFrom (out, tenSecondsAfter), 0.0f) << typeName (GetParam());
}

TEST_P (ReverbEngine, TypeChangeStopsEveryTailAtTheNextBlock)
{
    const int type = GetParam();
    // The next type value modulo 3, so it differs from type.
    const int other = (type + 1) % 3;
    Rig rig (type, 4.0f);
    rig.run (burst (48000, 9600));

    rig.reverb.setParameters (other, 4.0f, 0.5f);
    // One frame of noise at amplitude 0 is all silence, so any output here can only be tail left
    // over from before the switch.
    auto afterSwitch = rig.run (burst (24000, 1, 0.0f));
    EXPECT_EQ (afterSwitch.getMagnitude (0, 24000), 0.0f);

    rig.reverb.setParameters (type, 4.0f, 0.5f);
    auto afterReturn = rig.run (burst (24000, 1, 0.0f));
    EXPECT_EQ (afterReturn.getMagnitude (0, 24000), 0.0f);
}

TEST_P (ReverbEngine, TailChangeKeepsTheTailAndChangesItsDecay)
{
    const int n = (int) sampleRate * 3;
    const auto input = burst (n, 9600);
    Rig steady (GetParam(), 4.0f), shortened (GetParam(), 4.0f);
    // 24576 = 48 × 512, so the switch falls exactly on a block start, where block * 512 can match
    // it.
    const int switchAt = 24576;
    const auto a = steady.run (input);
    const auto b = shortened.run (input, { 512 }, 1.0f, [&] (int block) {
        if (block * 512 == switchAt)
            shortened.reverb.setParameters (GetParam(), 0.5f, 0.5f);
    });
    // No mute: the block right after the change still carries the tail.
    EXPECT_GT (b.getMagnitude (0, switchAt, 512), 0.1f * a.getMagnitude (0, switchAt, 512));
    // One second after the switch, the shortened tail's RMS over 0.1 s must be more than 20 dB
    // under the steady one's.
    const int late = switchAt + (int) sampleRate;
    EXPECT_LT (measure::rms (b.getReadPointer (0) + late, 4800), 0.1 * measure::rms (a.getReadPointer (0) + late, 4800));
}

TEST_P (ReverbEngine, MonoBlockFeedsChannelZeroToBothInputs)
{
    // The mono burst equals the stereo burst's left channel, since both use the same seeded noise.
    const auto mono = burst (24000, 4800, 0.5f, 1);
    const auto stereo = burst (24000, 4800, 0.5f, 2);
    Rig one (GetParam()), two (GetParam());
    const auto a = one.run (mono);
    const auto b = two.run (stereo);
    // The right output is what the mono channel keeps.
    EXPECT_EQ (std::memcmp (a.getReadPointer (0), b.getReadPointer (1), sizeof (float) * 24000), 0);
}

// Names each instance by engine type, for example
// ReverbEngine.ChunkedBlocksMatchOneLongBlock/Hall.
INSTANTIATE_TEST_SUITE_P (Engines, ReverbEngine, testing::Values (SpaceReverb::room, SpaceReverb::hall, SpaceReverb::plate),
                          [] (const auto& engine) { return std::string (typeName (engine.param)); });

namespace
{
constexpr float widths[] { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
} // namespace

TEST (ReverbWidth, HallAndPlateLateTailsDecorrelateAsTheSideSignalGrows)
{
    // Width scales the side of the late part: with a mono source and a tank whose two outputs are
    // uncorrelated and equally loud, L and R correlate by (1 - w^2) / (1 + w^2): 1, 0.88, 0.6, 0.28, 0.
    for (int type : { SpaceReverb::hall, SpaceReverb::plate })
        for (float width : widths)
        {
            Rig rig (type, 2.0f, width);
            const int n = (int) sampleRate * 2;
            const auto out = rig.run (burst (n, 4800, 0.5f), { 1024 });
            // The late part starts at 4800 + 14400 = 19200 frames.
            const int lateStart = 4800 + (int) (0.3 * sampleRate); // past the early reflections
            const double r = measure::correlation (out.getReadPointer (0, lateStart), out.getReadPointer (1, lateStart), n - lateStart);
            // For example, width 0.5 gives (1 − 0.25) / (1 + 0.25) = 0.6.
            const double expected = (1.0 - width * width) / (1.0 + width * width);
            std::printf ("[width] %s width %.2f: correlation %.3f (expected %.3f)\n", typeName (type), width, r, expected);
            EXPECT_NEAR (r, expected, 0.05) << typeName (type) << " width " << width;
        }
}

TEST (ReverbWidth, RoomSpreadsAOneSidedSourceLessAsWidthRises)
{
    // The room's width is the late stage's input crossfeed c = 1 - width: a left-only source feeds the
    // right half of the tank c times as strongly, adding power in c^2 to what the tank itself carries
    // across. So the right side's share of the building tail moves between its values at widths 0
    // and 1 by (1 - width)^2. The crossfeed ramp takes one step per chunk, 480 of them at 48 kHz:
    // 256-frame blocks keep it short.
    constexpr int block = 256;
    // 481 × 256 = 123136: the burst starts one block after 480 blocks, which outlasts the
    // crossfeed ramp.
    const int at = 480 * block + block;
    // Measures 0.1 s (4800 frames) starting 0.1 s after the burst's onset.
    const int from = at + (int) (0.1 * sampleRate), length = (int) (0.1 * sampleRate);
    std::vector<double> share;
    for (float width : widths)
    {
        Rig rig (SpaceReverb::room, 2.0f, width);
        juce::AudioBuffer<float> input (2, from + length);
        input.clear();
        const auto noise = measure::whiteNoise (4800, 0.5f, 21);
        input.copyFrom (0, at, noise.data(), 4800);
        const auto out = rig.run (input, { block });
        // The squared RMS ratio of right to left: the right side's power share.
        share.push_back (std::pow (measure::rms (out.getReadPointer (1, from), length) / measure::rms (out.getReadPointer (0, from), length), 2.0));
    }

    const double narrow = share.front(), wide = share.back();
    // The share at width 0 must exceed the one at width 1 by more than 1.5 dB, so that the
    // interpolation below has a real range.
    EXPECT_GT (10.0 * std::log10 (narrow / wide), 1.5) << "full width against none";
    for (size_t i = 0; i < std::size (widths); ++i)
    {
        const double crossfeed = 1.0 - widths[i];
        // For example, at width 0.75 the crossfeed is 0.25, so the expected share is wide + 0.0625
        // × (narrow − wide).
        const double expected = wide + (narrow - wide) * crossfeed * crossfeed;
        std::printf ("[width] Room width %.2f: right side's share %.2f dB (expected %.2f dB)\n", widths[i], 10.0 * std::log10 (share[i]),
                     10.0 * std::log10 (expected));
        EXPECT_NEAR (10.0 * std::log10 (share[i] / expected), 0.0, 0.3) << "width " << widths[i];
    }
}
