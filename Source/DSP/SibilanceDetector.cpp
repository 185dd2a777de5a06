/*
 * Measures how much of a voice signal is hiss. It then crossfades the first and last output
 * channels toward a high-passed copy of that voice, by that measure times amount. prepare() must
 * run first: it sizes the voice delay and the three-channel look-ahead ring, designs the filters
 * and smoothing coefficients, and resets. process() cuts the buffer into chunks, and
 * processChunk() aligns voice and outputs through the delays before the per-sample detection.
 */
#include "SibilanceDetector.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float detectorHighPassHz = 4000.0f;
// Hiss is judged by comparing the high band above 4 kHz against the low band below 1 kHz.
constexpr float detectorLowPassHz = 1000.0f;
constexpr float restoreHighPassHz = 3000.0f;

// Share of the sample rate a cutoff may reach: at half of it the poles leave the unit circle.
constexpr double maxCutoffRatio = 0.49;

constexpr float envelopeAttackSeconds = 0.0005f;
constexpr float envelopeReleaseSeconds = 0.02f;
constexpr float gainAttackSeconds = 0.001f;
constexpr float gainReleaseSeconds = 0.025f;

// Far above any real voice, yet low enough that no filter state or envelope can overflow.
constexpr float maxVoiceMagnitude = 1.0e30f;

// While the high-band envelope stays below this value the target is 0, so quiet passages never
// open the restore.
constexpr float silentHighEnvelope = 0.001f;
constexpr float ratioStart = 0.3f; // share of the high band where the restore begins; full at twice this
constexpr float restoreLevel = 0.7f;

// At an 8 kHz sample rate, the 4 kHz detector high-pass is lowered to 3920 Hz.
float limitCutoff (double sampleRate, float frequencyHz)
{
    return juce::jmin (frequencyHz, (float) (sampleRate * maxCutoffRatio));
}

float onePole (double sampleRate, float seconds)
{
    // Gives the step of a one-pole smoother for a time constant in seconds. At 48 kHz and 0.02 s,
    // this is 1 − e^(−1/960) ≈ 0.00104 per sample.
    return 1.0f - std::exp (-1.0f / ((float) sampleRate * seconds));
}
} // namespace

SibilanceDetector::SibilanceDetector() = default;

void SibilanceDetector::prepare (double newSampleRate, int voiceDelaySamples, bool withLookAhead)
{
    sampleRate = newSampleRate;
    lookAhead = withLookAhead;
    voiceDelay.assign ((size_t) juce::jmax (0, voiceDelaySamples), 0.0f);
    voiceDelayPosition = 0;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    detectorHighPass.coefficients = Coefficients::makeHighPass (sampleRate, limitCutoff (sampleRate, detectorHighPassHz));
    detectorLowPass.coefficients = Coefficients::makeLowPass (sampleRate, limitCutoff (sampleRate, detectorLowPassHz));
    restoreHighPass.coefficients = Coefficients::makeHighPass (sampleRate, limitCutoff (sampleRate, restoreHighPassHz));
    envelopeAttack = onePole (sampleRate, envelopeAttackSeconds);
    envelopeRelease = onePole (sampleRate, envelopeReleaseSeconds);
    gainAttack = onePole (sampleRate, gainAttackSeconds);
    gainRelease = onePole (sampleRate, gainReleaseSeconds);

    // At 48 kHz the 4 ms look-ahead is 192 samples. The minimum of 1 keeps the ring's modulo from
    // ever being zero.
    delayLength = juce::jmax (1, (int) std::round (lookAheadSeconds * sampleRate));
    // The ring is sized even without look-ahead. process() returns early while it is shorter than
    // delayLength, so an unprepared detector does nothing.
    delay.setSize (3, delayLength);
    reset();
}

void SibilanceDetector::reset() noexcept
{
    std::fill (voiceDelay.begin(), voiceDelay.end(), 0.0f);
    voiceDelayPosition = 0;
    delay.clear();
    delayPosition = 0;
    detectorHighPass.reset();
    detectorLowPass.reset();
    restoreHighPass.reset();
    highEnvelope = lowEnvelope = gain = 0.0f;
}

void SibilanceDetector::setAmount (float newAmount) noexcept
{
    amount.store (juce::jlimit (0.0f, 1.0f, newAmount), std::memory_order_relaxed);
}

int SibilanceDetector::getLookAheadSamples() const noexcept
{
    if (! lookAhead)
        return 0;
    return juce::jmax (1, (int) std::round (lookAheadSeconds * sampleRate));
}

