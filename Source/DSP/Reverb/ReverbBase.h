#pragma once

#include "ReverbDelay.h"

// Common frame of the reverb stages: sample rate, room-size factor, pre-delay, dry, wet and width.
// Memory is allocated in setSampleRate() only; every other setter works within it.
class ReverbBase
{
public:
    virtual ~ReverbBase() = default;

    // Allocates every line for the largest room size; ignored when fs <= 0.
    void setSampleRate (double fs);
    double getSampleRate() const noexcept { return sampleRate; }

    // Scales the network lengths (not modulation depths, spin combs or pre-delay); ignored when x <= 0.
    void setRoomSizeFactor (double x);
    double getRoomSizeFactor() const noexcept { return roomSize; }

    // Positive values delay the wet path, negative ones the dry path.
    void setPreDelay (double ms);
    double getPreDelay() const noexcept { return preDelayMs; }

    void setDry (float gain) noexcept { dry = gain; }
    void setWet (float gain) noexcept;
    void setWidth (float w) noexcept;
    float getDry() const noexcept { return dry; }
    float getWet() const noexcept { return wet; }
    float getWidth() const noexcept { return width; }

    // Clears every line and filter state, and restarts modulation.
    void mute();

    virtual void processReplace (const float* inL, const float* inR, float* outL, float* outR, int numSamples) = 0;

    static constexpr double maxRoomSizeFactor = 1.0;
    static constexpr double maxPreDelayMs = 250.0;

protected:
    virtual void allocateNetwork() = 0;
    virtual void updateNetwork() = 0; // lengths and coefficients for the current rate and size
    virtual void clearNetwork() = 0;

    // Pre-delay and the stereo mix of the wet signals with the (possibly delayed) inputs.
    void mixOutput (float wetL, float wetR, float inL, float inR, float& outL, float& outR) noexcept
    {
        wetL = wetDelayL.process (wetL);
        wetR = wetDelayR.process (wetR);
        inL = dryDelayL.process (inL);
        inR = dryDelayR.process (inR);
        outL = wet1 * wetL + wet2 * wetR + dry * inL;
        outR = wet1 * wetR + wet2 * wetL + dry * inR;
    }

    void updateWetGains() noexcept;

    double sampleRate = 48000.0;
    double roomSize = 1.0;
    double preDelayMs = 0.0;
    float dry = 1.0f, wet = 1.0f, width = 1.0f;
    float wet1 = 1.0f, wet2 = 0.0f;
    ReverbDelay wetDelayL, wetDelayR, dryDelayL, dryDelayR;

private:
    void applyPreDelay() noexcept;
};
