#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

// Delay measures for the pitch shifter tests: a pitched signal keeps no waveform to correlate, so
// its delay is read from the envelope of a tone burst.
namespace measure
{
// numSamples of silence with a Hann-shaped tone burst of length frames at hz from onset on.
inline std::vector<float> toneBurst (int numSamples, int onset, int length, double hz, double sampleRate)
{
    std::vector<float> burst ((size_t) numSamples, 0.0f);
    for (int i = 0; i < length && onset + i < numSamples; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / length);
        burst[(size_t) (onset + i)] = (float) (0.5 * window * std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));
    }
    return burst;
}

// RMS over the preceding period of a tone: its envelope, without the ripple at twice its frequency.
inline std::vector<float> envelope (const float* data, int numSamples, double periodSamples)
{
    const int span = juce::jmax (1, juce::roundToInt (periodSamples));
    std::vector<float> result ((size_t) numSamples, 0.0f);
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        sum += (double) data[i] * data[i];
        if (i >= span)
            sum -= (double) data[i - span] * data[i - span];
        result[(size_t) i] = (float) std::sqrt (juce::jmax (0.0, sum / span));
    }
    return result;
}

// Lag, within expected +- searchFrames, at which the envelope of output best matches that of
// reference (a tone with the given period), by cross-correlation over reference's non-silent part.
inline int envelopeDelay (const std::vector<float>& reference, const float* output, int numOutput,
                          double periodSamples, int expected, int searchFrames)
{
    const auto referenceEnvelope = envelope (reference.data(), (int) reference.size(), periodSamples);
    const auto outputEnvelope = envelope (output, numOutput, periodSamples);

    int first = 0, last = (int) reference.size() - 1;
    while (first < last && referenceEnvelope[(size_t) first] == 0.0f)
        ++first;
    while (last > first && referenceEnvelope[(size_t) last] == 0.0f)
        --last;

    int bestLag = expected;
    double best = -1.0;
    for (int lag = expected - searchFrames; lag <= expected + searchFrames; ++lag)
    {
        double sum = 0.0;
        for (int i = first; i <= last; ++i)
            if (i + lag >= 0 && i + lag < numOutput)
                sum += (double) referenceEnvelope[(size_t) i] * outputEnvelope[(size_t) (i + lag)];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

// Index of the sample with the largest magnitude.
inline int peakIndex (const float* data, int numSamples)
{
    int index = 0;
    for (int i = 1; i < numSamples; ++i)
        if (std::abs (data[i]) > std::abs (data[index]))
            index = i;
    return index;
}
} // namespace measure
