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

        const auto* c = coefficients->coefficients.begin();
        const auto output = (c[0] * sample) + state[0];

        for (size_t j = 0; j + 1 < order; ++j)
            state[j] = (c[j + 1] * sample) - (c[order + j + 1] * output) + state[j + 1];

        state[order - 1] = (c[order] * sample) - (c[order * 2] * output);
        return output;
    }

    typename Coefficients::Ptr coefficients { new Coefficients (1, 0, 1, 0) };

private:
    size_t currentOrder() const noexcept
    {
        const auto coefficientOrder = (size_t) (coefficients->coefficients.size() - 1) / 2;
        jassert (coefficientOrder >= 1 && coefficientOrder <= maxOrder);
        return coefficientOrder;
    }

    size_t order = 1;
    std::array<SampleType, maxOrder> state {};
};
