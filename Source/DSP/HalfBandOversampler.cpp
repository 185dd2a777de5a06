/*
 * Runs cascaded 2x up- and down-sampling stages built from the half-band polyphase all-pass design
 * of juce::dsp::Oversampling, with each path's sections unrolled for every section count.
 * addOversamplingStage designs both directions and picks the matching unrolled routines from two
 * tables indexed by section count. initProcessing then sizes each stage's buffer and clears all
 * states, and must run before processing. processSamplesUp feeds each stage from the previous
 * stage's buffer and returns a view of the last one. processSamplesDown walks the stages in
 * reverse, writing into the buffer before or into the caller's block.
 */
#include "HalfBandOversampler.h"

#include <array>
#include <stdexcept>

namespace
{
// JUCE flushes every section's state below 1e-8 after each block (on Intel, with its snap-to-zero on).
void snapStatesToZero (std::vector<float>& states) noexcept
{
    for (auto& s : states)
        juce::dsp::util::snapToZero (s);
}

// One all-pass section: y = a x + s, s' = x - a y.
template <int First, int Count>
float runPath (const std::array<float, HalfBandOversampler::maxSections>& a, std::array<float, HalfBandOversampler::maxSections>& s, float x) noexcept
{
    // The bounds are template constants, so the loop can be unrolled and each section's output
    // feeds the next section of the same path.
    for (int n = First; n < First + Count; ++n)
    {
        const float y = a[(size_t) n] * x + s[(size_t) n];
        s[(size_t) n] = x - a[(size_t) n] * y;
        x = y;
    }
    return x;
}

template <int Sections>
void upsample (const float* coefficients, float* state, const float* in, float* out, size_t numSamples) noexcept
{
    // The direct path takes the larger half: with 5 sections, direct = 3 and delayed = 2, the
    // split that designDirection checks.
    constexpr int direct = (Sections + 1) / 2, delayed = Sections / 2;
    // Fixed-size locals keep the states in registers for the whole block; slots past Sections stay
    // zero and are never written back.
    std::array<float, HalfBandOversampler::maxSections> a {}, s {};
    std::copy (coefficients, coefficients + Sections, a.begin());
    std::copy (state, state + Sections, s.begin());
    for (size_t i = 0; i < numSamples; ++i)
    {
        // Each input sample yields two outputs: the direct path gives the even one and the delayed
        // path the odd one.
        out[i << 1] = runPath<0, direct> (a, s, in[i]);
        out[(i << 1) + 1] = runPath<direct, delayed> (a, s, in[i]);
    }
    // Writing the states back lets the next block continue where this one stopped.
    std::copy (s.begin(), s.begin() + Sections, state);
}

template <int Sections>
void downsample (const float* coefficients, float* state, float& delay, const float* in, float* out, size_t numSamples) noexcept
{
    constexpr int direct = (Sections + 1) / 2, delayed = Sections / 2;
    std::array<float, HalfBandOversampler::maxSections> a {}, s {};
    std::copy (coefficients, coefficients + Sections, a.begin());
    std::copy (state, state + Sections, s.begin());
    // previous is the delayed path's output for the prior input pair, carried across blocks
    // through delay, which makes up that path's one-sample delay.
    float previous = delay;
    for (size_t i = 0; i < numSamples; ++i)
    {
        const float directOut = runPath<0, direct> (a, s, in[i << 1]);
        const float delayedOut = runPath<direct, delayed> (a, s, in[(i << 1) + 1]);
        // The first output of a block pairs this block's first direct result with the previous
        // block's last delayed result.
        out[i] = (previous + directOut) * 0.5f;
        previous = delayedOut;
    }
    delay = previous;
    std::copy (s.begin(), s.begin() + Sections, state);
}

template <size_t... N>
constexpr auto upTable (std::index_sequence<N...>)
{
    // Entry N holds the routine for N + 1 sections, so a stage with s sections uses index s - 1.
    return std::array<HalfBandOversampler::UpFunction, sizeof...(N)> { upsample<(int) N + 1>... };
}

template <size_t... N>
constexpr auto downTable (std::index_sequence<N...>)
{
    return std::array<HalfBandOversampler::DownFunction, sizeof...(N)> { downsample<(int) N + 1>... };
}

constexpr auto upFunctions = upTable (std::make_index_sequence<HalfBandOversampler::maxSections>());
constexpr auto downFunctions = downTable (std::make_index_sequence<HalfBandOversampler::maxSections>());
} // namespace

HalfBandOversampler::HalfBandOversampler (size_t channels)
    : numChannels (channels), design (channels)
{
    design.clearOversamplingStages();
    design.setUsingIntegerLatency (false);
}

