/*
 * Shapes vowel colour by running each channel through three parallel band-passes tuned to formant
 * frequencies, soft-clipping their weighted sum and adding it back onto the input with a boost and
 * a trim. setCharacter() may run on any thread and only stores three vowel weights. process()
 * turns those weights into formants and band-pass coefficients on each block, then derives the
 * boost and trim from the strongest weight and ramps them geometrically. prepare() resets the
 * filters and smoothers, and the next block then starts at its settings instead of ramping to
 * them.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "IIRSection.h"
#include <array>
#include <atomic>
#include <cmath>

// Three parallel formant band-passes, soft-clipped and added to the signal; character picks the vowel.
template <typename SampleType>
class VowelChangerFormantFilter
{
public:
    static constexpr int numFormants = 3;
    static constexpr double smoothingSeconds = 0.02;

    VowelChangerFormantFilter()
    {
        // Second-order coefficients from the start, so that no filter changes order (and reallocates) later.
        for (auto& filter : filters)
        {
            *filter.coefficients = juce::dsp::IIR::ArrayCoefficients<SampleType>::makeBandPass (44100.0, (SampleType) 1000, q);
            filter.reset();
        }
    }

    void prepare (double newSampleRate)
    {
        sampleRate = (SampleType) newSampleRate;

        for (auto& filter : filters)
            filter.reset();

        // A rate of zero or less leaves the smoothers' ramp lengths as they were.
        if (newSampleRate > 0)
        {
            boostSmoother.reset (newSampleRate, smoothingSeconds);
            trimSmoother.reset (newSampleRate, smoothingSeconds);
        }
        snapSmoothing = true;

        _updateEQCurves();

        if (sampleRate > 0)
        {
            q = (SampleType) 5;
            // The weights return to zero, so until setCharacter() runs again the formants fall
            // back to vowel A (see _updateEQCurves).
            for (auto& weight : weights)
                weight.store (0.0f, std::memory_order_relaxed);
        }
    }

    // Silences the band-pass filters' state (real-time safe).
    void reset() noexcept
    {
        for (auto& filter : filters)
            filter.reset();
    }

    // Maps the character control (0 to 1) onto the three vowel weights (percent); any thread.
    void setCharacter (float x) noexcept
    {
        float weightA = 0.0f, weightB = 0.0f, weightC = 0.0f;

        // Worked values: 0 gives all weights 0; 0.33 gives C 100; 0.5 gives t = 0.5, so C 50 and B
        // 50; 1 gives A 100. Every piece except the first sums to 100, and the first rises from 0.
        if (x < 0.33f)
        {
            weightC = (x / 0.33f) * 100.0f;
        }
        else if (x < 0.67f)
        {
            const float t = (x - 0.33f) / 0.34f;
            weightC = (1.0f - t) * 100.0f;
            weightB = t * 100.0f;
        }
        else
        {
            const float t = (x - 0.67f) / 0.33f;
            weightB = (1.0f - t) * 100.0f;
            weightA = t * 100.0f;
        }

        weights[vowelC].store (weightC, std::memory_order_relaxed);
        weights[vowelB].store (weightB, std::memory_order_relaxed);
        weights[vowelA].store (weightA, std::memory_order_relaxed);
    }

    // Audio thread (and preparation): formants from the weights, then the band-pass coefficients in place.
    void _updateEQCurves() noexcept
    {
        const SampleType a = (SampleType) weights[vowelA].load (std::memory_order_relaxed) / (SampleType) 100;
        const SampleType b = (SampleType) weights[vowelB].load (std::memory_order_relaxed) / (SampleType) 100;
        const SampleType c = (SampleType) weights[vowelC].load (std::memory_order_relaxed) / (SampleType) 100;
        // Dividing by the sum normalises the blend, so the weights need not add to 100.
        const SampleType sum = a + b + c;

        for (int k = 0; k < numFormants; ++k)
        {
            // Below a total of 0.01, as at character 0, vowel A's formants are used. Otherwise
            // each formant is the weight-averaged frequency: C 50 and B 50 give formant 1 =
            // (0.5·300 + 0.5·270) / 1 = 285 Hz.
            formants[(size_t) k] = sum < (SampleType) 0.01
                                       ? vowelTable[vowelA][(size_t) k]
                                       : (a * vowelTable[vowelA][(size_t) k] + b * vowelTable[vowelB][(size_t) k] + c * vowelTable[vowelC][(size_t) k]) / sum;

            // Left and right of a formant share coefficients and differ only in their state.
            const auto coefficients = juce::dsp::IIR::ArrayCoefficients<SampleType>::makeBandPass ((double) sampleRate, formants[(size_t) k], q);
            *filters[(size_t) (2 * k)].coefficients = coefficients;
            *filters[(size_t) (2 * k + 1)].coefficients = coefficients;
        }
    }

    void process (juce::AudioBuffer<SampleType>& buffer, int numSamples) noexcept
    {
        _updateEQCurves();

        std::array<SampleType, numFormants> bandGains;
        // The fixed band gains of 0, -15 and -9 dB become about 1, 0.178 and 0.355.
        for (size_t k = 0; k < bandGains.size(); ++k)
            bandGains[k] = juce::Decibels::decibelsToGain (bandGainsDb[k]);

        const SampleType strongest = (SampleType) juce::jmax (weights[0].load (std::memory_order_relaxed),
                                                              weights[1].load (std::memory_order_relaxed),
                                                              weights[2].load (std::memory_order_relaxed))
                                     / (SampleType) 100;
        // With a strongest weight of 1 the boost is +30 dB (about 31.6) and the trim -15 dB (about
        // 0.178); at 0.5 they are +15 dB (about 5.62) and -7.5 dB (about 0.42).
        const SampleType boost = std::pow ((SampleType) 10, (SampleType) 30 * strongest / (SampleType) 20);
        const SampleType trim = std::pow ((SampleType) 10, (SampleType) -15 * strongest / (SampleType) 20);

        if (snapSmoothing)
        {
            boostSmoother.setCurrentAndTargetValue (boost);
            trimSmoother.setCurrentAndTargetValue (trim);
            snapSmoothing = false;
        }
        else
        {
            boostSmoother.setTargetValue (boost);
            trimSmoother.setTargetValue (trim);
        }

        // Decided once per block; without a ramp the loop uses the plain values and skips the
        // per-sample smoother calls.
        const bool ramping = boostSmoother.isSmoothing() || trimSmoother.isSmoothing();
        // Every channel follows the same ramps; the smoothers end where the last channel left them.
        const auto boostAtStart = boostSmoother;
        const auto trimAtStart = trimSmoother;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            // Channel parity picks the left or the right filter of each formant.
            const size_t side = (size_t) (channel % 2);
            auto band1 = filters[side].runner();
            auto band2 = filters[2 + side].runner();
            auto band3 = filters[4 + side].runner();
            auto* samples = buffer.getWritePointer (channel);
            boostSmoother = boostAtStart;
            trimSmoother = trimAtStart;

            for (int i = 0; i < numSamples; ++i)
            {
                const SampleType x = samples[i];
                SampleType s = bandGains[0] * band1.processSample (x)
                               + bandGains[1] * band2.processSample (x)
                               + bandGains[2] * band3.processSample (x);
                // Limiting to [-1, 1] first keeps the cubic in range: 1.5s - 0.5s³ maps -1, 0 and
                // 1 to -1, 0 and 1, with a slope of 1.5 at zero, so s = 0.5 gives 0.6875.
                s = juce::jlimit ((SampleType) -1, (SampleType) 1, s);

                const double sd = (double) s;
                const auto clipped = juce::jlimit ((SampleType) -1, (SampleType) 1, (SampleType) (1.5 * sd - 0.5 * sd * sd * sd));

                // The clipped formant sum is boosted and added to the untouched input, and the
                // result is then trimmed.
                if (ramping)
                    samples[i] = (clipped * boostSmoother.getNextValue() + x) * trimSmoother.getNextValue();
                else
                    samples[i] = (clipped * boost + x) * trim;
            }
            filters[side].store (band1);
            filters[2 + side].store (band2);
            filters[4 + side].store (band3);
        }

        // Samples were written, so the buffer is no longer reported as cleared.
        buffer.setNotClear();
    }

    SampleType getFormant (int k) const noexcept { return formants[(size_t) k]; }
    float getWeightPercent (int vowel) const noexcept { return weights[(size_t) vowel].load (std::memory_order_relaxed); }
    const IIRSection<SampleType>& getFilter (int index) const noexcept { return filters[(size_t) index]; }

    enum Vowel
    {
        vowelA = 0, // open front, as in "had"
        vowelB = 1, // close front, as in "heed"
        vowelC = 2  // close back, as in "who'd"
    };

private:
    // Rows follow Vowel and columns the three formants, in Hz.
    static constexpr SampleType vowelTable[3][numFormants] = { { 660, 1700, 2400 },
                                                               { 270, 2300, 3000 },
                                                               { 300, 870, 2250 } };

    SampleType sampleRate = (SampleType) 44100;
    SampleType q = (SampleType) 5;
    std::array<std::atomic<float>, 3> weights {}; // percent, indexed by Vowel
    std::array<SampleType, numFormants> formants { (SampleType) 660, (SampleType) 1700, (SampleType) 2400 }; // Hz
    // Gains of the first to third formant bands, in dB.
    std::array<SampleType, numFormants> bandGainsDb { (SampleType) 0, (SampleType) -15, (SampleType) -9 };

    // The boost and trim are powers of the strongest weight, so geometric ramps of both follow one straight ramp of it.
    juce::SmoothedValue<SampleType, juce::ValueSmoothingTypes::Multiplicative> boostSmoother { (SampleType) 1 }, trimSmoother { (SampleType) 1 };
    bool snapSmoothing = true; // the first block after preparation starts at its settings

    // Formant 1 left, formant 1 right, formant 2 left, formant 2 right, formant 3 left, formant 3 right.
    std::array<IIRSection<SampleType>, 2 * numFormants> filters;
};
