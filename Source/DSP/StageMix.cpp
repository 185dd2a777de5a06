/*
 * Runs a stage's mix ramps block by block. prepare resets both ramps and arms the first-block
 * flag. startBlock limits the mix, settles the flags and returns rest, run or restart.
 * setWetGainDb and setRampTarget then jump on the first block or a restart, and glide otherwise.
 * startBlock must come before setWetGainDb, which reads the flag it sets.
 */
#include "StageMix.h"

void StageMix::prepare (double sampleRate) noexcept
{
    mixSmoother.reset (sampleRate, rampSeconds);
    wetGainDbSmoother.reset (sampleRate, rampSeconds);
    prepared = true;
}

StageMix::Step StageMix::startBlock (float mix) noexcept
{
    // For example, 1.5 gives 1, and -0.2 gives 0; a NaN also gives 0, since its comparison with 0
    // is false.
    const float targetMix = mix > 0.0f ? juce::jmin (mix, 1.0f) : 0.0f;
    // prepared is cleared right after, so only the first startBlock after prepare sees firstBlock
    // true.
    firstBlock = prepared;
    prepared = false;

    // A stage that rested at mix 0 starts again from cleared state, so that its fade-in replays nothing old.
    restarting = targetMix > 0.0f && (firstBlock || mixSmoother.getCurrentValue() <= 0.0f);
    setRampTarget (mixSmoother, targetMix);

    // A fade towards 0 still runs until the ramp ends; rest comes only once it has arrived.
    if (targetMix <= 0.0f && ! mixSmoother.isSmoothing())
        return rest;
    return restarting ? restart : run;
}

void StageMix::setWetGainDb (float gainDb) noexcept
{
    if (restarting)
        wetGainDbSmoother.setCurrentAndTargetValue (gainDb);
    else
        wetGainDbSmoother.setTargetValue (gainDb);
}

void StageMix::setRampTarget (juce::SmoothedValue<float>& ramp, float target) const noexcept
{
    if (firstBlock)
        ramp.setCurrentAndTargetValue (target);
    else
        ramp.setTargetValue (target);
}
