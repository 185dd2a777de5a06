/*
 * Converts parameter values to display text by unit and reads typed text back. format picks one
 * layout per unit. parse matches a number and an optional unit with a regex, turns the written
 * unit into a multiplier through scaleFor, and rejects results that are not finite or exceed the
 * float range. The 1 kHz and 1 s display thresholds are shared, so a bare number is read in the
 * unit the current value shows. parseChoice finds a choice name ignoring case.
 */
#include "ParameterText.h"

#include <cmath>
#include <regex>

namespace
{
using Unit = ParameterText::Unit;

// Ties go to even, as everywhere a shown number is rounded.
int roundToEven (double value)
{
    return (int) std::nearbyint (value);
}

bool showsKilohertz (float hertz)
{
    return hertz >= 1000.0f;
}
bool showsMilliseconds (float seconds)
{
    return seconds < 1.0f;
}

juce::String signed1 (float v, const char* suffix)
{
    // Zero and negative values get no plus sign. So 3 gives "+3.0 dB", -6 gives "-6.0 dB" and 0
    // gives "0.0 dB".
    return (v > 0.0f ? "+" : "") + juce::String ((double) v, 1) + suffix;
}

// What one written unit (lower case, spaces removed; empty for none) multiplies the number by to give
// the raw value, or nothing when the unit is not one of this parameter's.
std::optional<double> scaleFor (Unit unit, const juce::String& written, float currentRaw)
{
    const auto is = [&written] (std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            if (written == name)
                return true;
        return false;
    };

    switch (unit)
    {
        case Unit::hertz:
            // A bare number follows the current display. With 1500 Hz showing as kHz, "2.5" is
            // multiplied by 1000 to give 2500.
            if (written.isEmpty())
                return showsKilohertz (currentRaw) ? 1000.0 : 1.0;
            if (is ({ "hz" }))
                return 1.0;
            if (is ({ "k", "khz" }))
                return 1000.0;
            return std::nullopt;

        case Unit::seconds:
            if (written.isEmpty())
                return showsMilliseconds (currentRaw) ? 0.001 : 1.0;
            if (is ({ "s", "sec" }))
                return 1.0;
            if (is ({ "ms" }))
                return 0.001;
            return std::nullopt;

        case Unit::milliseconds:
            // A bare number already means milliseconds here, so "" and "ms" share a scale of 1.
            if (is ({ "", "ms" }))
                return 1.0;
            if (is ({ "s", "sec" }))
                return 1000.0;
            return std::nullopt;

        // Percent text is divided by 100, so "50" and "50%" both give 0.5.
        case Unit::percent: return is ({ "", "%" }) ? std::optional (0.01) : std::nullopt;
        case Unit::decibels: return is ({ "", "db" }) ? std::optional (1.0) : std::nullopt;
        case Unit::semitones:
        case Unit::semitoneSpan: return is ({ "", "st", "semi", "semitones" }) ? std::optional (1.0) : std::nullopt;
        case Unit::plain: return is ({ "" }) ? std::optional (1.0) : std::nullopt;
    }
    return std::nullopt;
}
} // namespace

juce::String ParameterText::format (Unit unit, float v)
{
    switch (unit)
    {
        // The ties-to-even rounding shows here: 0.125 gives 12.5, which shows as "12%".
        case Unit::percent: return juce::String (roundToEven ((double) v * 100.0)) + "%";
        case Unit::hertz:
            return showsKilohertz (v) ? juce::String ((double) v / 1000.0, 1) + " kHz" : juce::String ((double) v, 1) + " Hz";
        case Unit::seconds:
            // For example, 0.35 shows as "350 ms" and 1.5 as "1.5 s".
            return showsMilliseconds (v) ? juce::String (roundToEven ((double) v * 1000.0)) + " ms" : juce::String ((double) v, 1) + " s";
        case Unit::milliseconds: return juce::String ((double) v, 1) + " ms";
        case Unit::decibels: return signed1 (v, " dB");
        case Unit::semitones: return signed1 (v, " st");
        case Unit::semitoneSpan: return juce::String ((double) v, 1) + " st";
        case Unit::plain: break;
    }
    // Plain values show two decimals, for example 0.5 as "0.50".
    return juce::String ((double) v, 2);
}

std::optional<float> ParameterText::parse (Unit unit, const juce::String& text, float currentRaw)
{
    // A number (sign, digits, point, exponent), then at most a unit: "nan", "inf" and bare words are no number.
    static const std::regex valueAndUnit (R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([A-Za-z%]*(?:\s+[A-Za-z]+)?)\s*$)");

    std::smatch match;
    const auto typed = text.toStdString();
    // The whole text must match, so any extra character makes it fail.
    if (! std::regex_match (typed, match, valueAndUnit))
        return std::nullopt;

    // The unit may be two words. Removing spaces makes "k Hz" read as "khz".
    const auto written = juce::String (match[2].str()).removeCharacters (" \t").toLowerCase();
    const auto scale = scaleFor (unit, written, currentRaw);
    if (! scale.has_value())
        return std::nullopt;

    // An exponent that overflows is not a value anyone meant.
    const auto value = juce::String (match[1].str()).getDoubleValue() * *scale;
    if (! std::isfinite (value) || std::abs (value) > std::numeric_limits<float>::max())
        return std::nullopt;

    return (float) value;
}

std::optional<int> ParameterText::parseChoice (const juce::StringArray& choices, const juce::String& text)
{
    // The trimmed text is compared ignoring case, and the first matching entry's index is
    // returned.
    const auto index = choices.indexOf (text.trim(), true);
    if (index < 0)
        return std::nullopt;
    return index;
}
