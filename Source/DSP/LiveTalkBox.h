#pragma once

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

#include "LinearPrediction.h"
#include "TalkBoxHalfBand.h"

// The causal talkbox of live mode: every hop it analyses the newest stretch of the pre-emphasised
// voice and filters the carrier sample by sample through an all-pole lattice whose reflection
// coefficients glide from one hop's to the next. The carrier is late only by the half-band filters
// of the rate change, so a key sounds at once and the mouth follows the voice within a few
// milliseconds. The analysis runs at the framed engine's rate, and the level is the framed engine's.
class LiveTalkBox
{
public:
    static constexpr double windowSeconds = 0.016;
    static constexpr double windowRiseSeconds = 0.0125; // the rest of the window falls, so the newest voice weighs most
    static constexpr double hopSeconds = 0.002;
    static constexpr float orderSeconds = 0.0007f;                        // of the rate the framed engine sizes its order by
    static constexpr double minFormantScale = 0.5, maxFormantScale = 2.0; // formant -12 to +12 semitones

    LiveTalkBox();

    // Sizes the window and the voice history for the rate (not real-time), then resets.
    void prepare (double sampleRate);
    void reset() noexcept;

    // The spectral envelope is stretched in frequency by this factor (2^(formant / 12)).
    void setFormantScale (double scale) noexcept;
    void setOutputGain (float newGain) noexcept { outputGain.store (newGain, std::memory_order_relaxed); }

    // carrier and voice are n host samples; out receives the talkbox's output.
    void process (const float* carrier, const float* voice, float* out, int n) noexcept;

    // How late a carrier click comes out, in host samples: the half-band filters alone (measured).
    int getLatencySamples() const noexcept { return twoStages ? twoStageLatencySamples : singleStageLatencySamples; }

    int getOrder() const noexcept { return order; }
    int getWindowLength() const noexcept { return windowLength; } // analysis-rate samples
    int getHopLength() const noexcept { return hopLength; }       // analysis-rate samples
    int getDecimation() const noexcept { return twoStages ? 4 : 2; }

private:
    static constexpr int singleStageLatencySamples = 4;
    static constexpr int twoStageLatencySamples = 10;

    // Host samples per pass: the carrier decimated, the lattice run over it, then the rate restored.
    static constexpr int chunkSize = 256;
    static constexpr int maxHopLength = 128; // analysis samples: a hop at the highest analysis rate, 48 kHz, is 96

    void processChunk (const float* carrier, const float* voice, float* out, int n, float wetGain) noexcept;
    void filterRun (float* samples, int count) noexcept;   // through the lattice, in place
    void stepCoefficients (int samples) noexcept;          // the glide towards the newest analysis
    void analyse (unsigned int newest) noexcept;           // the window ending at that history index
    void updateSegmentSums (unsigned int newest) noexcept; // the lag products of the hop ending there

    std::atomic<double> formantScale { 1.0 };
    std::atomic<float> outputGain { 0.0f };

    bool twoStages = false;
    int order = 0, windowLength = 1, hopLength = 1;
    float energyScale = 1.0f; // window energy to the framed engine's, so both engines meet one level

    // The window is straight within each hop, so that the lag products of each hop's stretch of voice
    // (within it, and across into the hop before) are summed once, with their first and second moments,
    // and weighted at every analysis: a fraction of the window's length times the order a hop.
    static constexpr int momentsPerSegment = 3;
    int numSegments = 1;
    std::vector<float> segmentMiddles, segmentSlopes; // the window within each hop, oldest first
    std::vector<float> withinSums, acrossSums;        // a ring of hops, three moments of order + 1 lags each
    int newestSegment = 0;

    std::vector<float> window, frame, history;
    int historyMask = 0;
    unsigned int historyWrite = 0;
    int hopCountdown = 1;

    float preEmphasis = 0.0f;
    float outputHold = 0.0f, halfRateHold = 0.0f;
    int decimate = 0, decimate2 = 0;
    TalkBoxHalfBand decimator, interpolator, decimator2, interpolator2;

    // The lattice: coefficients and gain in use, their steps towards the newest analysis, its state.
    using Stages = std::array<float, LinearPrediction::maxOrder + 1>;
    Stages refl {}, reflStep {}, reflTarget {}, state {}, acf {};
    float gain = 0.0f, gainStep = 0.0f, gainTarget = 0.0f;
    int rampLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveTalkBox)
};
