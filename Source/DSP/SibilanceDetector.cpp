#include "SibilanceDetector.h"

#include <cmath>

namespace
{
constexpr float detectorHighPassHz = 4000.0f;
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

constexpr float silentHighEnvelope = 0.001f;
constexpr float ratioStart = 0.3f; // share of the high band where the restore begins; full at twice this
constexpr float restoreLevel = 0.7f;

float limitCutoff (double sampleRate, float frequencyHz)
{
    return juce::jmin (frequencyHz, (float) (sampleRate * maxCutoffRatio));
}

float onePole (double sampleRate, float seconds)
{
    return 1.0f - std::exp (-1.0f / ((float) sampleRate * seconds));
}
} // namespace

SibilanceDetector::SibilanceDetector() = default;

void SibilanceDetector::prepare (double newSampleRate, int voiceDelaySamples)
{
    sampleRate = newSampleRate;
    voiceDelay.assign ((size_t) juce::jmax (0, voiceDelaySamples), 0.0f);
    voiceDelayPosition = 0;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    detectorHighPass.coefficients = Coefficients::makeHighPass (sampleRate, limitCutoff (sampleRate, detectorHighPassHz));
    detectorLowPass.coefficients = Coefficients::makeLowPass (sampleRate, limitCutoff (sampleRate, detectorLowPassHz));
    restoreHighPass.coefficients = Coefficients::makeHighPass (sampleRate, limitCutoff (sampleRate, restoreHighPassHz));
    detectorHighPass.reset();
    detectorLowPass.reset();
    restoreHighPass.reset();

    envelopeAttack = onePole (sampleRate, envelopeAttackSeconds);
    envelopeRelease = onePole (sampleRate, envelopeReleaseSeconds);
    gainAttack = onePole (sampleRate, gainAttackSeconds);
    gainRelease = onePole (sampleRate, gainReleaseSeconds);

    delayLength = juce::jmax (1, (int) std::round (lookAheadSeconds * sampleRate));
    delay.setSize (3, delayLength);
    delay.clear();
    delayPosition = 0;

    highEnvelope = lowEnvelope = gain = 0.0f;
}

void SibilanceDetector::setAmount (float newAmount) noexcept
{
    amount.store (juce::jlimit (0.0f, 1.0f, newAmount), std::memory_order_relaxed);
}

int SibilanceDetector::getLookAheadSamples() const noexcept
{
    return juce::jmax (1, (int) std::round (lookAheadSeconds * sampleRate));
}

void SibilanceDetector::process (juce::AudioBuffer<float>& io, const float* voice, int numSamples)
{
    if (numSamples <= 0 || io.getNumChannels() == 0 || delay.getNumSamples() < delayLength)
        return;

    const float m = amount.load (std::memory_order_relaxed);
    float* first = io.getWritePointer (0);
    float* last = io.getWritePointer (io.getNumChannels() - 1);
    float* delayedVoice = delay.getWritePointer (0);
    float* delayedFirst = delay.getWritePointer (1);
    float* delayedLast = delay.getWritePointer (2);

    for (int i = 0; i < numSamples; ++i)
    {
        float v = juce::jlimit (-maxVoiceMagnitude, maxVoiceMagnitude, voice[i]);
        if (! voiceDelay.empty())
        {
            std::swap (v, voiceDelay[voiceDelayPosition]);
            if (++voiceDelayPosition == voiceDelay.size())
                voiceDelayPosition = 0;
        }

        const float high = std::abs (detectorHighPass.processSample (v));
        const float low = std::abs (detectorLowPass.processSample (v));
        highEnvelope += (high > highEnvelope ? envelopeAttack : envelopeRelease) * (high - highEnvelope);
        lowEnvelope += (low > lowEnvelope ? envelopeAttack : envelopeRelease) * (low - lowEnvelope);

        float target = 0.0f;
        if (highEnvelope > silentHighEnvelope)
        {
            const float ratio = highEnvelope / (highEnvelope + lowEnvelope + 1.0e-9f);
            const float t = juce::jlimit (0.0f, 1.0f, (ratio - ratioStart) / ratioStart);
            target = t * t * (3.0f - 2.0f * t);
        }

        gain += (target > gain ? gainAttack : gainRelease) * (target - gain);
        const float mix = gain * m;

        const float dv = delayedVoice[delayPosition];
        const float dFirst = delayedFirst[delayPosition];
        const float dLast = delayedLast[delayPosition];
        delayedVoice[delayPosition] = v;
        delayedFirst[delayPosition] = first[i];
        delayedLast[delayPosition] = last[i];
        if (++delayPosition >= delayLength)
            delayPosition = 0;

        const float s = restoreHighPass.processSample (dv) * restoreLevel * mix;
        first[i] = (1.0f - mix) * dFirst + s;
        last[i] = (1.0f - mix) * dLast + s;
    }
}
