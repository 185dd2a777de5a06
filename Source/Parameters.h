#pragma once

#include "ParameterText.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>

// Parameter IDs and host-facing display names, one pair per control.
namespace ParameterIDs
{
#define PARLOTRON_PARAMETER(stem) \
    extern const juce::String stem##ID; \
    extern const juce::String stem##Name;

PARLOTRON_PARAMETER (unison)
PARLOTRON_PARAMETER (waveShape)
PARLOTRON_PARAMETER (legato)
PARLOTRON_PARAMETER (glideSpeed)
PARLOTRON_PARAMETER (pitchBend)
PARLOTRON_PARAMETER (character)
PARLOTRON_PARAMETER (pitch)
PARLOTRON_PARAMETER (formant)
PARLOTRON_PARAMETER (gateThreshold)
PARLOTRON_PARAMETER (micPos)
PARLOTRON_PARAMETER (eqMix)
PARLOTRON_PARAMETER (eqGain)
PARLOTRON_PARAMETER (eqLopassFreq)
PARLOTRON_PARAMETER (eqBellFreq)
PARLOTRON_PARAMETER (eqHighpassFreq)
PARLOTRON_PARAMETER (colorMix)
PARLOTRON_PARAMETER (colorGain)
PARLOTRON_PARAMETER (colorType)
PARLOTRON_PARAMETER (colorDrive)
PARLOTRON_PARAMETER (colorTone)
PARLOTRON_PARAMETER (compressMix)
PARLOTRON_PARAMETER (compressGain)
PARLOTRON_PARAMETER (compressThreshold)
PARLOTRON_PARAMETER (compressAttack)
PARLOTRON_PARAMETER (compressRelease)
PARLOTRON_PARAMETER (spaceMix)
PARLOTRON_PARAMETER (spaceGain)
PARLOTRON_PARAMETER (spaceType)
PARLOTRON_PARAMETER (spaceTail)
PARLOTRON_PARAMETER (spaceWidth)
PARLOTRON_PARAMETER (liveMode)

#undef PARLOTRON_PARAMETER
} // namespace ParameterIDs

using namespace ParameterIDs;

namespace Parameters
{
// The 30 controls in the order the processor registers as their listener.
const juce::StringArray& listenedParameterIDs();

// Settings of the performance rather than of the sound: saved with the host's state, never by presets.
bool isPerformanceSetting (const juce::String& parameterID);

// Controls that change nothing: the EQ's low-pass and high-pass sections are not in its path. They stay
// parameters, so that projects and presets that hold them load unchanged, and the faceplate shows them dimmed.
bool isInactive (const juce::String& parameterID);

// The unit a parameter's text is in (plain for choices and unknown IDs).
ParameterText::Unit unitOf (const juce::String& parameterID);

// The raw value typed text asks parameter for, read as the parameter shows its current value and
// clamped to its range (for a choice: the entry it names, in any case); nothing when it names no value.
std::optional<float> valueForText (const juce::RangedAudioParameter& parameter, const juce::String& text);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace Parameters
