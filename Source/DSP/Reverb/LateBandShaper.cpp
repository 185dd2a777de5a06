/*
 * Resets LateBandShaper's per-channel filters and designs them, giving both channels one shared
 * low-pass for the input and the output low band, and one high-pass for the output high band.
 */
#include "LateBandShaper.h"

void LateBandShaper::reset()
{
    for (size_t c = 0; c < 2; ++c)
    {
        inputLowPass[c].reset();
        outputHighPass[c].reset();
        outputLowPass[c].reset();
    }
    lateGain = { 1.0f, 1.0f };
}

void LateBandShaper::setBands (double sampleRate, float lowPassHz, float highPassHz, float highGain, float lowGain)
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
    // Each coefficient set is built once and copied into both channels, so the two channels never
    // differ.
    const auto lowPass = Maker::makeFirstOrderLowPass (sampleRate, lowPassHz);
    const auto highPass = Maker::makeFirstOrderHighPass (sampleRate, highPassHz);
    for (size_t c = 0; c < 2; ++c)
    {
        *inputLowPass[c].coefficients = lowPass;
        *outputLowPass[c].coefficients = lowPass;
        *outputHighPass[c].coefficients = highPass;
    }
    highBandGain = highGain;
    lowBandGain = lowGain;
}
