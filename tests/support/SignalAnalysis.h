#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// Measuring helpers shared by the tests: each turns rendered audio into one number.
namespace measure
{
//==============================================================================
// Test signals.
std::vector<float> sine (double frequencyHz, double sampleRate, int numSamples, float amplitude = 1.0f, double phase = 0.0);
std::vector<float> whiteNoise (int numSamples, float amplitude = 1.0f, juce::int64 seed = 1);

// numSamples of silence with a Hann-shaped tone burst (peak 0.5) of length samples at hz from onset on.
std::vector<float> toneBurst (int numSamples, int onset, int length, double hz, double sampleRate);

//==============================================================================
// Level.
double rms (const float* data, int numSamples);
double rms (const std::vector<float>& data);
float peak (const float* data, int numSamples);
float peak (const std::vector<float>& data);
double toDb (double gain);

// Index of the sample with the largest magnitude.
int peakIndex (const float* data, int numSamples);

//==============================================================================
// Pitch and spectrum.

// Fundamental by normalised autocorrelation with parabolic refinement, searched in [minHz, maxHz]; 0 for silence.
double estimatePitchHz (const float* data, int numSamples, double sampleRate, double minHz = 50.0, double maxHz = 2000.0);
double estimatePitchHz (const std::vector<float>& data, double sampleRate, double minHz = 50.0, double maxHz = 2000.0);

// Normalised autocorrelation of data at a (fractional) lag: near 1 when data repeats with that period.
double periodicity (const float* data, int numSamples, double lagSamples);

// Amplitude of the component at frequencyHz (Goertzel over a Hann window, scaled so a sine of amplitude a reads a).
double toneAmplitude (const float* data, int numSamples, double frequencyHz, double sampleRate);
double toneAmplitude (const std::vector<float>& data, double frequencyHz, double sampleRate);

// Power spectrum (Hann window, FFT of 2^order points from the start of data), bins 0..N/2.
std::vector<double> powerSpectrum (const float* data, int numSamples, int order);

// Summed power spectrum energy between loHz and hiHz.
double bandEnergy (const float* data, int numSamples, double sampleRate, double loHz, double hiHz, int order = 14);

// Power-weighted mean frequency of data's spectrum between loHz and hiHz: where its spectral envelope sits.
double spectralCentroidHz (const float* data, int numSamples, double sampleRate, double loHz, double hiHz, int order = 14);

// Octave-band (fc / sqrt 2 .. fc * sqrt 2) version of data, by a fourth-order Butterworth band-pass run twice.
std::vector<float> octaveBand (const float* data, int numSamples, double sampleRate, double centreHz);

// A narrow band around centreHz: three band-pass sections with the Q of a third of an octave, unity
// gain at the centre. Where decay time changes quickly with frequency it reads the centre's decay.
std::vector<float> thirdOctaveBand (const float* data, int numSamples, double sampleRate, double centreHz);

//==============================================================================
// Time.

// Lag (in samples, 0..maxLag) at which b best matches a, by cross-correlation.
int findDelay (const float* reference, const float* delayed, int numSamples, int maxLag);

// Index of the first sample whose magnitude exceeds threshold, or -1.
int firstAbove (const float* data, int numSamples, float threshold);

// First index whose magnitude reaches fraction of the signal's peak, or -1: the onset of a tone
// burst, halfway up the ramp that a block transform smears around the true onset.
int onsetIndex (const float* data, int numSamples, float fraction = 0.5f);

// Index of the centre of energy of data (sum of i * x[i]^2 over sum of x[i]^2), or -1 for silence.
double energyCentroid (const float* data, int numSamples);

// RMS over the preceding period of a tone: its envelope, without the ripple at twice its frequency.
std::vector<float> envelope (const float* data, int numSamples, double periodSamples);

// Lag, within expected +- searchFrames, at which the envelope of output best matches that of
// reference (a tone with the given period), by cross-correlation over reference's non-silent part.
// A pitched signal keeps no waveform to correlate, but its envelope survives the shift.
int envelopeDelay (const std::vector<float>& reference, const float* output, int numOutput, double periodSamples,
                   int expected, int searchFrames);

//==============================================================================
// Decay and stereo.

// Decay time (s) extrapolated to -60 dB from the -5 to -35 dB range of the Schroeder backward integral.
double t30Seconds (const float* impulseResponse, int numSamples, double sampleRate);

// Decay time (s) to -60 dB from a least-squares line through the levels of consecutive blocks of data:
// for a stretch of a tail too short, or excited by too few frequencies, for a smooth Schroeder curve.
double levelSlopeDecaySeconds (const float* data, int numSamples, double sampleRate, double blockSeconds = 0.05);

// Pearson correlation of two equally long signals.
double correlation (const float* a, const float* b, int numSamples);
} // namespace measure
