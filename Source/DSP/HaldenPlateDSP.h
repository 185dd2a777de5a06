/*
 * Declares the plate engine: a Parameters struct of named settings edited in place, a separate
 * change counter that the caller raises to have them applied at the next processReplacing, and
 * 256-sample scratch arrays that fix the chunk size.
 */
#pragma once

#include "Reverb/EarlyReflections.h"
#include "Reverb/LateBandShaper.h"
#include "Reverb/PlateReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

// Plate engine: early reflections feeding a plate tank, with band shaping, a width control on the
// late part and smoothed levels.
class HaldenPlateDSP
{
public:
    struct Parameters
    {
        float size = 0.5f;
        float width = 1.0f;
        float decay = 2.5f;  // s
        float density = 0.9f;
        float earlyPreDelay = 15.0f; // ms
        float spin = 0.5f;  // Hz
        float modulationDepth = 1.0f;
        float earlySend = 0.3f;
        float earlyLevel = 1.0f;
        float lateLevel = 1.0f;
        // In updateFilters each unit here is −3 dB on the high band and each unit of
        // lowBandAttenuation is −1.5 dB on the low band, so the 0.5 defaults give −1.5 and −0.75
        // dB.
        float highBandAttenuation = 0.5f;
        float lowBandAttenuation = 0.5f;
        // The low-pass is clamped from 2000 Hz up to 0.45 of the sample rate, and highPassHz to
        // 20–2000 Hz.
        float lowPassHz = 12000.0f;
        float highPassHz = 120.0f;
        float dcCutHz = 5.0f;
        float spinDifference = 0.1f; // Hz
        float spinLimit = 2.5f;      // Hz
        float wander = 0.0f;
    };

    static constexpr int chunkSize = 256; // samples
    // Each output sample is clamped to this magnitude.
    static constexpr float outputLimit = 1.1f;

    HaldenPlateDSP();

    void prepare (double newSampleRate);
    void mute();

    int& getChangeCount() noexcept { return changeCount; }
    Parameters& getParameters() noexcept { return parameters; }

    void processReplacing (const float* inL, const float* inR, float* outL, float* outR, int numSamples);
    void updateFilters();

    const PlateReverb& getLateStage() const noexcept { return late; }

private:
    void applyParameters();
    void processChunk (const float* inL, const float* inR, float* outL, float* outR, int n);

    int changeCount = 0;
    Parameters parameters;
    // This is compared with changeCount at each processReplacing, and prepare sets both to 0.
    int appliedChangeCount = 0;
    Parameters applied;
    double sampleRate = 44100.0;
    EarlyReflections early;
    PlateReverb late;
    LateBandShaper bands;
    juce::LinearSmoothedValue<float> earlySend, earlyLevel, lateLevel, spin, modulationDepth, width;
    std::array<float, chunkSize> earlyL {}, earlyR {}, tankInL {}, tankInR {}, tankOutL {}, tankOutR {};
    float directLevel = 0.0f;
};