HalfBandOversampler::Direction HalfBandOversampler::designDirection (float transitionWidth, float stopbandDb, size_t channels)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    Direction direction;
    // The delayed path starts with its pure one-sample delay, which the polyphase split itself provides.
    for (int i = 0; i < structure.directPath.size(); ++i)
        direction.coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        direction.coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const auto sections = direction.coefficients.size();
    // The routines assume the direct path holds the larger half: 3 direct and 2 kept delayed
    // sections give 5 and pass, while any other split, no sections or more than maxSections
    // throws.
    if (sections == 0 || sections > (size_t) maxSections || (size_t) structure.directPath.size() != (sections + 1) / 2)
        throw std::invalid_argument ("half-band design outside the unrolled section counts");

    // Channel c's row of states starts at c * sections.
    direction.state.assign (channels * sections, 0.0f);
    return direction;
}

void HalfBandOversampler::addOversamplingStage (float transitionUp, float stopbandUp, float transitionDown, float stopbandDown)
{
    Stage stage;
    // Both directions are designed before anything is stored, so a throw leaves stages and design
    // as they were.
    stage.up = designDirection (transitionUp, stopbandUp, numChannels);
    stage.down = designDirection (transitionDown, stopbandDown, numChannels);
    stage.upsample = upFunctions[stage.up.coefficients.size() - 1];
    stage.downsample = downFunctions[stage.down.coefficients.size() - 1];
    stage.delayDown.assign (numChannels, 0.0f);
    stages.push_back (std::move (stage));

    // The JUCE oversampler gets the same stage only so that getLatencyInSamples can report its
    // latency.
    design.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, transitionUp, stopbandUp, transitionDown, stopbandDown);
}

void HalfBandOversampler::initProcessing (size_t maxSamplesBeforeOversampling)
{
    size_t samples = maxSamplesBeforeOversampling;
    for (auto& stage : stages)
    {
        // Doubling before each allocation sizes every buffer for that stage's output: with 512
        // samples and two stages, 1024 then 2048 frames.
        samples *= 2;
        stage.buffer.setSize ((int) numChannels, (int) samples, false, false, true);
    }
    // Buffers and states start from silence; processing writes into these buffers, so this must
    // follow the last added stage.
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        stage.buffer.clear();
        std::fill (stage.up.state.begin(), stage.up.state.end(), 0.0f);
        std::fill (stage.down.state.begin(), stage.down.state.end(), 0.0f);
        std::fill (stage.delayDown.begin(), stage.delayDown.end(), 0.0f);
    }
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    jassert (! stages.empty() && input.getNumChannels() <= numChannels);

    size_t numSamples = input.getNumSamples();
    const size_t channels = std::min (input.getNumChannels(), numChannels);

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        const auto sections = stage.up.coefficients.size();
        for (size_t c = 0; c < channels; ++c)
        {
            // Stage 0 reads the caller's input and each later stage reads the previous stage's
            // buffer, so the stages run in order.
            const float* in = s == 0 ? input.getChannelPointer (c) : stages[s - 1].buffer.getReadPointer ((int) c);
            stage.upsample (stage.up.coefficients.data(), stage.up.state.data() + c * sections, in,
                            stage.buffer.getWritePointer ((int) c), numSamples);
        }
        snapStatesToZero (stage.up.state);
        numSamples *= 2;
    }
    // processSamplesDown reads this same buffer, so audio written into the returned block is what
    // gets downsampled.
    return juce::dsp::AudioBlock<float> (stages.back().buffer).getSubsetChannelBlock (0, channels).getSubBlock (0, numSamples);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    jassert (! stages.empty() && output.getNumChannels() <= numChannels);

    const size_t channels = std::min (output.getNumChannels(), numChannels);
    // This counts the last stage's output frames: 512 output samples and three stages give 512 <<
    // 2 = 2048, read from 4096, then halving per stage until stage 0 writes 512.
    size_t numSamples = output.getNumSamples() << (stages.size() - 1);

    // The unsigned index counts down from stages.size() - 1 to 0.
    for (size_t s = stages.size(); s-- > 0;)
    {
        auto& stage = stages[s];
        const auto sections = stage.down.coefficients.size();
        for (size_t c = 0; c < channels; ++c)
        {
            // Each stage writes into the buffer that the next iteration reads; stage 0 writes the
            // caller's block.
            float* out = s == 0 ? output.getChannelPointer (c) : stages[s - 1].buffer.getWritePointer ((int) c);
            stage.downsample (stage.down.coefficients.data(), stage.down.state.data() + c * sections, stage.delayDown[c],
                              stage.buffer.getReadPointer ((int) c), out, numSamples);
        }
        snapStatesToZero (stage.down.state);
        numSamples /= 2;
    }
}
