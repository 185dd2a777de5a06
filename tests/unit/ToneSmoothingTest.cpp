/*
 * Checks that the automated tone controls of the vocal stages move without clicks and settle
 * exactly. Each ControlCase builds a Stage: two closures sharing one prepared effect, one applying
 * the control value and one processing a block in place. render copies the input into a stereo
 * buffer and, for every 64-sample block, calls set and then process. SweptControl compares the
 * largest sample-to-sample step under fast automation with the largest step while the control is
 * held. SettledControl requires that, once the last change has settled, the output matches a stage
 * that always had the final value bit for bit.
 */
#include "DSP/ColorSaturation.h"
#include "DSP/SpaceReverb.h"
#include "DSP/VocalCompressor.h"
#include "DSP/VocalEQ.h"
#include "DSP/VowelChangerFormantFilter.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
// Also the largest block passed to prepare; render never hands a stage more, and set runs once per
// block, so a control value changes at most every 64 samples.
constexpr int blockSize = 64;
// 2048 samples are 32 blocks, about 42.7 ms at 48 kHz.
constexpr int settleSamples = 2048; // past a 20 ms ramp and the block it ends in

// A prepared stage whose one automated control is set before every block.
struct Stage
{
    std::function<void (float value)> set;
    std::function<void (juce::AudioBuffer<float>&)> process;
};

// The name is also the test name and picks the range: any name containing "Gain" is swept in dB.
struct ControlCase
{
    const char* name;
    // Each call builds and prepares a fresh effect, so every render starts from freshly prepared
    // state.
    std::function<Stage()> make;
};

template <typename Effect, typename Setter>
Stage stageOf (Setter setter)
{
    // Both closures capture the same shared_ptr, so the effect lives as long as any copy of the
    // Stage.
    auto effect = std::make_shared<Effect>();
    effect->prepare (sampleRate, blockSize);
    return { [effect, setter] (float value)
             { setter (*effect, value); },
             [effect] (juce::AudioBuffer<float>& block)
             { effect->process (block, block.getNumSamples()); } };
}

Stage vowelStage()
{
    auto filter = std::make_shared<VowelChangerFormantFilter<float>>();
    filter->prepare (sampleRate);
    return { [filter] (float character)
             { filter->setCharacter (character); },
             [filter] (juce::AudioBuffer<float>& block)
             { filter->process (block, block.getNumSamples()); } };
}

// spaceMix and spaceGain arrive with every block, as the processor passes them.
Stage reverbStage (bool automateGain)
{
    // The reverb takes its wet scratch buffer, mix and gain as process arguments, so the rig keeps
    // them between blocks.
    struct Rig
    {
        SpaceReverb reverb;
        // Sized for the largest view render passes: two channels of one block.
        juce::AudioBuffer<float> wet { 2, blockSize };
        float mix = 1.0f, gainDb = 0.0f;
    };
    auto rig = std::make_shared<Rig>();
    rig->reverb.prepare (sampleRate, blockSize);
    rig->reverb.setParameters (SpaceReverb::room, 1.0f, 0.5f);
    // Only the field chosen by automateGain moves; the other keeps its start value, mix 1 or 0 dB.
    return { [rig, automateGain] (float value)
             { (automateGain ? rig->gainDb : rig->mix) = value; },
             [rig] (juce::AudioBuffer<float>& block)
             { rig->reverb.process (block, rig->wet, block.getNumSamples(), rig->mix, rig->gainDb); } };
}

// Settings that make the wet path differ clearly from the dry one at 220 Hz.
const ControlCase controlCases[] {
    { "eqMix", []
      { return stageOf<VocalEQ> ([] (VocalEQ& eq, float v)
                                 { eq.setParameters (v, 12.0f, 800.0f, 220.0f, 2500.0f); }); } },
    { "eqGain", []
      { return stageOf<VocalEQ> ([] (VocalEQ& eq, float v)
                                 { eq.setParameters (1.0f, v, 800.0f, 220.0f, 2500.0f); }); } },
    { "colorMix", []
      { return stageOf<ColorSaturation> ([] (ColorSaturation& c, float v)
                                         { c.setParameters (v, 0.0f, ColorSaturation::tape, 1.0f, 0.5f); }); } },
    { "colorGain", []
      { return stageOf<ColorSaturation> ([] (ColorSaturation& c, float v)
                                         { c.setParameters (1.0f, v, ColorSaturation::tape, 1.0f, 0.5f); }); } },
    { "compressMix", []
      { return stageOf<VocalCompressor> ([] (VocalCompressor& c, float v)
                                         { c.setParameters (v, 0.0f, -40.0f, 10.0f, 100.0f); }); } },
    { "compressGain", []
      { return stageOf<VocalCompressor> ([] (VocalCompressor& c, float v)
                                         { c.setParameters (1.0f, v, -40.0f, 10.0f, 100.0f); }); } },
    { "spaceMix", []
      { return reverbStage (false); } },
    { "spaceGain", []
      { return reverbStage (true); } },
    { "character", vowelStage },
};

