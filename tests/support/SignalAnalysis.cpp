/*
 * Turns test signals and rendered audio into single measurements: level, pitch, tone amplitude,
 * band energy, delays, onsets and decay times. The functions only read their input, and each
 * vector overload forwards to its pointer form. powerSpectrum feeds bandEnergy and
 * spectralCentroidHz, rms feeds levelSlopeDecaySeconds, peak feeds onsetIndex, and envelope feeds
 * envelopeDelay. The local DecayFit turns (seconds, dB) points into a time to fall 60 dB for both
 * decay measures.
 */
#include "SignalAnalysis.h"

#include <juce_dsp/juce_dsp.h>
#include <cmath>
#include <numeric>

namespace measure
{
std::vector<float> sine (double frequencyHz, double sampleRate, int numSamples, float amplitude, double phase)
{
    std::vector<float> out ((size_t) numSamples);
    // w is the phase step in radians per sample. For example, 1 kHz at 48 kHz gives about 0.1309.
    const double w = juce::MathConstants<double>::twoPi * frequencyHz / sampleRate;
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (w * i + phase);
    return out;
}

std::vector<float> whiteNoise (int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) numSamples);
    for (auto& s : out)
        s = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    return out;
}

double rms (const float* data, int numSamples)
{
    if (numSamples <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += (double) data[i] * data[i];
    return std::sqrt (sum / numSamples);
}

double rms (const std::vector<float>& data) { return rms (data.data(), (int) data.size()); }

float peak (const float* data, int numSamples)
{
    float p = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const float magnitude = std::abs (data[i]);
        if (std::isnan (magnitude))
            return magnitude; // a comparison would skip it and hide the fault
        p = std::max (p, magnitude);
    }
    return p;
}

float peak (const std::vector<float>& data) { return peak (data.data(), (int) data.size()); }

// Zero or negative gain gives a finite floor of -1000 dB instead of -infinity.
double toDb (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -1000.0; }

double estimatePitchHz (const float* data, int numSamples, double sampleRate, double minHz, double maxHz)
{
    // The lag range comes from the frequency range. For example, at 48 kHz with 50..2000 Hz it is
    // 24..960 samples, and maxLag is further capped at half the data.
    const int minLag = std::max (2, (int) std::floor (sampleRate / maxHz));
    const int maxLag = std::min (numSamples / 2, (int) std::ceil (sampleRate / minHz));
    if (maxLag <= minLag + 2)
        return 0.0;

    // The window is fixed so that even lag maxLag + 1 reads no further than the last sample:
    // (window - 1) + maxLag + 1 = numSamples - 1. It also keeps every lag scored over the same
    // number of terms.
    const int window = numSamples - maxLag - 1;
    // Lags from minLag - 1 to maxLag + 1 are scored so that each candidate has both neighbours for
    // the peak test and the parabola.
    std::vector<double> nacf ((size_t) maxLag + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double cross = 0.0, e0 = 0.0, e1 = 0.0;
        for (int i = 0; i < window; ++i)
        {
            cross += (double) data[i] * data[i + lag];
            e0 += (double) data[i] * data[i];
            e1 += (double) data[i + lag] * data[i + lag];
        }
        nacf[(size_t) lag] = (e0 > 0.0 && e1 > 0.0) ? cross / std::sqrt (e0 * e1) : 0.0;
    }

    // The first peak that comes close to the best one avoids picking a multiple of the period.
    double best = 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, nacf[(size_t) lag]);
    if (best <= 0.0)
        return 0.0; // silence: every lag would pass the test below and the shortest would read as maxHz

    int chosen = -1;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        // The candidate must be a local maximum within 90% of the best. For a period of 100
        // samples there are peaks near 100, 200 and so on, and the first one, 100, is taken.
        if (nacf[(size_t) lag] >= 0.9 * best && nacf[(size_t) lag] >= nacf[(size_t) lag - 1] && nacf[(size_t) lag] >= nacf[(size_t) lag + 1])
        {
            chosen = lag;
            break;
        }
    }
    if (chosen < 0)
        return 0.0;

    // A parabola through the three points gives the peak's fractional offset. For example, y0 =
    // 0.8, y1 = 0.9 and y2 = 0.85 give denom = -0.15 and offset = 0.5 * (-0.05) / (-0.15) ≈ 0.167.
    const double y0 = nacf[(size_t) chosen - 1], y1 = nacf[(size_t) chosen], y2 = nacf[(size_t) chosen + 1];
    const double denom = y0 - 2.0 * y1 + y2;
    const double offset = std::abs (denom) > 1e-12 ? 0.5 * (y0 - y2) / denom : 0.0;
    return sampleRate / (chosen + offset);
}

