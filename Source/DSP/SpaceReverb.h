#pragma once

#include "HaldenHallDSP.h"
#include "HaldenPlateDSP.h"
#include "HaldenRoomDSP.h"
#include "StageMix.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

// The reverb frame: runs the engine chosen by spaceType and mixes it with the dry signal.
class SpaceReverb
{
public:
    enum Type
    {
        room = 0,
        hall = 1,
        plate = 2
    };

    static constexpr double smoothingSeconds = StageMix::rampSeconds;

    struct Settings
    {
        std::atomic<int> type { room };
        std::atomic<float> tail { 1.0f };  // s
        std::atomic<float> width { 0.5f };
        std::atomic<int> changeCount { 0 };
    };

    SpaceReverb();

    void prepare (double newSampleRate, int maxBlockSize);

    // Mutes every engine; the next block starts from silence.
    void release();

    void setParameters (int type, float tailSeconds, float width) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    const HaldenRoomDSP& getRoom() const noexcept { return roomEngine; }
    const HaldenHallDSP& getHall() const noexcept { return hallEngine; }
    const HaldenPlateDSP& getPlate() const noexcept { return plateEngine; }

    // mix and gainDb are spaceMix and spaceGain, read by the caller for this block; the stage ramps to them.
    // wet is the processor's two-channel reverb buffer of at least numSamples.
    void process (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& wet, int numSamples, float mix, float gainDb);

private:
    void runEngine (const float* inL, const float* inR, float* outL, float* outR, int numSamples);
    void applySettings (int changeCount);
    void muteEngines();

    Settings settings;
    HaldenRoomDSP roomEngine;
    HaldenHallDSP hallEngine;
    HaldenPlateDSP plateEngine;
    int appliedType = room;
    float appliedTail = 1.0f, appliedWidth = 0.5f;
    int appliedChangeCount = 0;
    StageMix mixer;
    double sampleRate = 48000.0;
    int maxBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceReverb)
};
