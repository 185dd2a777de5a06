/*
 * The caller edits the sixteen values through getParameters and raises their changeCount.
 * processReplacing compares that count with the applied copy once per call and then maps the
 * values onto four clamped levels and the settings of both stages. Audio runs in chunks of up to
 * 1024 samples. The early output times the send, plus the dry input, feeds the late network, and
 * the output mixes dry, early and late by three levels, with no smoothing and no output clamp.
 */
#include "HaldenHallDSP.h"

void HaldenHallDSP::prepare (double newSampleRate)
{
    // Whatever was played before, a prepared engine starts as a new one.
    parameters = Parameters();
    applied = Parameters { {}, 0 };
    // Both counts start at 0, so applyParameters does not run and these levels stay 0 until the
    // caller changes parameters.changeCount.
    earlySend = directLevel = earlyLevel = lateLevel = 0.0f;

    sampleRate = newSampleRate;
    early.setSampleRate (sampleRate);
    late.setSampleRate (sampleRate);
    mute();
}

void HaldenHallDSP::mute()
{
    early.mute();
    late.mute();
}

void HaldenHallDSP::applyParameters()
{
    const auto& h = parameters.h;
    earlySend = juce::jlimit (0.0f, 1.0f, h[0]);
    directLevel = juce::jlimit (0.0f, 1.0f, h[1]);
    earlyLevel = juce::jlimit (0.0f, 1.0f, h[2]);
    lateLevel = juce::jlimit (0.0f, 1.0f, h[3]);

    // With the default h[4] of 0.8 the early stage gets 0.82 and the late one 0.79 × 0.8 + 0.01 =
    // 0.642; a size that is not positive leaves the previous one in place.
    if (const float earlySize = 0.9f * h[4] + 0.1f; earlySize > 0.0f)
        early.setRoomSizeFactor (earlySize);
    if (const float lateSize = 0.79f * h[4] + 0.01f; lateSize > 0.0f)
        late.setRoomSizeFactor (lateSize);
    early.setWidth (h[5]);
    late.setWidth (h[5]);
    late.setPreDelay (juce::jmax (h[6], 0.1f));
    late.setRt60 (juce::jlimit (0.1f, 20.0f, h[8]));
    late.setInputDiffusion1 (h[7]);
    late.setAllpassFeedback (h[7]);
    // The crossover, and the spin below, are capped at half the sample rate.
    late.setLowCrossover (juce::jmin ((double) h[9], sampleRate / 2.0));
    late.setLowDecayFactor (h[10]);
    late.setLoopDamp (h[11]);
    late.setHighDecayFactor (h[12]);
    late.setSpin (juce::jmin ((double) h[13], sampleRate / 2.0));
    late.setWander (juce::jmax (h[15], 0.0f));
    // A spin factor of exactly 0 is replaced by 0.001.
    late.setSpinFactor (h[14] == 0.0f ? 0.001f : h[14]);

    applied = parameters;
}

void HaldenHallDSP::processReplacing (const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    if (parameters.changeCount != applied.changeCount)
        applyParameters();

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        // A chunk never exceeds 1024, the length of each scratch array.
        const int n = juce::jmin (chunkSize, numSamples - start);
        processChunk (inL + start, inR + start, outL + start, outR + start, n);
    }
}

void HaldenHallDSP::processChunk (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    early.processReplace (inL, inR, earlyL.data(), earlyR.data(), n);
    for (int i = 0; i < n; ++i)
    {
        lateInL[(size_t) i] = earlyL[(size_t) i] * earlySend + inL[i];
        lateInR[(size_t) i] = earlyR[(size_t) i] * earlySend + inR[i];
    }
    late.processReplace (lateInL.data(), lateInR.data(), lateOutL.data(), lateOutR.data(), n);
    for (int i = 0; i < n; ++i)
    {
        outL[i] = inL[i] * directLevel + earlyL[(size_t) i] * earlyLevel + lateOutL[(size_t) i] * lateLevel;
        outR[i] = inR[i] * directLevel + earlyR[(size_t) i] * earlyLevel + lateOutR[(size_t) i] * lateLevel;
    }
}