double estimatePitchHz (const std::vector<float>& data, double sampleRate, double minHz, double maxHz)
{
    return estimatePitchHz (data.data(), (int) data.size(), sampleRate, minHz, maxHz);
}

double toneAmplitude (const float* data, int numSamples, double frequencyHz, double sampleRate)
{
    if (numSamples <= 0)
        return 0.0;
    const double w = juce::MathConstants<double>::twoPi * frequencyHz / sampleRate;
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (numSamples - 1));
        re += hann * data[i] * std::cos (w * i);
        im -= hann * data[i] * std::sin (w * i);
        windowSum += hann;
    }
    // Dividing by windowSum undoes the window's average gain. The factor 2 restores the half of a
    // real sine's energy that sits at the negative frequency.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

double toneAmplitude (const std::vector<float>& data, double frequencyHz, double sampleRate)
{
    return toneAmplitude (data.data(), (int) data.size(), frequencyHz, sampleRate);
}

std::vector<double> powerSpectrum (const float* data, int numSamples, int order)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    // The work buffer is twice the size, as the real-only transform needs. Samples past numSamples
    // stay zero, and samples past size are ignored.
    std::vector<float> work ((size_t) size * 2, 0.0f);
    for (int i = 0; i < std::min (size, numSamples); ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (size - 1));
        work[(size_t) i] = (float) (hann * data[i]);
    }
    // With only non-negative frequencies requested, the result holds interleaved (re, im) pairs
    // for bins 0..size/2.
    fft.performRealOnlyForwardTransform (work.data(), true);

    std::vector<double> power ((size_t) size / 2 + 1);
    for (int k = 0; k <= size / 2; ++k)
    {
        const double re = work[(size_t) (2 * k)], im = work[(size_t) (2 * k + 1)];
        power[(size_t) k] = re * re + im * im;
    }
    return power;
}

double bandEnergy (const float* data, int numSamples, double sampleRate, double loHz, double hiHz, int order)
{
    const auto power = powerSpectrum (data, numSamples, order);
    // Bin k sits at k * binHz. For example, order 14 at 44.1 kHz gives about 2.69 Hz per bin.
    const double binHz = sampleRate / (double) (1 << order);
    double sum = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        const double f = (double) k * binHz;
        if (f >= loHz && f <= hiHz)
            sum += power[k];
    }
    return sum;
}

