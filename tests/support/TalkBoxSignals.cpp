/*
 * Builds the carriers and voices that the talkbox tests feed in, and turns their output into dB
 * band measures. sawtooth runs the synthesiser's own oscillator, syntheticVoice filters a pulse
 * train through three cascaded resonators, and brownVoice accumulates white noise with a leak.
 * bandDb and envelopeOf compare spectral energy over a transform whose length spectrumOrder scales
 * with the rate.
 */
#include "TalkBoxSignals.h"

#include "DSP/Synth.h"
#include "DSP/SynthOscillator.h"
#include "DSP/SynthWaveform.h"
#include "SignalAnalysis.h"

#include <cmath>

namespace talkboxSignals
{
std::vector<float> sawtooth (double frequencyHz, double sampleRate, int numSamples)
{
    Synth owner; // keeps the shared tables alive while the oscillator rebuilds
    SynthOscillator osc;
    osc.setShape (SynthWaveform::sawtooth);
    // note is the MIDI note at or below the frequency, and the remainder is given in cents. For
    // example, 450 Hz gives note 69 and about 38.9 cents.
    const int note = 69 + (int) std::floor (12.0 * std::log2 (frequencyHz / 440.0));
    osc.setFrequency (sampleRate, note, 1200.0 * std::log2 (frequencyHz / (440.0 * std::pow (2.0, (note - 69) / 12.0))));
    std::vector<float> out ((size_t) numSamples);
    for (auto& s : out)
        s = 0.5f * osc.nextSample();
    return out;
}

std::vector<float> syntheticVoice (const std::vector<Vowel>& vowels, int segmentSamples, double pitchHz, double sampleRate)
{
    std::vector<float> out ((size_t) segmentSamples * vowels.size(), 0.0f);
    double state[3][2] {};
    // Starting at 1.0 makes the very first sample a pulse.
    double phase = 1.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        phase += pitchHz / sampleRate;
        double x = 0.0;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            x = 1.0;
        }

        const auto& vowel = vowels[i / (size_t) segmentSamples];
        for (int f = 0; f < 3; ++f)
        {
            // The bandwidths are 80, 100 and 120 Hz. The pole radius sets each bandwidth, and each
            // resonator's output feeds the next.
            const double bandwidthHz = 80.0 + 20.0 * f;
            const double radius = std::exp (-juce::MathConstants<double>::pi * bandwidthHz / sampleRate);
            const double theta = juce::MathConstants<double>::twoPi * vowel.formantsHz[f] / sampleRate;
            const double y = (1.0 - radius) * x + 2.0 * radius * std::cos (theta) * state[f][0] - radius * radius * state[f][1];
            state[f][1] = state[f][0];
            state[f][0] = y;
            x = y;
        }
        out[i] = (float) x;
    }

    const float scale = 0.5f / measure::peak (out);
    for (auto& s : out)
        s *= scale;
    return out;
}

int spectrumOrder (double sampleRate)
{
    // For example, 44.1 kHz gives order 13, 8192 samples or about 186 ms, and 96 kHz gives order
    // 14, 16384 samples or about 171 ms.
    return 13 + (int) std::lround (std::log2 (sampleRate / rate44k));
}

double bandDb (const float* data, double sampleRate, double loHz, double hiHz)
{
    const int order = spectrumOrder (sampleRate);
    // This reads the first 2^order samples, so data must hold at least that many. The 1e-30 keeps
    // log10 finite on silence.
    return 10.0 * std::log10 (measure::bandEnergy (data, 1 << order, sampleRate, loHz, hiHz, order) + 1.0e-30);
}

Envelope envelopeOf (const float* data, double sampleRate)
{
    return { bandDb (data, sampleRate, 2000.0, 2600.0) - bandDb (data, sampleRate, 900.0, 1300.0),
             bandDb (data, sampleRate, 200.0, 400.0) - bandDb (data, sampleRate, 600.0, 900.0) };
}

std::vector<float> brownVoice (int numSamples, float differenceRms)
{
    // Uniform noise on [-a, a) has an RMS of a / sqrt 3, so scaling by sqrt 3 gives steps of RMS
    // differenceRms. The fixed seed repeats the same voice on every call.
    const auto steps = measure::whiteNoise (numSamples, differenceRms * std::sqrt (3.0f), 3);
    std::vector<float> voice ((size_t) numSamples);
    float level = 0.0f;
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = level = 0.999f * level + steps[i];
    return voice;
}
} // namespace talkboxSignals