// Control names hold no spaces, so they serve unchanged as test names.
std::string caseName (const testing::TestParamInfo<ControlCase>& info)
{
    return info.param.name;
}
void PrintTo (const ControlCase& c, std::ostream* os)
{
    *os << c.name;
}

// Blocks before firstBlock are never processed and stay as raw input; the last block may be
// shorter than 64 samples. Example: 12800 samples with firstBlock 40 processes blocks 40 to 199.
juce::AudioBuffer<float> render (Stage& stage, const std::vector<float>& input, const std::function<float (int block)>& valueAt,
                                 int firstBlock = 0)
{
    auto signal = harness::bufferOf (input, 2);
    for (int block = firstBlock; block * blockSize < signal.getNumSamples(); ++block)
    {
        const int start = block * blockSize;
        // The value is set before the block it applies to, so block k is processed at valueAt (k).
        stage.set (valueAt (block));
        // This AudioBuffer refers to signal's channel data from start on rather than copying it,
        // so processing the view writes into signal.
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, signal.getNumSamples() - start));
        stage.process (view);
    }
    return signal;
}

// The largest absolute difference between neighbouring samples on either channel; the first
// difference taken is the one after from, so the step into from is left out.
float largestStep (const juce::AudioBuffer<float>& signal, int from)
{
    float largest = 0.0f;
    for (int c = 0; c < signal.getNumChannels(); ++c)
        for (int i = from + 1; i < signal.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (signal.getSample (c, i) - signal.getSample (c, i - 1)));
    return largest;
}

// Per block, as fast automation or a controller would move a knob: quick sweeps, held jumps
// (long enough to settle, and for a mix to rest at 0) and a jump every block.
float automation (int block, float lo, float hi)
{
    // A 64-block cycle. Phases 0 to 15 sweep lo up to hi and back in eighths (phase 4 or 12 gives
    // the midpoint, phase 8 gives hi); 16 to 35 hold hi and 36 to 55 hold lo, 20 blocks each; 56
    // to 63 alternate every block.
    const int phase = block % 64;
    if (phase < 16)
        return lo + (hi - lo) * (float) (phase < 8 ? phase : 16 - phase) / 8.0f;
    if (phase < 36)
        return hi;
    if (phase < 56)
        return lo;
    return phase % 2 == 0 ? hi : lo;
}

struct Range
{
    float lo, hi;
};

Range rangeOf (const std::string& name)
{
    // Gains swing from -12 to +12 dB; mixes and character go from 0 to 1.
    return name.find ("Gain") != std::string::npos ? Range { -12.0f, 12.0f } : Range { 0.0f, 1.0f };
}

class SweptControl : public testing::TestWithParam<ControlCase>
{
};
} // namespace

TEST_P (SweptControl, LargestSampleStepStaysNearTheSettledOnes)
{
    const auto [lo, hi] = rangeOf (GetParam().name);
    const int warmUpBlocks = 16;
    // Six automation cycles plus warm-up: 6 x 64 x 64 + 16 x 64 = 25600 samples.
    const auto input = measure::sine (220.0, sampleRate, 6 * 64 * blockSize + warmUpBlocks * blockSize, 0.5f);

    // The steadiest the stage can be: its largest step while held at each value the automation visits.
    float settled = 0.0f;
    // The nine values lo + k (hi - lo) / 8 are exactly the values automation can return, so
    // settled is the worst held step among them.
    for (int k = 0; k <= 8; ++k)
    {
        const float value = lo + (hi - lo) * (float) k / 8.0f;
        auto fixed = GetParam().make();
        // Counting starts after the warm-up so the start of processing does not enter the
        // comparison.
        settled = juce::jmax (settled, largestStep (render (fixed, input, [value] (int)
                                                            { return value; }),
                                                    warmUpBlocks * blockSize));
    }

    auto swept = GetParam().make();
    // The init-captures copy the structured bindings into the lambda; the warm-up holds lo before
    // the cycle starts.
    const auto output = render (swept, input, [lo = lo, hi = hi] (int block)
                                { return block < warmUpBlocks ? lo : automation (block - warmUpBlocks, lo, hi); });
    const float step = largestStep (output, warmUpBlocks * blockSize);

    RecordProperty ("largestStep", std::to_string (step) + " settled " + std::to_string (settled) + " ratio " + std::to_string (step / settled));
    std::printf ("[step] %-12s swept %.4f, largest settled %.4f, ratio %.2f\n", GetParam().name, step, settled, step / settled);
    // The swept step may exceed the worst settled step by at most 25 %.
    EXPECT_LT (step, 1.25f * settled);
}

INSTANTIATE_TEST_SUITE_P (ToneControls, SweptControl, testing::ValuesIn (controlCases), caseName);