int findDelay (const float* reference, const float* delayed, int numSamples, int maxLag)
{
    int bestLag = 0;
    // Any sum beats this start, so lag 0 is always scored. The strict > keeps the shorter lag on a
    // tie.
    double best = -1.0e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        // The sum is not normalised and covers only numSamples - lag terms.
        for (int i = 0; i + lag < numSamples; ++i)
            sum += (double) reference[i] * delayed[i + lag];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

int firstAbove (const float* data, int numSamples, float threshold)
{
    for (int i = 0; i < numSamples; ++i)
        if (std::abs (data[i]) > threshold)
            return i;
    return -1;
}

namespace
{
// Least-squares line through (seconds, dB) points; the time it takes to fall by 60 dB.
struct DecayFit
{
    void add (double t, double db)
    {
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }

    double t60Seconds() const
    {
        if (count < 2)
            return 0.0;
        // This is the least-squares slope in dB per second. For example, -120 dB/s gives a decay
        // time of 60 / 120 = 0.5 s.
        const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
        // A flat or rising fit counts as no decay and returns 0.
        return slope < 0.0 ? -60.0 / slope : 0.0;
    }

    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
};
} // namespace

double t30Seconds (const float* ir, int numSamples, double sampleRate)
{
    std::vector<double> energy ((size_t) numSamples);
    double acc = 0.0;
    // This is the Schroeder backward integral: energy[i] holds the energy from i to the end, and
    // acc ends as the total.
    for (int i = numSamples - 1; i >= 0; --i)
    {
        acc += (double) ir[i] * ir[i];
        energy[(size_t) i] = acc;
    }
    // A silent response returns 0 before the division by acc below.
    if (acc <= 0.0)
        return 0.0;

    // Line through the -5..-35 dB part of the decay curve.
    DecayFit fit;
    for (int i = 0; i < numSamples; ++i)
    {
        // The 1e-300 term keeps log10 finite where the remaining energy has reached zero at the
        // tail.
        const double db = 10.0 * std::log10 (energy[(size_t) i] / acc + 1e-300);
        if (db <= -5.0 && db >= -35.0)
            fit.add (i / sampleRate, db);
    }
    return fit.t60Seconds();
}

std::vector<float> octaveBand (const float* data, int numSamples, double sampleRate, double centreHz)
{
    using Coeffs = juce::dsp::IIR::Coefficients<float>;
    // The band edges sit half an octave either side of the centre. For example, a 1 kHz centre
    // gives about 707..1414 Hz.
    const double lo = centreHz / std::sqrt (2.0), hi = centreHz * std::sqrt (2.0);
    juce::dsp::IIR::Filter<float> hp1, hp2, lp1, lp2;
    // Each pair of identical second-order sections shares one coefficient set. The filters are
    // made fresh here, so every call starts from zero state.
    hp1.coefficients = hp2.coefficients = Coeffs::makeHighPass (sampleRate, (float) lo);
    lp1.coefficients = lp2.coefficients = Coeffs::makeLowPass (sampleRate, (float) hi);
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = lp2.processSample (lp1.processSample (hp2.processSample (hp1.processSample (data[i]))));
    return out;
}

std::vector<float> thirdOctaveBand (const float* data, int numSamples, double sampleRate, double centreHz)
{
    const double r = std::pow (2.0, 1.0 / 3.0);
    // r ≈ 1.26, so q ≈ 1.1225 / 0.26 ≈ 4.32.
    const auto q = (float) (std::sqrt (r) / (r - 1.0));
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeBandPass (sampleRate, (float) centreHz, q);
    // Each section has unity gain at the centre, so the cascade of three keeps unity there while
    // its skirts fall three times as steeply.
    juce::dsp::IIR::Filter<float> sections[3] { juce::dsp::IIR::Filter<float> (coefficients), juce::dsp::IIR::Filter<float> (coefficients),
                                                juce::dsp::IIR::Filter<float> (coefficients) };
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = sections[2].processSample (sections[1].processSample (sections[0].processSample (data[i])));
    return out;
}

double correlation (const float* a, const float* b, int numSamples)
{
    double ma = 0, mb = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        ma += a[i];
        mb += b[i];
    }
    ma /= numSamples;
    mb /= numSamples;
    double sab = 0, saa = 0, sbb = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    // A constant signal has no variance and reads 0 rather than dividing by zero.
    return (saa > 0 && sbb > 0) ? sab / std::sqrt (saa * sbb) : 0.0;
}

double energyCentroid (const float* data, int numSamples)
{
    double energy = 0.0, moment = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double e = (double) data[i] * data[i];
        energy += e;
        moment += e * i;
    }
    return energy > 0.0 ? moment / energy : -1.0;
}

int onsetIndex (const float* data, int numSamples, float fraction)
{
    const float threshold = fraction * peak (data, numSamples);
    // A silent input, or a zero fraction, gives a zero threshold and returns -1.
    if (threshold <= 0.0f)
        return -1;
    for (int i = 0; i < numSamples; ++i)
        if (std::abs (data[i]) >= threshold)
            return i;
    return -1;
}

