/*
 * The caller edits parameters through getParameters and announces the edit by raising the int
 * returned by getChangeCount. processReplacing checks that count before each call and then passes
 * clamped values to the tank, the early stage and six linear smoothers, recomputing the band
 * filters only when one of their four inputs has moved. Each chunk of up to 256 samples runs
 * through early reflections, band-shaped tank input and the plate tank. The band-shaped tank
 * output then goes through a width control, and the sum is clamped to ±1.1.
 */
#include "HaldenPlateDSP.h"

namespace
{
constexpr double levelRampSeconds = 0.01, modulationRampSeconds = 0.02;
constexpr float minLowPassHz = 2000.0f, maxCutoffFraction = 0.45f;
constexpr float minHighPassHz = 20.0f, maxHighPassHz = 2000.0f;

float gainFromDb (float db) noexcept
{
    return juce::Decibels::decibelsToGain (db, -100.0f);
}
} // namespace

HaldenPlateDSP::HaldenPlateDSP()
{
    bands.setBands (sampleRate, 12000.0f, 120.0f, 1.0f, 1.0f);
}

void HaldenPlateDSP::prepare (double newSampleRate)
{
    // Whatever was played before, a prepared engine starts as a new one: its settings, and the levels they
    // ramp from, at their initial values.
    changeCount = appliedChangeCount = 0;
    parameters = Parameters();
    applied = Parameters();
    for (auto* s : { &earlySend, &earlyLevel, &lateLevel, &spin, &modulationDepth, &width })
        *s = juce::LinearSmoothedValue<float>();
    directLevel = 0.0f;

    sampleRate = newSampleRate;
    early.setSampleRate (sampleRate);
    late.setSampleRate (sampleRate);

    // At 48 kHz the levels ramp over 480 steps and the modulation over 960.
    const int levelSteps = juce::roundToInt (levelRampSeconds * sampleRate);
    for (auto* s : { &earlySend, &earlyLevel, &lateLevel, &width })
        s->reset (levelSteps);
    const int modulationSteps = juce::roundToInt (modulationRampSeconds * sampleRate);
    spin.reset (modulationSteps);
    modulationDepth.reset (modulationSteps);

    mute();
    updateFilters();
}

void HaldenPlateDSP::mute()
{
    early.mute();
    late.mute();
    bands.reset();
}

void HaldenPlateDSP::updateFilters()
{
    const auto fs = (float) sampleRate;
    const float lowPassHz = juce::jlimit (minLowPassHz, juce::jmax (minLowPassHz, maxCutoffFraction * fs), parameters.lowPassHz);
    const float highPassHz = juce::jlimit (minHighPassHz, maxHighPassHz, parameters.highPassHz);
    // At 44.1 kHz the low-pass is capped at 0.45 × 44100 = 19845 Hz, so the default 12000 Hz
    // passes unchanged, and attenuations of 0.5 give −1.5 dB high and −0.75 dB low; the outer jmin
    // keeps the cutoff at or below 0.45 of the rate even when that is under 2000 Hz.
    bands.setBands (sampleRate, juce::jmin (lowPassHz, maxCutoffFraction * fs), highPassHz,
                    gainFromDb (-3.0f * parameters.highBandAttenuation), gainFromDb (-1.5f * parameters.lowBandAttenuation));
}

