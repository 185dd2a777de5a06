/*
 * A voice that plays one SynthOscillator with no envelope. startNote sets the pitch and an
 * optional legato glide; renderNextBlock steps the glide per sample and adds velocity-scaled
 * samples to every channel; stopNote silences the voice at once. The shape, unison, bend range,
 * glide length and legato settings are relaxed atomic loads, read each time they are used.
 * applyFrequency is the single path into setFrequency and combines the note, the wheel bend, the
 * glide offset and the transpose. renderPair lets the synthesiser render two steady plain voices
 * together.
 */
#include "SynthVoice.h"
#include "SynthSound.h"
#include "SynthWaveform.h"

#include <cmath>

SynthVoice::SynthVoice()
{
    const int shape = SynthWaveform::indexFromName ("Sawtooth");
    shapeIndex.store (shape, std::memory_order_relaxed);
    oscillator.setShape (shape);
}

SynthVoice::~SynthVoice() = default;

bool SynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<SynthSound*> (sound) != nullptr;
}

float SynthVoice::glideOffsetCents() const noexcept
{
    // Example: a current frequency of 220 Hz towards 440 Hz gives 1200 × log2(0.5) = -1200 cents.
    // The guard covers a voice with no note yet.
    if (targetFrequency <= 0.0f)
        return 0.0f;
    return 1200.0f * std::log2 (currentFrequency / targetFrequency);
}

void SynthVoice::applyFrequency() noexcept
{
    oscillator.setShape (shapeIndex.load (std::memory_order_relaxed));
    // Example: with a range of 2, a wheel of 16383 gives 200 × 8191 / 8192 ≈ 199.98 cents, and
    // 8192 gives 0.
    const double bendCents = ((double) bendRange.load (std::memory_order_relaxed) * 100.0) * (pitchWheel - 8192) / 8192.0;
    // A glide ends on the target: a table made for a lower start pitch would alias once the glide has climbed.
    oscillator.setFrequency (getSampleRate(), note, bendCents + (double) glideOffset,
                             bendCents + juce::jmax (0.0, (double) glideOffset), 100.0 * (double) transpose);
}

void SynthVoice::followUnison() noexcept
{
    const int count = unison.load (std::memory_order_relaxed);
    // setUnison runs only when the count changes. The frequency is set again after it, since the
    // new spread and the new table key take effect only through setFrequency.
    if (count == oscillator.getUnison())
        return;
    oscillator.setUnison (count);
    if (active)
        applyFrequency();
}

void SynthVoice::startAfresh() noexcept
{
    if (isVoiceActive())
        clearCurrentNote();
    // A new oscillator has lastNote -1, so the next setFrequency rebuilds the table, and its phase
    // restarts at 0.
    oscillator = SynthOscillator();
    oscillator.setShape (shapeIndex.load (std::memory_order_relaxed));
    note = 0;
    pitchWheel = 0;
    velocity = 0.0f;
    active = false;
    currentFrequency = targetFrequency = 0.0f;
    glideFactor = 1.0f;
    glideSteps = 0;
    glideOffset = 0.0f;
    transpose = 0.0f;
}

void SynthVoice::setTranspose (float semitones) noexcept
{
    // renderSum calls this on every block, so the check keeps setFrequency from running each time.
    if (semitones == transpose)
        return;
    transpose = semitones;
    if (active)
        applyFrequency();
}

void SynthVoice::startNote (int midiNoteNumber, float newVelocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    note = midiNoteNumber;
    pitchWheel = currentPitchWheelPosition;
    velocity = newVelocity;
    active = true;
    targetFrequency = (float) (440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0));
    oscillator.setUnison (unison.load (std::memory_order_relaxed));

    const float samples = glideSamples.load (std::memory_order_relaxed);
    // A glide needs legato, a frequency left from an earlier note (stopNote keeps it only under
    // legato) and more than one sample.
    if (legato.load (std::memory_order_relaxed) && currentFrequency > 0.0f && samples > 1.0f)
    {
        glideSteps = (int) samples;
        // Example: 220 Hz to 440 Hz over 4800 samples gives a factor of 2^(1/4800) ≈ 1.000144 per
        // sample.
        glideFactor = std::pow (targetFrequency / currentFrequency, 1.0f / (float) glideSteps);
        glideOffset = glideSteps > 0 ? glideOffsetCents() : 0.0f;
    }
    else
    {
        currentFrequency = targetFrequency;
        glideFactor = 1.0f;
        glideSteps = 0;
        glideOffset = 0.0f;
    }

    applyFrequency();
}

