#pragma once

#include "KnobLabel.h"
#include <array>

// One row per editor knob, in knob order: the parameter and where its label sits.
namespace KnobLabelTable
{
struct Row
{
    const char* parameterId;
    int placement;
    juce::Justification justification;
};

inline constexpr int numKnobs = 30;

// Values never cover the names printed under the knobs: a top-row knob's value sits beside it, a lower
// knob's above it, in the gap under the row above. A side label hugs its knob: right-aligned when left of
// it, left-aligned when right of it.
inline const std::array<Row, numKnobs> rows {
    Row { "eqMix", KnobLabel::left, juce::Justification::centredRight },
    Row { "eqGain", KnobLabel::right, juce::Justification::centredLeft },
    Row { "eqLopassFreq", KnobLabel::above, juce::Justification::centred },
    Row { "eqBellFreq", KnobLabel::above, juce::Justification::centred },
    Row { "eqHighpassFreq", KnobLabel::above, juce::Justification::centred },
    Row { "colorMix", KnobLabel::left, juce::Justification::centredRight },
    Row { "colorGain", KnobLabel::right, juce::Justification::centredLeft },
    Row { "colorType", KnobLabel::above, juce::Justification::centred },
    Row { "colorDrive", KnobLabel::above, juce::Justification::centred },
    Row { "colorTone", KnobLabel::above, juce::Justification::centred },
    Row { "compressMix", KnobLabel::left, juce::Justification::centredRight },
    Row { "compressGain", KnobLabel::right, juce::Justification::centredLeft },
    Row { "compressThreshold", KnobLabel::above, juce::Justification::centred },
    Row { "compressAttack", KnobLabel::above, juce::Justification::centred },
    Row { "compressRelease", KnobLabel::above, juce::Justification::centred },
    Row { "spaceMix", KnobLabel::left, juce::Justification::centredRight },
    Row { "spaceGain", KnobLabel::right, juce::Justification::centredLeft },
    Row { "spaceType", KnobLabel::above, juce::Justification::centred },
    Row { "spaceTail", KnobLabel::above, juce::Justification::centred },
    Row { "spaceWidth", KnobLabel::above, juce::Justification::centred },
    Row { "unison", KnobLabel::above, juce::Justification::centred },
    Row { "waveShape", KnobLabel::above, juce::Justification::centred },
    Row { "legato", KnobLabel::above, juce::Justification::centred },
    Row { "glideSpeed", KnobLabel::left, juce::Justification::centredRight },
    Row { "pitchBend", KnobLabel::right, juce::Justification::centredLeft },
    Row { "character", KnobLabel::above, juce::Justification::centred },
    Row { "pitch", KnobLabel::above, juce::Justification::centred },
    Row { "formant", KnobLabel::above, juce::Justification::centred },
    Row { "micPos", KnobLabel::left, juce::Justification::centredRight },
    Row { "gateThreshold", KnobLabel::right, juce::Justification::centredLeft },
};
} // namespace KnobLabelTable