namespace
{
// An unknown name records a failure and returns an empty Stage, whose closures throw
// std::bad_function_call if called.
Stage stageNamed (const std::string& name)
{
    for (const auto& c : controlCases)
        if (name == c.name)
            return c.make();
    ADD_FAILURE() << "no stage for " << name;
    return {};
}

struct Change
{
    // From this block on the value holds until the next Change.
    int block;
    float value;
};

struct SettleCase
{
    const char* what;
    const char* control;
    std::vector<Change> schedule;
    int referenceFrom; // first block of the reference stage, which holds the final value throughout
};

// Whatever the stage went through, once its ramps are over it sounds exactly as a stage that always
// had the final setting: the wet path does not depend on the ramped values, and a stage that rested
// at mix 0 starts again from cleared state, as a freshly prepared one does.
const SettleCase settleCases[] {
    { "eqMix from 0", "eqMix", { { 0, 0.0f }, { 40, 0.7f } }, 40 },
    { "eqMix to 0", "eqMix", { { 0, 0.7f }, { 40, 0.0f } }, 0 },
    { "eqMix between", "eqMix", { { 0, 0.3f }, { 40, 0.7f } }, 0 },
    { "eqMix paused", "eqMix", { { 0, 0.7f }, { 40, 0.0f }, { 80, 0.7f } }, 80 },
    { "colorMix from 0", "colorMix", { { 0, 0.0f }, { 40, 0.5f } }, 40 },
    { "colorMix to 0", "colorMix", { { 0, 0.5f }, { 40, 0.0f } }, 0 },
    { "colorMix paused", "colorMix", { { 0, 0.5f }, { 40, 0.0f }, { 80, 0.5f } }, 80 },
    { "colorGain", "colorGain", { { 0, -6.0f }, { 40, 6.0f } }, 0 },
    { "compressMix from 0", "compressMix", { { 0, 0.0f }, { 40, 1.0f } }, 40 },
    { "compressMix to 0", "compressMix", { { 0, 1.0f }, { 40, 0.0f } }, 0 },
    { "compressMix paused", "compressMix", { { 0, 1.0f }, { 40, 0.0f }, { 80, 1.0f } }, 80 },
    { "compressGain", "compressGain", { { 0, -6.0f }, { 40, 6.0f } }, 0 },
    { "spaceMix from 0", "spaceMix", { { 0, 0.0f }, { 40, 0.5f } }, 40 },
    { "spaceMix to 0", "spaceMix", { { 0, 0.5f }, { 40, 0.0f } }, 0 },
    { "spaceGain", "spaceGain", { { 0, -6.0f }, { 40, 6.0f } }, 0 },
    { "character up", "character", { { 0, 0.0f }, { 40, 1.0f } }, 0 },
    { "character down", "character", { { 0, 1.0f }, { 40, 0.0f } }, 0 },
};

class SettledControl : public testing::TestWithParam<SettleCase>
{
};

void PrintTo (const SettleCase& c, std::ostream* os)
{
    *os << c.what;
}
std::string settleCaseName (const testing::TestParamInfo<SettleCase>& info)
{
    // Spaces become underscores, because test names cannot contain them.
    return juce::String (info.param.what).replace (" ", "_").toStdString();
}
} // namespace

TEST_P (SettledControl, SoundsExactlyAsAStageThatAlwaysHadTheSetting)
{
    const auto& row = GetParam();
    // Noise added to the sine gives the stage broadband content, so differences in internal state
    // show up in the output.
    const auto noise = measure::whiteNoise (200 * blockSize, 0.3f, 4);
    auto input = measure::sine (220.0, sampleRate, 200 * blockSize, 0.5f);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] += noise[i];

    auto moved = stageNamed (row.control);
    // Takes the value of the last change at or before the block; schedules are in ascending block
    // order, so later entries win. Example for "eqMix paused": blocks 0 to 39 get 0.7, 40 to 79
    // get 0 and 80 on get 0.7.
    const auto a = render (moved, input, [&] (int block)
                           {
                               float value = row.schedule.front().value;
                               for (const auto& change : row.schedule)
                                   if (block >= change.block)
                                       value = change.value;
                               return value; });

    auto always = stageNamed (row.control);
    const float finalValue = row.schedule.back().value;
    // Starting the reference at referenceFrom makes it a freshly prepared stage from the block
    // where the final setting begins; the samples before it are left raw but lie outside the
    // comparison.
    const auto b = render (
        always, input, [finalValue] (int)
        { return finalValue; },
        row.referenceFrom);

    // Comparison starts settleSamples after the last change, e.g. 80 x 64 + 2048 = 7168 for the
    // paused cases and 40 x 64 + 2048 = 4608 for the others.
    const int from = row.schedule.back().block * blockSize + settleSamples;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (ToneControls, SettledControl, testing::ValuesIn (settleCases), settleCaseName);