void SibilanceDetector::process (juce::AudioBuffer<float>& io, const float* voice, int numSamples)
{
    if (numSamples <= 0 || io.getNumChannels() == 0 || delay.getNumSamples() < delayLength)
        return;

    float* first = io.getWritePointer (0);
    // With one channel, last stays null and only channel 0 changes. Middle channels are never
    // touched.
    float* last = io.getNumChannels() > 1 ? io.getWritePointer (io.getNumChannels() - 1) : nullptr;
    // Chunking bounds the stack arrays in processChunk(). For example, 600 samples run as 256, 256
    // and 88.
    for (int start = 0; start < numSamples; start += chunkSize)
        processChunk (first + start, last != nullptr ? last + start : nullptr, voice + start, juce::jmin (chunkSize, numSamples - start));
}

// Trades a run of samples with a ring's oldest ones, from position on: at most two runs, split where it wraps.
void SibilanceDetector::swapWithRing (float* samples, float* ring, int ringLength, int position, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        // Each run stops at the end of the ring. For example, position 150 in a 192-sample ring
        // with 100 samples gives runs of 42 and 58, ending at position 58. Each slot hands back
        // the sample stored ringLength samples earlier, so output is delayed by exactly
        // ringLength.
        const int run = juce::jmin (numSamples - done, ringLength - position);
        std::swap_ranges (samples + done, samples + done + run, ring + position);
        done += run;
        position = (position + run) % ringLength;
    }
}

void SibilanceDetector::processChunk (float* first, float* last, const float* voice, int numSamples) noexcept
{
    const float m = amount.load (std::memory_order_relaxed);

    // The delays move samples only, so they run ahead of the detector: the voice waits for the talkbox,
    // then voice and output wait for the look-ahead.
    std::array<float, chunkSize> heard, delayedVoice;
    for (int i = 0; i < numSamples; ++i)
        heard[(size_t) i] = juce::jlimit (-maxVoiceMagnitude, maxVoiceMagnitude, voice[i]);
    if (! voiceDelay.empty())
    {
        swapWithRing (heard.data(), voiceDelay.data(), (int) voiceDelay.size(), (int) voiceDelayPosition, numSamples);
        voiceDelayPosition = (voiceDelayPosition + (size_t) numSamples) % voiceDelay.size();
    }
    // heard is aligned only with the talkbox and drives detection. delayedVoice also waits out the
    // look-ahead, so the gain sees each hiss before it is restored.
    std::copy (heard.begin(), heard.begin() + numSamples, delayedVoice.begin());
    if (lookAhead)
    {
        swapWithRing (delayedVoice.data(), delay.getWritePointer (0), delayLength, delayPosition, numSamples);
        swapWithRing (first, delay.getWritePointer (1), delayLength, delayPosition, numSamples);
        if (last != nullptr)
            swapWithRing (last, delay.getWritePointer (2), delayLength, delayPosition, numSamples);
        // All three rings share one position, so voice and outputs stay delayed by the same
        // amount.
        delayPosition = (delayPosition + numSamples) % delayLength;
    }

    auto highPass = detectorHighPass.runner();
    auto lowPass = detectorLowPass.runner();
    auto restore = restoreHighPass.runner();
    for (int i = 0; i < numSamples; ++i)
    {
        const float v = heard[(size_t) i];
        const float high = std::abs (highPass.processSample (v));
        const float low = std::abs (lowPass.processSample (v));
        // Envelopes rise with the 0.5 ms step and fall with the 20 ms step, so hiss onsets
        // register almost at once.
        highEnvelope += (high > highEnvelope ? envelopeAttack : envelopeRelease) * (high - highEnvelope);
        lowEnvelope += (low > lowEnvelope ? envelopeAttack : envelopeRelease) * (low - lowEnvelope);

        float target = 0.0f;
        if (highEnvelope > silentHighEnvelope)
        {
            // Example: high 0.02 and low 0.03 give ratio 0.4 and t = 0.333. The smoothstep then
            // makes target ≈ 0.26, and a ratio of 0.6 or more gives the full 1.
            const float ratio = highEnvelope / (highEnvelope + lowEnvelope + 1.0e-9f);
            const float t = juce::jlimit (0.0f, 1.0f, (ratio - ratioStart) / ratioStart);
            target = t * t * (3.0f - 2.0f * t);
        }

        gain += (target > gain ? gainAttack : gainRelease) * (target - gain);
        const float mix = gain * m;

        // first and last hold the look-ahead's output here.
        const float s = restore.processSample (delayedVoice[(size_t) i]) * restoreLevel * mix;
        // At mix 1 the channel becomes only the restored hiss. At mix 0 it is left unchanged.
        first[i] = (1.0f - mix) * first[i] + s;
        if (last != nullptr)
            last[i] = (1.0f - mix) * last[i] + s;
    }
    // The filter states held by the runners are written back only after the loop, so the next
    // chunk continues from them.
    detectorHighPass.store (highPass);
    detectorLowPass.store (lowPass);
    restoreHighPass.store (restore);
}
