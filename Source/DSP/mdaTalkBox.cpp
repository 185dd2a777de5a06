#include "mdaTalkBox.h"

mdaTalkBox::mdaTalkBox() = default;

mdaTalkBox::~mdaTalkBox() = default;

void mdaTalkBox::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void mdaTalkBox::setParameter (int index, float value)
{
    if (index >= 0 && index < numSettings)
        settings[index] = value;
}

float mdaTalkBox::getParameter (int index) const
{
    return index >= 0 && index < numSettings ? settings[index] : 0.0f;
}

void mdaTalkBox::recalc() {}

void mdaTalkBox::reset() {}

void mdaTalkBox::process (const float* carrier, const float*, float* out0, float* out1, int n)
{
    juce::FloatVectorOperations::copy (out0, carrier, n);
    juce::FloatVectorOperations::copy (out1, carrier, n);
}
