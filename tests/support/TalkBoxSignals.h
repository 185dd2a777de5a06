#pragma once

#include <vector>

// Carriers and voices for the talkbox tests, and how they measure what came out.
namespace talkboxSignals
{
constexpr double rate44k = 44100.0;

// A band-limited sawtooth of peak 0.5 from the synthesiser's own oscillator.
std::vector<float> sawtooth (double frequencyHz, double sampleRate, int numSamples);

struct Vowel
{
    double formantsHz[3];
};

constexpr Vowel vowelA { { 730.0, 1090.0, 2440.0 } };
constexpr Vowel vowelI { { 270.0, 2290.0, 3010.0 } };

// A pulse train at pitchHz through three two-pole formant resonators, switching vowel every segment; peak 0.5.
std::vector<float> syntheticVoice (const std::vector<Vowel>& vowels, int segmentSamples, double pitchHz, double sampleRate);

// A voice whose first difference is white noise of the given RMS, as the talkbox's pre-emphasis sees it.
std::vector<float> brownVoice (int numSamples, float differenceRms);

// Transform length that gives about 190 ms at every rate.
int spectrumOrder (double sampleRate);

// dB of the energy between loHz and hiHz over the first 2^spectrumOrder samples.
double bandDb (const float* data, double sampleRate, double loHz, double hiHz);

// Energy in the second formant region of "i" against that of "a", and the same for the first formant.
struct Envelope
{
    double f2Tilt; // dB: 2000..2600 Hz over 900..1300 Hz
    double f1Tilt; // dB: 200..400 Hz over 600..900 Hz
};

Envelope envelopeOf (const float* data, double sampleRate = rate44k);
} // namespace talkboxSignals
