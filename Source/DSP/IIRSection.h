#pragma once

#include <juce_dsp/juce_dsp.h>
#include <array>

// A first- or second-order IIR filter with the interface and the arithmetic of juce::dsp::IIR::Filter
// (the same coefficients object, the same operations per sample in the same order, the same reset when
// the coefficients change order), but inline: JUCE's processSample is an out-of-line call that also
// looks the order up through another call on every sample.
template <typename SampleType>
class IIRSection
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<SampleType>;
    static constexpr size_t maxOrder = 2;

    IIRSection() { reset(); }

    void reset() noexcept
    {
        order = currentOrder();
        state.fill (SampleType (0));
    }

    SampleType processSample (SampleType sample) noexcept
    {
        if (order != currentOrder())
            reset();

        return step (coefficients->coefficients.begin(), state, order, sample);
    }

    // The filter with its coefficients and state in locals, for loops that run it beside other work: the
    // compiler keeps them in registers instead of reloading them after every store. Take one for a run of
    // samples over which the coefficients stay, and hand it back with store().
    class Runner
    {
    public:
        SampleType processSample (SampleType sample) noexcept { return step (c.data(), state, order, sample); }

    private:
        friend class IIRSection;
        std::array<SampleType, 2 * maxOrder + 1> c {};
        std::array<SampleType, maxOrder> state {};
        size_t order = 1;
    };

    // What processSample() would first do (a reset if the order changed), then the runner.
    Runner runner() noexcept
    {
        if (order != currentOrder())
            reset();
        Runner r;
        const auto* source = coefficients->coefficients.begin();
        std::copy (source, source + 2 * order + 1, r.c.begin());
        r.state = state;
        r.order = order;
        return r;
    }

    void store (const Runner& r) noexcept { state = r.state; }

    typename Coefficients::Ptr coefficients { new Coefficients (1, 0, 1, 0) };

private:
    // One sample through the transposed direct form II, as juce::dsp::IIR::Filter computes it.
    static SampleType step (const SampleType* c, std::array<SampleType, maxOrder>& state, size_t order, SampleType sample) noexcept
    {
        const auto output = (c[0] * sample) + state[0];
        if (order == 2)
        {
            state[0] = (c[1] * sample) - (c[3] * output) + state[1];
            state[1] = (c[2] * sample) - (c[4] * output);
        }
        else
        {
            state[0] = (c[1] * sample) - (c[2] * output);
        }
        return output;
    }

    size_t currentOrder() const noexcept
    {
        const auto coefficientOrder = (size_t) (coefficients->coefficients.size() - 1) / 2;
        jassert (coefficientOrder >= 1 && coefficientOrder <= maxOrder);
        return coefficientOrder;
    }

    size_t order = 1;
    std::array<SampleType, maxOrder> state {};
};
