#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The wet/dry mix of an effect stage. The mix and the wet level ramp; the first block after preparation
// starts at its settings; while the mix rests at 0 the stage sleeps, and it starts again from cleared state.
class StageMix
{
public:
    StageMix() = default;

    static constexpr double rampSeconds = 0.02;

    enum Step
    {
        rest, // the mix rests at 0: nothing to do this block
        run,
        restart // the mix leaves 0, or the stage was just prepared: clear the stage's state, then run
    };

    struct Gains
    {
        float dry, wet;
    };

    void prepare (double sampleRate) noexcept;

    // Once a block, before the stage runs; mix is the setting, limited here to 0..1.
    Step startBlock (float mix) noexcept;

    float getTargetMix() const noexcept { return mixSmoother.getTargetValue(); }

    // The wet level for this block: it jumps there on a restart and ramps otherwise.
    void setWetGainDb (float gainDb) noexcept;

    // For a ramp of the stage's own that, like the mix, starts at its target in the first block after preparation.
    void setRampTarget (juce::SmoothedValue<float>& ramp, float target) const noexcept;

    // Calls mixChannel (channel, gains) for each channel, where gains.next() gives the dry and wet gains of the
    // channel's next sample, and gains.ramping says whether they move in this block. Every channel follows the same
    // ramps, so each call must take as many gains as the others.
    template <typename MixChannel>
    void mixChannels (int numChannels, MixChannel&& mixChannel) noexcept
    {
        const float settledWetGain = juce::Decibels::decibelsToGain (wetGainDbSmoother.getTargetValue());

        if (! mixSmoother.isSmoothing() && ! wetGainDbSmoother.isSmoothing())
        {
            const float m = mixSmoother.getTargetValue();
            Settled settled { { 1.0f - m, settledWetGain * m } };
            for (int channel = 0; channel < numChannels; ++channel)
                mixChannel (channel, settled);
            return;
        }

        // The smoothers end where the last channel left them.
        const auto mixAtStart = mixSmoother;
        const auto wetGainAtStart = wetGainDbSmoother;
        for (int channel = 0; channel < numChannels; ++channel)
        {
            mixSmoother = mixAtStart;
            wetGainDbSmoother = wetGainAtStart;
            Ramp ramp { mixSmoother, wetGainDbSmoother, wetGainDbSmoother.isSmoothing(), settledWetGain };
            mixChannel (channel, ramp);
        }
    }

private:
    struct Settled
    {
        static constexpr bool ramping = false;
        Gains gains;

        Gains next() const noexcept { return gains; }
    };

    struct Ramp
    {
        static constexpr bool ramping = true;
        juce::SmoothedValue<float>& mix;
        juce::SmoothedValue<float>& wetGainDb;
        bool wetGainMoving;
        float settledWetGain;

        Gains next() noexcept
        {
            const float m = mix.getNextValue();
            const float wetGain = wetGainMoving ? juce::Decibels::decibelsToGain (wetGainDb.getNextValue()) : settledWetGain;
            return { 1.0f - m, wetGain * m };
        }
    };

    juce::SmoothedValue<float> mixSmoother, wetGainDbSmoother;
    bool prepared = true;    // no block has started since preparation
    bool firstBlock = false; // the current block is the first after preparation
    bool restarting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageMix)
};
