/*
 * Translates between wave-shape names, their indices and the waveShape control's quarter ranges;
 * an unknown name falls back to sine, and a control of 0.6 reads as Square.
 */
#include "SynthWaveform.h"

int SynthWaveform::indexFromName (std::string_view name) noexcept
{
    if (name == "Sine")
        return sine;
    if (name == "Triangle")
        return triangle;
    if (name == "Square")
        return square;
    if (name == "Sawtooth")
        return sawtooth;
    return sine;
}

const char* SynthWaveform::nameFromControl (float waveShapeValue) noexcept
{
    if (waveShapeValue < 0.25f)
        return "Sine";
    if (waveShapeValue < 0.5f)
        return "Triangle";
    if (waveShapeValue < 0.75f)
        return "Square";
    return "Sawtooth";
}