double periodicity (const float* data, int numSamples, double lagSamples)
{
    const int whole = (int) lagSamples;
    const double frac = lagSamples - whole;
    double cross = 0.0, e0 = 0.0, e1 = 0.0;
    for (int i = 0; i + whole + 1 < numSamples; ++i)
    {
        // Linear interpolation gives the fractional lag. For example, lag 100.25 takes 0.75 of x[i
        // + 100] and 0.25 of x[i + 101].
        const double lagged = (1.0 - frac) * data[i + whole] + frac * data[i + whole + 1];
        cross += data[i] * lagged;
        e0 += (double) data[i] * data[i];
        e1 += lagged * lagged;
    }
    return (e0 > 0.0 && e1 > 0.0) ? cross / std::sqrt (e0 * e1) : 0.0;
}

double spectralCentroidHz (const float* data, int numSamples, double sampleRate, double loHz, double hiHz, int order)
{
    const auto power = powerSpectrum (data, numSamples, order);
    const double binHz = sampleRate / (double) (1 << order);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        const double f = (double) k * binHz;
        if (f >= loHz && f <= hiHz)
        {
            weighted += f * power[k];
            total += power[k];
        }
    }
    return total > 0.0 ? weighted / total : 0.0;
}

double levelSlopeDecaySeconds (const float* data, int numSamples, double sampleRate, double blockSeconds)
{
    // The block length is rounded and kept at one sample or more. For example, 0.05 s at 48 kHz is
    // 2400 samples.
    const int block = std::max (1, (int) std::lround (blockSeconds * sampleRate));
    DecayFit fit;
    // A trailing partial block is left out.
    for (int i = 0; i + block <= numSamples; i += block)
    {
        const double level = rms (data + i, block);
        // Silent blocks are skipped because their log would be -infinity. Each point is placed at
        // its block's centre time.
        if (level > 0.0)
            fit.add ((i + 0.5 * block) / sampleRate, 20.0 * std::log10 (level));
    }
    return fit.t60Seconds();
}

std::vector<float> toneBurst (int numSamples, int onset, int length, double hz, double sampleRate)
{
    std::vector<float> burst ((size_t) numSamples, 0.0f);
    for (int i = 0; i < length && onset + i < numSamples; ++i)
    {
        // The Hann window spans length samples, and the sine's phase restarts at onset.
        const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / length);
        burst[(size_t) (onset + i)] = (float) (0.5 * window * std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));
    }
    return burst;
}

int peakIndex (const float* data, int numSamples)
{
    int index = 0;
    // Ties keep the earliest index, and empty input returns 0.
    for (int i = 1; i < numSamples; ++i)
        if (std::abs (data[i]) > std::abs (data[index]))
            index = i;
    return index;
}

std::vector<float> envelope (const float* data, int numSamples, double periodSamples)
{
    const int span = std::max (1, (int) std::lround (periodSamples));
    std::vector<float> result ((size_t) numSamples, 0.0f);
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        sum += (double) data[i] * data[i];
        // This is a running sum of squares over the last span samples. Before span samples have
        // arrived it is still divided by span, so the envelope ramps up from the start.
        if (i >= span)
            sum -= (double) data[i - span] * data[i - span];
        // The max with zero absorbs tiny negative values left by rounding in the running
        // subtraction.
        result[(size_t) i] = (float) std::sqrt (std::max (0.0, sum / span));
    }
    return result;
}

int envelopeDelay (const std::vector<float>& reference, const float* output, int numOutput, double periodSamples,
                   int expected, int searchFrames)
{
    const auto referenceEnvelope = envelope (reference.data(), (int) reference.size(), periodSamples);
    const auto outputEnvelope = envelope (output, numOutput, periodSamples);

    int first = 0, last = (int) reference.size() - 1;
    // Only the part between the reference envelope's first and last non-zero samples is
    // correlated.
    while (first < last && referenceEnvelope[(size_t) first] == 0.0f)
        ++first;
    while (last > first && referenceEnvelope[(size_t) last] == 0.0f)
        --last;

    int bestLag = expected;
    // Envelopes are non-negative, so the first lag's sum always beats -1. Ties keep the earlier
    // lag, and terms that fall outside output are left out.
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
} // namespace measure