void HaldenPlateDSP::applyParameters()
{
    const auto& p = parameters;
    const double nyquist = sampleRate / 2.0;

    late.setDcCut (juce::jmin ((double) juce::jlimit (5.0f, 200.0f, p.dcCutHz), nyquist));
    late.setSpinDifference (juce::jmin ((double) juce::jlimit (0.0f, 0.5f, p.spinDifference), nyquist));
    // The limit is held at or above the raw spin and at or below the larger of spin and 10 Hz:
    // with spin 0.5, a limit of 2.5 stays 2.5 and a limit of 20 becomes 10.
    late.setSpinLimit (juce::jmin ((double) juce::jlimit (p.spin, juce::jmax (p.spin, 10.0f), p.spinLimit), nyquist));
    late.setWander (juce::jlimit (0.0f, 1.0f, p.wander));

    earlySend.setTargetValue (juce::jlimit (0.0f, 1.0f, p.earlySend));
    earlyLevel.setTargetValue (juce::jlimit (0.0f, 1.0f, p.earlyLevel));
    lateLevel.setTargetValue (juce::jlimit (0.0f, 1.0f, p.lateLevel));
    modulationDepth.setTargetValue (juce::jlimit (0.0f, 1.0f, p.modulationDepth));
    width.setTargetValue (juce::jlimit (0.0f, 1.0f, p.width));
    spin.setTargetValue (juce::jlimit (0.05f, 5.0f, p.spin));
    directLevel = 0.0f;

    // The default size of 0.5 gives 0.56 early and 0.52 for the tank; a result that is not
    // positive keeps the previous size.
    if (const float earlySize = 0.88f * p.size + 0.12f; earlySize > 0.0f)
        early.setRoomSizeFactor (earlySize);
    if (const float tankSize = 0.94f * p.size + 0.05f; tankSize > 0.0f)
        late.setRoomSizeFactor (tankSize);
    early.setPreDelay (juce::jlimit (0.0f, 250.0f, p.earlyPreDelay));

    // A density of 0.9 gives 0.085; full density gives no diffusion and zero density gives 0.85.
    const float diffusion = 0.85f * (1.0f - p.density);
    late.setInputDiffusion1 (diffusion);
    late.setInputDiffusion2 (diffusion);
    late.setDecayDiffusion1 (diffusion);
    late.setDecayDiffusion2 (diffusion);
    late.setRt60 (juce::jlimit (0.1f, 12.0f, p.decay));

    // The check is against the last applied set, so unchanged filter settings do not recompute the
    // bands.
    if (p.highBandAttenuation != applied.highBandAttenuation || p.lowBandAttenuation != applied.lowBandAttenuation
        || p.lowPassHz != applied.lowPassHz || p.highPassHz != applied.highPassHz)
        updateFilters();

    appliedChangeCount = changeCount;
    applied = parameters;
}

void HaldenPlateDSP::processReplacing (const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    if (changeCount != appliedChangeCount)
        applyParameters();

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - start);
        processChunk (inL + start, inR + start, outL + start, outR + start, n);
    }
}

void HaldenPlateDSP::processChunk (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    early.processReplace (inL, inR, earlyL.data(), earlyR.data(), n);

    // The send is read once per chunk, so it holds for the whole chunk and its ramp advances one
    // step per chunk; spin and modulation depth below behave the same way.
    const float send = earlySend.getNextValue();
    for (int i = 0; i < n; ++i)
    {
        tankInL[(size_t) i] = bands.processInput (0, earlyL[(size_t) i] * send + inL[i]);
        tankInR[(size_t) i] = bands.processInput (1, earlyR[(size_t) i] * send + inR[i]);
    }

    const float spinHz = spin.getNextValue();
    late.setSpin (spinHz > 0.0f ? juce::jmin ((double) spinHz, sampleRate / 2.0) : 0.0);
    // Spin 0.5 Hz gives w = 25 − 23 × 0.45 / 4.95 ≈ 22.9, and so noise1 ≈ 0.0229 at full depth;
    // spin 5 Hz gives w = 2.
    const float w = juce::jlimit (2.0f, 25.0f, 25.0f - 23.0f * (spinHz - 0.05f) / 4.95f);
    const float noise1 = 0.001f * w * modulationDepth.getNextValue();
    late.setModulationNoise1 (noise1);
    late.setModulationNoise2 (1.618f * noise1);

    late.processReplace (tankInL.data(), tankInR.data(), tankOutL.data(), tankOutR.data(), n);

    for (int i = 0; i < n; ++i)
    {
        const float lateL = bands.processOutput (0, tankOutL[(size_t) i]);
        const float lateR = bands.processOutput (1, tankOutR[(size_t) i]);
        const float b = earlyLevel.getNextValue();
        const float c = lateLevel.getNextValue();
        const float s = width.getNextValue();
        // A width of s = 1 keeps each side as the tank gave it, and s = 0 collapses both sides to
        // their mean.
        const float mid = 0.5f * (lateL + lateR);
        const float left = inL[i] * directLevel + earlyL[(size_t) i] * b + (mid + s * (lateL - mid)) * c;
        const float right = inR[i] * directLevel + earlyR[(size_t) i] * b + (mid + s * (lateR - mid)) * c;
        outL[i] = juce::jlimit (-outputLimit, outputLimit, left);
        outR[i] = juce::jlimit (-outputLimit, outputLimit, right);
    }
}
