#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// Oversampling by cascaded 2x half-band polyphase all-pass stages, with the filter design, the arithmetic
// and the results of juce::dsp::Oversampling (filterHalfBandPolyphaseIIR stages, non-integer latency).
// JUCE's stages keep every section's state in memory, so each section waits on a store and a load per
// sample; these run a block with the states in registers, each path's sections unrolled.
class HalfBandOversampler
{
public:
    // Sections per stage and direction the unrolled paths cover: enough for transition widths down to
    // 0.03 at -90 dB.
    static constexpr int maxSections = 8;

    explicit HalfBandOversampler (size_t numChannels);

    // Arguments as for juce::dsp::Oversampling::addOversamplingStage; throws if the design needs more sections.
    void addOversamplingStage (float normalisedTransitionWidthUp, float stopbandAmplitudedBUp,
                               float normalisedTransitionWidthDown, float stopbandAmplitudedBDown);

    void initProcessing (size_t maxSamplesBeforeOversampling);
    void reset() noexcept;

    float getLatencyInSamples() const noexcept { return design.getLatencyInSamples(); }

    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    using UpFunction = void (*) (const float* coefficients, float* state, const float* in, float* out, size_t numSamples);
    using DownFunction = void (*) (const float* coefficients, float* state, float& delay, const float* in, float* out, size_t numSamples);

private:
    struct Direction
    {
        std::vector<float> coefficients; // the direct path's sections, then the delayed path's
        std::vector<float> state;        // one row of sections per channel
    };

    struct Stage
    {
        Direction up, down;
        UpFunction upsample = nullptr;
        DownFunction downsample = nullptr;
        std::vector<float> delayDown; // per channel: the delayed path's previous output
        juce::AudioBuffer<float> buffer;
    };

    static Direction designDirection (float normalisedTransitionWidth, float stopbandAmplitudedB, size_t numChannels);

    size_t numChannels;
    std::vector<Stage> stages;
    // The same stages in JUCE's oversampler: the latency, read from the design it reports.
    juce::dsp::Oversampling<float> design;
};
