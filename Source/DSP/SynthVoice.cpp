#include "SynthVoice.h"
#include "SynthSound.h"

SynthVoice::SynthVoice() = default;

SynthVoice::~SynthVoice() = default;

bool SynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<SynthSound*> (sound) != nullptr;
}

void SynthVoice::startNote (int, float, juce::SynthesiserSound*, int) {}

void SynthVoice::stopNote (float, bool)
{
    clearCurrentNote();
}

void SynthVoice::pitchWheelMoved (int) {}

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>&, int, int) {}
