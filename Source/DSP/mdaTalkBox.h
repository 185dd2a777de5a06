#pragma once

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>

#include "LinearPrediction.h"
#include "TalkBoxHalfBand.h"

// LPC talkbox: imposes the voice's spectral envelope on the carrier.
// Settings and the values recalc derives from them are atomics: parameter application may
// run recalc on another thread while the audio thread is inside process.
class mdaTalkBox
{
public:
    enum Setting
    {
        wetSetting = 0,
        drySetting = 1,
        swapSetting = 2,
        qualitySetting = 3,
        numSettings = 4
    };

    static constexpr int maxFrameLength = 1600; // decimated samples
    static constexpr int maxOrder = LinearPrediction::maxOrder;

    mdaTalkBox();
    ~mdaTalkBox();

    void setSampleRate (double newSampleRate);
    void setParameter (int index, float value);
    float getParameter (int index) const;
    void recalc();

    // The settings the plug-in always runs with (no control reaches the talkbox), each followed by recalc.
    void applyPluginSettings();
    void reset();

    // carrier and voice are n samples; both outputs receive the same mono result.
    void process (const float* carrier, const float* voice, float* out0, float* out1, int n);

    int getFrameLength() const noexcept { return frameLength.load (std::memory_order_acquire); }

    // How late the output answers both carrier and voice: one frame at the analysis rate, plus the
    // half-band filters' delay (a carrier click peaks this many host samples later; measured).
    static constexpr int halfBandDelaySamples = 6;
    static constexpr int twoStageHalfBandDelaySamples = 16;
    int getLatencySamples() const noexcept
    {
        return twoStages.load (std::memory_order_relaxed) ? 4 * getFrameLength() + twoStageHalfBandDelaySamples
                                                          : 2 * getFrameLength() + halfBandDelaySamples;
    }
    int getOrder() const noexcept { return order.load (std::memory_order_relaxed); }
    float getWetGain() const noexcept { return wet.load (std::memory_order_relaxed); }
    float getDryGain() const noexcept { return dry.load (std::memory_order_relaxed); }
    const float* getWindow() const noexcept { return window.get(); }

private:
    void lpc (float* buf, const float* car, int n, int o) noexcept;
    void synthesise (float* buf, const float* car, int n, int o, float gain) noexcept; // the lattice, into buf

    std::atomic<float> settings[numSettings]{{0.5f}, {0.0f}, {0.0f}, {1.0f}};

    std::unique_ptr<float[]> carrierA, carrierB, window, analysisA, analysisB;

    float preEmphasis = 0.0f;
    int decimate = 0;
    std::atomic<int> frameLength{1}; // N
    std::atomic<int> order{0};       // O
    int position = 0;
    std::atomic<int> swap{0};
    std::atomic<float> wet{0.0f}, dry{0.0f};
    float outputHold = 0.0f;
    TalkBoxHalfBand decimator, interpolator; // carrier in, output out
    std::atomic<double> sampleRate{44100.0};

    // Above 96 kHz a second stage, at half the host rate, keeps the analysis at the rate the frame
    // length and order are sized for.
    std::atomic<bool> twoStages { false };
    TalkBoxHalfBand decimator2, interpolator2;
    int decimate2 = 0;
    float halfRateHold = 0.0f; // output of the second stage, held for two host samples

    // lpc work arrays: autocorrelation, reflection coefficients, lattice state
    std::array<float, maxOrder + 1> acf{}, refl{}, lattice{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (mdaTalkBox)
};
