/*
 * Implements the shared ReverbBase setters. Out-of-range sample rates and room sizes are ignored,
 * and unchanged room sizes and pre-delays are skipped; otherwise a setter stores its value and
 * runs only the hooks it affects. setSampleRate() is the only call that allocates. It runs
 * allocateNetwork(), applyPreDelay(), updateNetwork() and mute() in that order, so lengths are set
 * inside fresh storage and no old samples survive.
 */
#include "ReverbBase.h"

#include <cmath>

void ReverbBase::setSampleRate (double fs)
{
    if (fs <= 0.0)
        return;

    sampleRate = fs;
    // At 48 kHz, 48000·250/1000 = 12000, so each pre-delay line gets capacity 12001.
    const int preDelayCapacity = (int) (fs * maxPreDelayMs / 1000.0) + 1;
    for (auto* line : { &wetDelayL, &wetDelayR, &dryDelayL, &dryDelayR })
        line->allocate (preDelayCapacity);
    allocateNetwork();
    applyPreDelay();
    updateNetwork();
    mute();
}

void ReverbBase::setRoomSizeFactor (double x)
{
    if (x <= 0.0)
        return;
    x = std::min (x, maxRoomSizeFactor);
    if (x == roomSize)
        return;
    roomSize = x;
    updateNetwork();
}

void ReverbBase::setPreDelay (double ms)
{
    ms = std::clamp (ms, -maxPreDelayMs, maxPreDelayMs);
    if (ms == preDelayMs)
        return;
    preDelayMs = ms;
    applyPreDelay();
}

void ReverbBase::applyPreDelay() noexcept
{
    const int samples = (int) (sampleRate * std::abs (preDelayMs) / 1000.0);
    // Only one path is delayed at a time. preDelayMs = −10 at 48 kHz puts 480 samples on the dry
    // lines and length 0 on the wet lines, and length 0 passes samples straight through.
    wetDelayL.setLength (preDelayMs > 0.0 ? samples : 0);
    wetDelayR.setLength (preDelayMs > 0.0 ? samples : 0);
    dryDelayL.setLength (preDelayMs < 0.0 ? samples : 0);
    dryDelayR.setLength (preDelayMs < 0.0 ? samples : 0);
}

void ReverbBase::setWet (float gain) noexcept
{
    wet = gain;
    updateWetGains();
}

void ReverbBase::setWidth (float w) noexcept
{
    width = w;
    updateWetGains();
}

void ReverbBase::updateWetGains() noexcept
{
    // Width 1 gives wet1 = wet and wet2 = 0, so each side keeps its own reverb. Width 0 gives
    // wet/2 to both sides, a mono blend.
    wet1 = wet * (1.0f + width) * 0.5f;
    wet2 = wet * (1.0f - width) * 0.5f;
}

void ReverbBase::mute()
{
    for (auto* line : { &wetDelayL, &wetDelayR, &dryDelayL, &dryDelayR })
        line->clear();
    clearNetwork();
}
