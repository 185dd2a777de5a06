/*
 * Declares the hall engine, whose settings are a plain array of sixteen values plus a change
 * counter that the caller raises after editing them; processing runs in chunks sized to fixed
 * scratch arrays.
 */
#pragma once

#include "Reverb/EarlyReflections.h"
#include "Reverb/FdnReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

// Hall engine: early reflections feeding an eight-line delay network with a three-band decay.
class HaldenHallDSP
{
public:
    struct Parameters
    {
        // Among the defaults, h[1], the direct level, is 0, h[4], the size, is 0.8, h[8], the
        // RT60, is 2.5 and h[9], the low crossover, is 200 Hz.
        std::array<float, 16> h { 1.0f, 0.0f, 1.0f, 1.0f, 0.8f, 1.0f, 0.0f, 0.75f, 2.5f, 200.0f, 1.0f, 6000.0f, 1.0f, 0.3f, 0.05f, 0.15f };
        int changeCount = 0;
    };

    // This is also the length of each scratch array, so a chunk never overruns them.
    static constexpr int chunkSize = 1024; // samples

    void prepare (double newSampleRate);
    void mute();

    Parameters& getParameters() noexcept { return parameters; }

    void processReplacing (const float* inL, const float* inR, float* outL, float* outR, int numSamples);

    const FdnReverb& getLateStage() const noexcept { return late; }

private:
    void applyParameters();
    void processChunk (const float* inL, const float* inR, float* outL, float* outR, int n);

    Parameters parameters;
    EarlyReflections early;
    FdnReverb late;
    std::array<float, chunkSize> earlyL {}, earlyR {}, lateInL {}, lateInR {}, lateOutL {}, lateOutR {};
    float earlySend = 0.0f, directLevel = 0.0f, earlyLevel = 0.0f, lateLevel = 0.0f;
    Parameters applied { {}, 0 };
    double sampleRate = 48000.0;
};