void SynthVoice::stopNote (float, bool)
{
    // No release phase: the note stops at once whatever the tail-off flag says.
    active = false;
    velocity = 0.0f;
    glideSteps = 0;
    // Without legato, clearing the frequency means the next note jumps straight to its pitch.
    if (!legato.load (std::memory_order_relaxed))
        currentFrequency = 0.0f;
    clearCurrentNote();
}

void SynthVoice::pitchWheelMoved (int newPitchWheelValue)
{
    pitchWheel = newPitchWheelValue;
    // The offset is worked out again from the current glide so that the new bend applies on top of
    // it.
    glideOffset = glideSteps >= 1 ? glideOffsetCents() : 0.0f;
    applyFrequency();
}

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (numSamples <= 0 || !active)
        return;

    const int numChannels = outputBuffer.getNumChannels();
    oscillator.setShape (shapeIndex.load (std::memory_order_relaxed));
    followUnison();

    constexpr int chunkSize = 64;
    float chunk[chunkSize];

    for (int done = 0; done < numSamples; done += chunkSize)
    {
        const int count = juce::jmin (chunkSize, numSamples - done);
        for (int i = 0; i < count; ++i)
        {
            if (glideSteps > 0)
            {
                // applyFrequency runs on every glide sample, but the note and the shape stay the
                // same, so the table is not rebuilt.
                currentFrequency *= glideFactor;
                if (--glideSteps == 0)
                {
                    currentFrequency = targetFrequency;
                    glideOffset = 0.0f;
                }
                else
                {
                    glideOffset = glideOffsetCents();
                }
                applyFrequency();
            }

            chunk[i] = oscillator.nextSample() * velocity;
        }

        // The same mono chunk is added to every channel.
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::add (outputBuffer.getWritePointer (c, startSample + done), chunk, count);
    }
}

void SynthVoice::renderPair (SynthVoice& first, SynthVoice& second, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    jassert (first.isSteady() && second.isSteady());
    first.followUnison();
    second.followUnison();
    // SynthOscillator::renderPair reads one phase per oscillator, so stacked oscillators fall back
    // to rendering on their own.
    if (first.oscillator.getUnison() > 1 || second.oscillator.getUnison() > 1)
    {
        first.renderNextBlock (outputBuffer, startSample, numSamples);
        second.renderNextBlock (outputBuffer, startSample, numSamples);
        return;
    }

    const int numChannels = outputBuffer.getNumChannels();
    // This path skips renderNextBlock, so the shape is re-read here, and no glide is stepped.
    first.oscillator.setShape (first.shapeIndex.load (std::memory_order_relaxed));
    second.oscillator.setShape (second.shapeIndex.load (std::memory_order_relaxed));

    constexpr int chunkSize = 64;
    float chunkA[chunkSize], chunkB[chunkSize];

    for (int done = 0; done < numSamples; done += chunkSize)
    {
        const int count = juce::jmin (chunkSize, numSamples - done);
        SynthOscillator::renderPair (first.oscillator, first.velocity, chunkA, second.oscillator, second.velocity, chunkB, count);
        for (int c = 0; c < numChannels; ++c)
        {
            auto* out = outputBuffer.getWritePointer (c, startSample + done);
            juce::FloatVectorOperations::add (out, chunkA, count);
            // first's chunk is added before second's, in the order two separate renderNextBlock
            // calls would add them.
            juce::FloatVectorOperations::add (out, chunkB, count);
        }
    }
}
