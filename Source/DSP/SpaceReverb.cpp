/*
 * Runs one of three engines (room, hall or plate) on up to two channels, then blends the result
 * into the buffer through StageMix. setParameters() stores type, tail and width in atomics and
 * bumps a counter with release order. process() reads the counter with acquire order and calls
 * applySettings() only when it moved, so engine parameters are written inside process(). A type
 * change mutes every engine first, so the new engine starts from silence.
 */
#include "SpaceReverb.h"

SpaceReverb::SpaceReverb() = default;

void SpaceReverb::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = newMaxBlockSize;

    roomEngine.prepare (sampleRate);
    hallEngine.prepare (sampleRate);
    plateEngine.prepare (sampleRate);

    mixer.prepare (sampleRate);

    // Count 0 marks the defaults as applied. Until setParameters() is called, applySettings()
    // never runs and the engines keep their own parameters.
    appliedType = room;
    appliedTail = 1.0f;
    appliedWidth = 0.5f;
    appliedChangeCount = 0;
}

void SpaceReverb::release()
{
    muteEngines();
}

void SpaceReverb::muteEngines()
{
    roomEngine.mute();
    hallEngine.mute();
    plateEngine.mute();
}

void SpaceReverb::setParameters (int type, float tailSeconds, float width) noexcept
{
    settings.type.store (type, std::memory_order_relaxed);
    settings.tail.store (tailSeconds, std::memory_order_relaxed);
    settings.width.store (width, std::memory_order_relaxed);
    // Release order pairs with the acquire load in process(), making the three relaxed stores
    // visible before the new count is seen.
    settings.changeCount.fetch_add (1, std::memory_order_release);
}

void SpaceReverb::applySettings (int changeCount)
{
    const int type = settings.type.load (std::memory_order_relaxed);
    const float tail = settings.tail.load (std::memory_order_relaxed);
    // Width is clamped to [0, 1] here. Tail is clamped per engine: 20 s for hall, 12 s for plate
    // and 10 s for room.
    const float width = juce::jlimit (0.0f, 1.0f, settings.width.load (std::memory_order_relaxed));

    if (type != appliedType)
        muteEngines();

    if (type == hall)
    {
        auto& p = hallEngine.getParameters();
        p.h[0] = 0.8f;
        p.h[2] = 0.7f;
        p.h[3] = 0.9f;
        p.h[4] = 0.7f;
        p.h[5] = width;
        p.h[6] = 20.0f;
        p.h[7] = 0.75f;
        p.h[8] = juce::jlimit (0.1f, 20.0f, tail);
        p.h[9] = 200.0f;
        p.h[10] = 1.0f;
        p.h[11] = 6000.0f;
        p.h[12] = 0.6f;
        p.h[13] = 0.3f;
        p.h[14] = 0.05f;
        p.h[15] = 0.15f;
        ++p.changeCount;
    }
    else if (type == plate)
    {
        auto& p = plateEngine.getParameters();
        p.size = 0.5f;
        p.width = width;
        p.decay = juce::jlimit (0.1f, 12.0f, tail);
        p.density = 0.9f;
        p.earlyPreDelay = 15.0f;
        p.spin = 0.5f;
        p.modulationDepth = 1.0f;
        p.earlySend = 0.3f;
        p.earlyLevel = 1.0f;
        p.lateLevel = 1.0f;
        p.highBandAttenuation = 0.5f;
        p.lowBandAttenuation = 0.5f;
        p.lowPassHz = 12000.0f;
        p.highPassHz = 120.0f;
        p.dcCutHz = 5.0f;
        p.spinDifference = 0.1f;
        p.spinLimit = 2.5f;
        p.wander = 0.0f;
        ++plateEngine.getChangeCount();
    }
    else
    {
        auto& p = roomEngine.getParameters();
        p.r[0] = 0.7f;
        p.r[2] = 0.6f;
        p.r[3] = 0.8f;
        p.r[4] = 0.5f;
        p.r[5] = width;
        p.r[6] = juce::jlimit (0.1f, 10.0f, tail);
        p.r[7] = 0.6f;
        p.r[9] = 10.0f;
        p.r[10] = 0.2f;
        p.r[12] = 0.5f;
        p.r[13] = 0.25f;
        p.r[14] = 200.0f;
        p.r[15] = 6000.0f;
        ++p.changeCount;
    }

    appliedType = type;
    appliedTail = tail;
    appliedWidth = width;
    // Recording the count means later blocks skip applySettings() until setParameters() runs
    // again.
    appliedChangeCount = changeCount;
}

void SpaceReverb::runEngine (const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    if (appliedType == plate)
    {
        // The denormal guard wraps only the plate and hall engines; the room engine runs without
        // it.
        juce::ScopedNoDenormals noDenormals;
        plateEngine.processReplacing (inL, inR, outL, outR, numSamples);
    }
    else if (appliedType == hall)
    {
        juce::ScopedNoDenormals noDenormals;
        hallEngine.processReplacing (inL, inR, outL, outR, numSamples);
    }
    else
    {
        roomEngine.processReplacing (inL, inR, outL, outR, numSamples);
    }
}

void SpaceReverb::process (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& wet, int numSamples, float mix, float gainDb)
{
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    if (numSamples <= 0 || numChannels == 0)
        return;

    const auto step = mixer.startBlock (mix);
    // A resting mixer leaves the buffer untouched and runs no engine.
    if (step == StageMix::rest)
        return;
    // From silence, so that the fade-in replays no old tail.
    if (step == StageMix::restart)
        muteEngines();

    mixer.setWetGainDb (gainDb);

    wet.clear (0, numSamples);
    const float* inL = buffer.getReadPointer (0);
    // With a mono buffer, both inputs and both outputs point at channel 0, so the engine gets the
    // same signal twice and its two outputs share one channel.
    const float* inR = buffer.getReadPointer (numChannels - 1);
    float* outL = wet.getWritePointer (0);
    float* outR = wet.getWritePointer (numChannels - 1);

    if (const int count = settings.changeCount.load (std::memory_order_acquire); count != appliedChangeCount)
        applySettings (count);

    runEngine (inL, inR, outL, outR, numSamples);

    // Each sample takes fresh dry and wet gains from the mixer. The wet buffer must therefore hold
    // at least numChannels channels of numSamples samples.
    const auto mixChannel = [&] (int c, auto& gains)
    {
        auto* out = buffer.getWritePointer (c);
        const auto* reverb = wet.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = gains.next();
            out[i] = out[i] * g.dry + reverb[i] * g.wet;
        }
    };
    mixer.mixChannels (numChannels, mixChannel);
}
