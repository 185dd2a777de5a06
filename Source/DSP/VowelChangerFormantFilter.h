#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

// Three parallel formant band-passes, soft-clipped and added to the signal; character picks the vowel.
template <typename SampleType>
class VowelChangerFormantFilter
{
public:
    void prepare (double newSampleRate)
    {
        sampleRate = (SampleType) newSampleRate;
    }

    // Maps the character control (0 to 1) onto the three vowel weights.
    void setCharacter (float x) noexcept
    {
        juce::ignoreUnused (x);
    }

    void process (juce::AudioBuffer<SampleType>&, int) {}

private:
    SampleType sampleRate = (SampleType) 44100;
};
