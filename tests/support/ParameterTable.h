#pragma once

#include <array>
#include <cmath>

// The plug-in's 31 host parameters in creation order (the thirty controls, then the live switch), as a host must see them. Free of JUCE so that
// the unit tests and the host test, which builds its own JUCE, share it.
namespace expected
{
struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, step, skew, defaultValue;
    int numChoices;      // 0 for float parameters
    const char* choices; // entry texts separated by "|", empty for float parameters
    bool automatable = true;
    bool logarithmic = false; // even in octaves from start to end (skew unused)
};

// The plain value at a proportion of the knob's turn, before snapping to the step.
inline double plainAt (const ParameterRow& row, double proportion)
{
    if (row.logarithmic)
        return row.start * std::pow ((double) row.end / row.start, proportion);
    return row.start + (row.end - row.start) * std::pow (proportion, 1.0 / row.skew);
}

inline constexpr std::array<ParameterRow, 31> parameterTable { {
    { "unison", "Unison", 0, 3, 1, 1, 0, 4, "1|2|4|8" },
    { "waveShape", "Wave Shape", 0, 1, 0, 1, 0.5f, 0, "" },
    { "legato", "Legato", 0, 1, 1, 1, 0, 2, "Off|On" },
    { "glideSpeed", "Glide Speed", 0, 500, 0.1f, 0.3f, 0, 0, "" },
    { "pitchBend", "Pitch Bend", 1, 24, 1, 1, 2, 0, "" },
    { "character", "Character", 0, 1, 0, 1, 0, 0, "" },
    { "pitch", "Pitch", -24, 24, 0.1f, 1, 0, 0, "" },
    { "formant", "Formant", -12, 12, 0.1f, 1, 0, 0, "" },
    { "gateThreshold", "Gate Threshold", -60, 0, 0.1f, 1, -60, 0, "" },
    { "micPos", "Mic Pos", 0, 1, 0, 1, 1, 0, "" },
    { "eqMix", "EQ Mix", 0, 1, 0, 1, 0, 0, "" },
    { "eqGain", "EQ Gain", -12, 12, 0.1f, 1, 0, 0, "" },
    { "eqLopassFreq", "EQ Lo-Pass Freq", 20, 20000, 1, 1, 800, 0, "", true, true },
    { "eqBellFreq", "EQ Bell Freq", 20, 20000, 1, 1, 1000, 0, "", true, true },
    { "eqHighpassFreq", "EQ Hi-Pass Freq", 20, 20000, 1, 1, 2500, 0, "", true, true },
    { "colorMix", "Color Mix", 0, 1, 0, 1, 0, 0, "" },
    { "colorGain", "Color Gain", -12, 12, 0.1f, 1, 0, 0, "" },
    { "colorType", "Color Type", 0, 2, 1, 1, 0, 3, "Tape|Tube|Transistor" },
    { "colorDrive", "Color Drive", 0, 1, 0, 1, 0, 0, "" },
    { "colorTone", "Color Tone", 0, 1, 0, 1, 0.5f, 0, "" },
    { "compressMix", "Compress Mix", 0, 1, 0, 1, 1, 0, "" },
    { "compressGain", "Compress Gain", -12, 12, 0.1f, 1, -6, 0, "" },
    { "compressThreshold", "Compress Threshold", -40, 0, 0.1f, 1, -18, 0, "" },
    { "compressAttack", "Compress Attack", 1, 100, 0.1f, 0.289064826f, 10, 0, "" },
    { "compressRelease", "Compress Release", 10, 1000, 1, 0.289064826f, 100, 0, "" },
    { "spaceMix", "Space Mix", 0, 1, 0, 1, 0, 0, "" },
    { "spaceGain", "Space Gain", -12, 12, 0.1f, 1, 0, 0, "" },
    { "spaceType", "Space Type", 0, 2, 1, 1, 0, 3, "Room|Hall|Plate" },
    { "spaceTail", "Space Tail", 0.1f, 5, 0.01f, 0.40903395f, 1, 0, "" },
    { "spaceWidth", "Space Width", 0, 1, 0, 1, 0.5f, 0, "" },
    { "liveMode", "Live Mode", 0, 1, 1, 1, 0, 2, "Off|On", false },
} };
} // namespace expected
