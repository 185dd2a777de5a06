/*
 * A synthesiser whose lifetime holds the shared oscillator tables, which picks voices to steal
 * without touching the heap, and whose voice sum can follow the number of sounding notes. With
 * following on, renderVoices updates the gain once per block, then renders the voices in
 * 256-sample chunks into one mono chunk, scales it sample by sample and adds it to every output
 * channel. startAfresh and setCurrentPlaybackSampleRate both set the gain to 1 and the sounding
 * count to 0, so the next notes are handled as coming after silence.
 */
#include "Synth.h"
#include "SynthOscillatorBase.h"
#include "SynthVoice.h"

#include <algorithm>
#include <array>
#include <cmath>

Synth::Synth()
{
    SynthOscillatorBase::addInstance();
}

Synth::~Synth()
{
    SynthOscillatorBase::removeInstance();
}

juce::SynthesiserVoice* Synth::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int, int midiNoteNumber) const
{
    std::array<juce::SynthesiserVoice*, maxStealCandidates> candidates {};
    int count = 0;
    juce::SynthesiserVoice* lowest = nullptr;
    juce::SynthesiserVoice* highest = nullptr;

    for (auto* voice : voices)
    {
        // Voices past the first 32 that can play the sound are not considered.
        if (count == maxStealCandidates || ! voice->canPlaySound (soundToPlay))
            continue;

        candidates[(size_t) count++] = voice;
        // Only voices not in their release count as held notes for the lowest and highest.
        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (lowest == nullptr || note < lowest->getCurrentlyPlayingNote())
                lowest = voice;
            if (highest == nullptr || note > highest->getCurrentlyPlayingNote())
                highest = voice;
        }
    }

    if (count == 0)
        return nullptr;

    // Sorted oldest first, so oldestWhere returns the oldest voice that matches.
    std::sort (candidates.begin(), candidates.begin() + count,
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    // One held note is both the lowest and the highest: only the lowest is spared.
    if (highest == lowest)
        highest = nullptr;

    auto oldestWhere = [&] (auto&& wanted) -> juce::SynthesiserVoice*
    {
        for (int i = 0; i < count; ++i)
            if (wanted (candidates[(size_t) i]))
                return candidates[(size_t) i];
        return nullptr;
    };
    auto spared = [&] (const juce::SynthesiserVoice* v) { return v == lowest || v == highest; };

    // Example, oldest first: C2 held (lowest), E3 released, C5 held (highest). A new G4 matches no
    // playing note, so E3 is taken as the oldest unspared released voice.
    if (auto* v = oldestWhere ([&] (auto* c) { return c->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = oldestWhere ([&] (auto* c) { return ! spared (c) && c->isPlayingButReleased(); }))
        return v;
    if (auto* v = oldestWhere ([&] (auto* c) { return ! spared (c) && ! c->isKeyDown(); }))
        return v;
    if (auto* v = oldestWhere ([&] (auto* c) { return ! spared (c); }))
        return v;

    // Only the spared notes are left: the bass note stays longest.
    return highest != nullptr ? highest : lowest;
}

// The glide step counts were worked out at the old rate, so any glide in progress is dropped
// rather than carried over.
void Synth::setCurrentPlaybackSampleRate (double newRate)
{
    juce::Synthesiser::setCurrentPlaybackSampleRate (newRate);
    resetNoteCountGain (1.0f);
    soundingNotes = 0;
}

void Synth::resetNoteCountGain (float gain) noexcept
{
    noteCountGain = noteCountTarget = gain;
    noteCountStepsLeft = 0;
}

void Synth::startAfresh()
{
    const juce::ScopedLock sl (lock);
    // With allowTailOff false, the voices stop at once.
    allNotesOff (0, false);
    for (int channel = 1; channel <= 16; ++channel)
    {
        // Through the MIDI path, which is where the synthesiser keeps each channel's wheel for the next note.
        handleMidiEvent (juce::MidiMessage::pitchWheel (channel, 8192));
        handleSustainPedal (channel, false);
        handleSostenutoPedal (channel, false);
    }
    // Voices that are not SynthVoice are left as they are.
    for (auto* v : voices)
        if (auto* voice = dynamic_cast<SynthVoice*> (v))
            voice->startAfresh();
    resetNoteCountGain (1.0f);
    soundingNotes = 0;
}

void Synth::followNoteCount() noexcept
{
    // Counted once per block, so the gain can only retarget at block boundaries.
    int sounding = 0;
    for (auto* v : voices)
        if (v->isVoiceActive())
            ++sounding;

    const bool afterSilence = soundingNotes == 0;
    soundingNotes = sounding;
    if (sounding == 0)
        return;

    // The first notes after silence start at their own level, not on a glide from the last chord's.
    const float target = 1.0f / std::sqrt ((float) sounding);
    if (afterSilence)
    {
        resetNoteCountGain (target);
        return;
    }
    // The same count gives the same target, so a glide already in progress goes on untouched.
    if (target == noteCountTarget)
        return;

    noteCountTarget = target;
    // Example: going from 2 notes to 4 at 48 kHz, the target 0.5 is below 0.707, so the fall takes
    // lround(0.003 × 48000) = 144 steps of about -0.00144 each.
    const double seconds = target < noteCountGain ? levelFallSeconds : levelRiseSeconds;
    // At least one step, so a zero sample rate cannot give a division by zero.
    noteCountStepsLeft = juce::jmax (1, (int) std::lround (seconds * getSampleRate()));
    noteCountStep = (target - noteCountGain) / (float) noteCountStepsLeft;
}

void Synth::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    if (! levelFollowsNoteCount)
    {
        // The view starts at startSample, so renderSum's writes from sample 0 land in the right
        // place.
        juce::AudioBuffer<float> view (outputAudio.getArrayOfWritePointers(), outputAudio.getNumChannels(), startSample, numSamples);
        renderSum (view, numSamples);
        return;
    }

    followNoteCount();

    // The voices sum into a chunk of their own, which then joins the output at the gain.
    constexpr int chunkSize = 256;
    // On the stack, so the audio thread allocates nothing here.
    float chunk[chunkSize];
    float* chunkChannels[] { chunk };
    for (int done = 0; done < numSamples; done += chunkSize)
    {
        const int count = juce::jmin (chunkSize, numSamples - done);
        // Voices add into the chunk, so it must start at zero for each pass.
        std::fill (chunk, chunk + count, 0.0f);
        juce::AudioBuffer<float> sum (chunkChannels, 1, count);
        renderSum (sum, count);

        for (int i = 0; i < count; ++i)
        {
            chunk[i] *= noteCountGain;
            // The last step sets the target exactly, so rounding in the float additions cannot
            // leave the gain off.
            if (noteCountStepsLeft > 0 && --noteCountStepsLeft == 0)
                noteCountGain = noteCountTarget;
            else if (noteCountStepsLeft > 0)
                noteCountGain += noteCountStep;
        }
        for (int c = 0; c < outputAudio.getNumChannels(); ++c)
            juce::FloatVectorOperations::add (outputAudio.getWritePointer (c, startSample + done), chunk, count);
    }
}

void Synth::renderSum (juce::AudioBuffer<float>& outputAudio, int numSamples)
{
    constexpr int startSample = 0;
    SynthVoice* waiting = nullptr; // a steady voice not yet rendered, for the next one to pair with
    for (auto* v : voices)
    {
        auto* voice = dynamic_cast<SynthVoice*> (v);
        // Every voice is given the transpose, active or not, so a note that starts later already
        // sounds transposed.
        if (voice != nullptr)
            voice->setTranspose (transpose);
        // Voices that are not SynthVoice are not skipped here; they fall through and render alone.
        if (voice != nullptr && ! voice->isActive())
            continue; // renders nothing

        if (voice != nullptr && voice->isSteady())
        {
            if (waiting == nullptr)
            {
                waiting = voice;
            }
            else
            {
                SynthVoice::renderPair (*waiting, *voice, outputAudio, startSample, numSamples);
                waiting = nullptr;
            }
            continue;
        }

        // Voices keep their order: one waiting for a partner goes first.
        if (waiting != nullptr)
            waiting->renderNextBlock (outputAudio, startSample, numSamples);
        waiting = nullptr;
        v->renderNextBlock (outputAudio, startSample, numSamples);
    }
    // An odd steady voice left at the end renders on its own.
    if (waiting != nullptr)
        waiting->renderNextBlock (outputAudio, startSample, numSamples);
}
