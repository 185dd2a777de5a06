#pragma once

#include "Reverb/EarlyReflections.h"
#include "Reverb/FigureEightReverb.h"
#include "Reverb/LateBandShaper.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

// Room engine: early reflections feeding a figure-eight late reverb, with its own band shaping of the
// late part and smoothed early and late levels.
class HaldenRoomDSP
{
public:
    struct Parameters
    {
        std::array<float, 16> r { 1.0f, 0.0f, 1.0f, 1.0f, 0.5f, 1.0f, 1.5f, 0.6f, 0.0f, 0.0f, 0.2f, 0.0f, 0.5f, 0.25f, 200.0f, 6000.0f };
        int changeCount = 0;
    };

    static constexpr int chunkSize = 1024; // samples
    static constexpr float outputLimit = 1.1f;

    HaldenRoomDSP();

    void prepare (double newSampleRate);

    // Clears both stages and the band filters; the late output gains return to 1.
    void mute();

    Parameters& getParameters() noexcept { return parameters; }

    void processReplacing (const float* inL, const float* inR, float* outL, float* outR, int numSamples);
    void updateFilters();

    const FigureEightReverb& getLateStage() const noexcept { return late; }

private:
    void applyParameters();
    void processChunk (const float* inL, const float* inR, float* outL, float* outR, int n);

    Parameters parameters;
    EarlyReflections early;
    FigureEightReverb late;
    LateBandShaper bands;
    std::array<float, chunkSize> earlyL {}, earlyR {}, lateInL {}, lateInR {}, lateOutL {}, lateOutR {};
    float directLevel = 0.0f;
    double sampleRate = 48000.0;
    Parameters applied { {}, 0 };
    juce::LinearSmoothedValue<float> earlySend, earlyLevel, lateLevel, crossfeed, spin;
};
