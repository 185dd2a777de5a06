/*
 * Any byte difference between parameters and the last applied copy, checked at each
 * processReplacing call, makes applyParameters map the r array onto smoother targets and
 * late-stage settings. The band filters are recomputed only when r[12] to r[15] have changed. Each
 * chunk of up to 1024 samples runs early reflections, then band-shaped input into the figure-eight
 * stage with spin and crossfeed stepped once per chunk. The band-shaped late output is mixed with
 * the early signal by smoothed levels that step per sample, and clamped to ±1.1.
 */
#include "HaldenRoomDSP.h"

#include <cstring>

namespace
{
constexpr double levelRampSeconds = 0.01, spinRampSeconds = 0.02;
constexpr double bassAllpassHz = 200.0, bassAllpassOctaves = 0.7;
constexpr float maxCutoffFraction = 0.45f; // of the sample rate

float gainFromDb (float db) noexcept
{
    return juce::Decibels::decibelsToGain (db, -100.0f);
}

// Modulation noise that falls as the spin rises: 0.025 at 0.05 Hz, 0.002 at 5 Hz.
float modulationNoiseFor (float spinHz) noexcept
{
    return 0.001f * juce::jlimit (2.0f, 25.0f, 25.0f - 23.0f * (spinHz - 0.05f) / 4.95f);
}
} // namespace

HaldenRoomDSP::HaldenRoomDSP()
{
    bands.setBands (sampleRate, 6000.0f, 200.0f, 1.0f, 1.0f);
}

void HaldenRoomDSP::prepare (double newSampleRate)
{
    // Whatever was played before, a prepared engine starts as a new one: its settings, and the levels they
    // ramp from, at their initial values.
    parameters = Parameters();
    // applied is zeroed rather than defaulted, so the first processReplacing after prepare finds a
    // difference and applies the parameters.
    applied = Parameters { {}, 0 };
    for (auto* s : { &earlySend, &earlyLevel, &lateLevel, &crossfeed, &spin })
        *s = juce::LinearSmoothedValue<float>();

    sampleRate = newSampleRate;
    early.setSampleRate (sampleRate);
    late.setSampleRate (sampleRate);

    const int levelSteps = juce::roundToInt (levelRampSeconds * sampleRate);
    for (auto* s : { &earlySend, &earlyLevel, &lateLevel, &crossfeed })
        s->reset (levelSteps);
    spin.reset (juce::roundToInt (spinRampSeconds * sampleRate));

    mute();
    updateFilters();
}

void HaldenRoomDSP::mute()
{
    early.mute();
    late.mute();
    bands.reset();
}

void HaldenRoomDSP::updateFilters()
{
    const auto& r = parameters.r;
    const auto fs = (float) sampleRate;
    // With the defaults, r[15] = 6000 Hz and r[14] = 200 Hz give the two cutoffs, each capped at
    // 0.45 of the rate, while r[12] = 0.5 gives −10 dB and r[13] = 0.25 gives −2.5 dB.
    bands.setBands (sampleRate, juce::jmin (r[15], maxCutoffFraction * fs), juce::jmin (r[14], maxCutoffFraction * fs),
                    gainFromDb (-20.0f * r[12]), gainFromDb (-10.0f * r[13]));
}

void HaldenRoomDSP::applyParameters()
{
    const auto& r = parameters.r;
    // A width of 1 gives a crossfeed of 0, and a width of 0 gives a crossfeed of 1.
    const float width = juce::jlimit (0.0f, 1.0f, r[5]);

    earlySend.setTargetValue (juce::jlimit (0.0f, 1.0f, r[0]));
    earlyLevel.setTargetValue (juce::jlimit (0.0f, 1.0f, r[2]));
    lateLevel.setTargetValue (juce::jlimit (0.0f, 1.0f, r[3]));
    crossfeed.setTargetValue (1.0f - width);
    directLevel = 0.0f;

    if (const float earlySize = 0.88f * r[4] + 0.12f; earlySize > 0.0f)
        early.setRoomSizeFactor (earlySize);
    // The default r[4] of 0.5 gives 0.56 early and 0.6 late; a result that is not positive keeps
    // the previous size.
    if (const float lateSize = 0.7f * r[4] + 0.25f; lateSize > 0.0f)
        late.setRoomSizeFactor (lateSize);
    early.setPreDelay (juce::jlimit (0.0f, 250.0f, r[9]));
    late.setCrossfeed (1.0f - width);
    late.setInputDiffusion1 (0.95f * r[7]);
    late.setOutputDiffusion1 (0.95f * r[7]);
    late.setRt60 (juce::jlimit (0.1f, 10.0f, r[6]));
    late.resetDecay();

    spin.setTargetValue (juce::jlimit (0.05f, 5.0f, r[10]));
    // The noise follows the spin target rather than the ramping value, so it jumps straight to its
    // new level.
    const float noise = modulationNoiseFor (spin.getTargetValue());
    late.setModulationNoise1 (noise);
    late.setModulationNoise2 (1.618f * noise);
    late.setBassAllpass (bassAllpassHz, bassAllpassOctaves);

    // Only r[12] to r[15] are compared, so the other values never trigger updateFilters.
    if (! std::equal (r.begin() + 12, r.end(), applied.r.begin() + 12))
        updateFilters();
    applied = parameters;
}

void HaldenRoomDSP::processReplacing (const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    juce::ScopedNoDenormals noDenormals;

    // The comparison is bytewise, so any edit to r counts even if the caller never raises
    // changeCount.
    if (std::memcmp (&parameters, &applied, sizeof (Parameters)) != 0)
        applyParameters();

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - start);
        processChunk (inL + start, inR + start, outL + start, outR + start, n);
    }
}

void HaldenRoomDSP::processChunk (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    early.processReplace (inL, inR, earlyL.data(), earlyR.data(), n);

    // The send is read once per chunk, as are spin and crossfeed below, so each holds for the
    // chunk, while earlyLevel and lateLevel step per sample.
    const float send = earlySend.getNextValue();
    for (int i = 0; i < n; ++i)
    {
        lateInL[(size_t) i] = bands.processInput (0, earlyL[(size_t) i] * send + inL[i]);
        lateInR[(size_t) i] = bands.processInput (1, earlyR[(size_t) i] * send + inR[i]);
    }

    late.setSpin (juce::jmin ((double) spin.getNextValue(), sampleRate / 2.0));
    late.setCrossfeed (crossfeed.getNextValue());
    late.processReplace (lateInL.data(), lateInR.data(), lateOutL.data(), lateOutR.data(), n);

    for (int i = 0; i < n; ++i)
    {
        const float lateL = bands.processOutput (0, lateOutL[(size_t) i]);
        const float lateR = bands.processOutput (1, lateOutR[(size_t) i]);
        const float b = earlyLevel.getNextValue();
        const float c = lateLevel.getNextValue();
        const float left = inL[i] * directLevel + earlyL[(size_t) i] * b + lateL * c;
        const float right = inR[i] * directLevel + earlyR[(size_t) i] * b + lateR * c;
        outL[i] = juce::jlimit (-outputLimit, outputLimit, left);
        outR[i] = juce::jlimit (-outputLimit, outputLimit, right);
    }
}
