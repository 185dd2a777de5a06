#pragma once

#include <juce_core/juce_core.h>
#include <optional>

// How a parameter's value reads as text and how typed text reads back, shared by the host (through the
// parameters' own text functions) and the editor's value labels, so both show and accept the same text.
class ParameterText
{
public:
    // The unit a raw value is in, which decides how it is shown.
    enum class Unit
    {
        plain,        // "0.5"
        percent,      // raw 0..1, shown "50%"
        hertz,        // "800.0 Hz", "1.0 kHz" from 1 kHz
        seconds,      // "350 ms" below 1 s, "1.5 s" from 1 s
        milliseconds, // "10.0 ms"
        decibels,     // "+3.0 dB"
        semitones,    // "+2.5 st"
        semitoneSpan  // "2.0 st", never signed
    };

    static juce::String format (Unit unit, float rawValue);

    // The raw value text asks for, or nothing when it is not a value in this unit. A number without a
    // unit is read in the unit currentRaw is shown in ("400" on "300 ms" is 400 ms, "2.5" on "1.0 kHz" is
    // 2.5 kHz); a unit written with it wins ("2.5k", "2.5 kHz", "2500 Hz", "0.4 s", "-6dB", "50%").
    // Not clamped to any range.
    static std::optional<float> parse (Unit unit, const juce::String& text, float currentRaw);

    // The index of the entry text names, in any case, or nothing.
    static std::optional<int> parseChoice (const juce::StringArray& choices, const juce::String& text);
};
