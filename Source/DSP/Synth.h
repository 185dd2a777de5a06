#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The carrier synthesiser. The first instance in the process builds the shared
// oscillator tables; the last one releases them.
class Synth : public juce::Synthesiser
{
public:
    Synth();
    ~Synth() override;

    // The voice-list lock: rendering holds it, and voices are written and removed under it.
    const juce::CriticalSection& getLock() const noexcept { return lock; }
};
