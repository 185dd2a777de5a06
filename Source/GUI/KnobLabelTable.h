#pragma once

#include "KnobLabel.h"
#include <array>

// One row per editor knob, in knob order: the parameter, its unit suffix and where its label sits.
namespace KnobLabelTable
{
struct Row
{
    const char* parameterId;
    const char* unit;
    int placement;
    juce::Justification justification;
};

inline constexpr int numKnobs = 30;

// A side label hugs its knob: right-aligned when left of it, left-aligned when right of it.
inline const std::array<Row, numKnobs> rows {
    Row { "eqMix", "%", KnobLabel::left, juce::Justification::centredRight },
    Row { "eqGain", " dB", KnobLabel::right, juce::Justification::centredLeft },
    Row { "eqLopassFreq", " Hz", KnobLabel::below, juce::Justification::centred },
    Row { "eqBellFreq", " Hz", KnobLabel::below, juce::Justification::centred },
    Row { "eqHighpassFreq", " Hz", KnobLabel::below, juce::Justification::centred },
    Row { "colorMix", "%", KnobLabel::left, juce::Justification::centredRight },
    Row { "colorGain", " dB", KnobLabel::right, juce::Justification::centredLeft },
    Row { "colorType", "", KnobLabel::below, juce::Justification::centred },
    Row { "colorDrive", "%", KnobLabel::below, juce::Justification::centred },
    Row { "colorTone", "%", KnobLabel::below, juce::Justification::centred },
    Row { "compressMix", "%", KnobLabel::left, juce::Justification::centredRight },
    Row { "compressGain", " dB", KnobLabel::right, juce::Justification::centredLeft },
    Row { "compressThreshold", " dB", KnobLabel::below, juce::Justification::centred },
    Row { "compressAttack", " ms", KnobLabel::below, juce::Justification::centred },
    Row { "compressRelease", " ms", KnobLabel::below, juce::Justification::centred },
    Row { "spaceMix", "%", KnobLabel::left, juce::Justification::centredRight },
    Row { "spaceGain", " dB", KnobLabel::right, juce::Justification::centredLeft },
    Row { "spaceType", "", KnobLabel::below, juce::Justification::centred },
    Row { "spaceTail", " s", KnobLabel::below, juce::Justification::centred },
    Row { "spaceWidth", "%", KnobLabel::below, juce::Justification::centred },
    Row { "unison", "", KnobLabel::above, juce::Justification::centred },
    Row { "waveShape", "%", KnobLabel::above, juce::Justification::centred },
    Row { "legato", "", KnobLabel::above, juce::Justification::centred },
    Row { "glideSpeed", " ms", KnobLabel::left, juce::Justification::centredRight },
    Row { "pitchBend", " st+-", KnobLabel::right, juce::Justification::centredLeft },
    Row { "character", "%", KnobLabel::above, juce::Justification::centred },
    Row { "pitch", " st", KnobLabel::above, juce::Justification::centred },
    Row { "formant", " st", KnobLabel::above, juce::Justification::centred },
    Row { "micPos", "%", KnobLabel::left, juce::Justification::centredRight },
    Row { "gateThreshold", " dB", KnobLabel::right, juce::Justification::centredLeft },
};
} // namespace KnobLabelTable
