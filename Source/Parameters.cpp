/*
 * Defines the ID and display-name string of each control and builds the plug-in's parameter
 * layout: 26 float parameters and 5 choices, the last being a live switch that cannot be
 * automated. Text a user types goes through valueForText. It reads a choice by its entry name,
 * reads any other value in the unit that unitOf assigns, and clamps the result to the parameter's
 * range. The layout's text-to-value callbacks reach their own parameter through a shared cell and
 * keep the current value when the text names nothing. listenedParameterIDs, isInactive and
 * isPerformanceSetting sort IDs for callers elsewhere.
 */
#include "Parameters.h"

#include <cmath>
#include <memory>

namespace ParameterIDs
{
// Defines the stemID and stemName strings that the header declares extern; the header's macro
// takes only the stem, so the ID and name text live only here.
#define PARLOTRON_PARAMETER(stem, id, name) \
    const juce::String stem##ID { id }; \
    const juce::String stem##Name { name };

// Each line must match a declaration in the header, or that extern has no definition and linking
// fails.
PARLOTRON_PARAMETER (unison, "unison", "Unison")
PARLOTRON_PARAMETER (waveShape, "waveShape", "Wave Shape")
PARLOTRON_PARAMETER (legato, "legato", "Legato")
PARLOTRON_PARAMETER (glideSpeed, "glideSpeed", "Glide Speed")
PARLOTRON_PARAMETER (pitchBend, "pitchBend", "Pitch Bend")
PARLOTRON_PARAMETER (character, "character", "Character")
PARLOTRON_PARAMETER (pitch, "pitch", "Pitch")
PARLOTRON_PARAMETER (formant, "formant", "Formant")
PARLOTRON_PARAMETER (gateThreshold, "gateThreshold", "Gate Threshold")
PARLOTRON_PARAMETER (micPos, "micPos", "Mic Pos")
PARLOTRON_PARAMETER (eqMix, "eqMix", "EQ Mix")
PARLOTRON_PARAMETER (eqGain, "eqGain", "EQ Gain")
PARLOTRON_PARAMETER (eqLopassFreq, "eqLopassFreq", "EQ Lo-Pass Freq")
PARLOTRON_PARAMETER (eqBellFreq, "eqBellFreq", "EQ Bell Freq")
PARLOTRON_PARAMETER (eqHighpassFreq, "eqHighpassFreq", "EQ Hi-Pass Freq")
PARLOTRON_PARAMETER (colorMix, "colorMix", "Color Mix")
PARLOTRON_PARAMETER (colorGain, "colorGain", "Color Gain")
PARLOTRON_PARAMETER (colorType, "colorType", "Color Type")
PARLOTRON_PARAMETER (colorDrive, "colorDrive", "Color Drive")
PARLOTRON_PARAMETER (colorTone, "colorTone", "Color Tone")
PARLOTRON_PARAMETER (compressMix, "compressMix", "Compress Mix")
PARLOTRON_PARAMETER (compressGain, "compressGain", "Compress Gain")
PARLOTRON_PARAMETER (compressThreshold, "compressThreshold", "Compress Threshold")
PARLOTRON_PARAMETER (compressAttack, "compressAttack", "Compress Attack")
PARLOTRON_PARAMETER (compressRelease, "compressRelease", "Compress Release")
PARLOTRON_PARAMETER (spaceMix, "spaceMix", "Space Mix")
PARLOTRON_PARAMETER (spaceGain, "spaceGain", "Space Gain")
PARLOTRON_PARAMETER (spaceType, "spaceType", "Space Type")
PARLOTRON_PARAMETER (spaceTail, "spaceTail", "Space Tail")
PARLOTRON_PARAMETER (spaceWidth, "spaceWidth", "Space Width")
PARLOTRON_PARAMETER (liveMode, "liveMode", "Live Mode")

#undef PARLOTRON_PARAMETER
} // namespace ParameterIDs

namespace Parameters
{
// Returns 30 IDs, every control except liveMode, in an order that differs from the editor's knob
// order.
const juce::StringArray& listenedParameterIDs()
{
    // A function-local static, so the ID strings are copied into it on the first call and only
    // once.
    static const juce::StringArray ids {
        micPosID, eqMixID, eqGainID, eqLopassFreqID, eqBellFreqID, eqHighpassFreqID,
        colorMixID, colorGainID, colorTypeID, colorDriveID, colorToneID,
        compressMixID, compressGainID, compressThresholdID, compressAttackID, compressReleaseID,
        spaceTypeID, spaceTailID, spaceWidthID, spaceMixID, spaceGainID,
        unisonID, waveShapeID, legatoID, glideSpeedID, pitchBendID,
        characterID, gateThresholdID, pitchID, formantID
    };
    return ids;
}

// Only the EQ's low-pass and high-pass frequencies qualify; every other ID, including unknown
// ones, is active.
bool isInactive (const juce::String& parameterID)
{
    return parameterID == eqLopassFreqID || parameterID == eqHighpassFreqID;
}

// liveMode is the only performance setting.
bool isPerformanceSetting (const juce::String& parameterID)
{
    return parameterID == liveModeID;
}

// The 26 entries are exactly the float parameters; choices, liveMode and unknown IDs fall through
// to plain.
ParameterText::Unit unitOf (const juce::String& parameterID)
{
    using Unit = ParameterText::Unit;
    // Holds pointers to the namespace-scope ID strings rather than copies, and compares through
    // them.
    static const std::array<std::pair<const juce::String*, Unit>, 26> units { {
        { &waveShapeID, Unit::percent },
        { &glideSpeedID, Unit::milliseconds },
        { &pitchBendID, Unit::semitoneSpan },
        { &characterID, Unit::percent },
        { &pitchID, Unit::semitones },
        { &formantID, Unit::semitones },
        { &gateThresholdID, Unit::decibels },
        { &micPosID, Unit::percent },
        { &eqMixID, Unit::percent },
        { &eqGainID, Unit::decibels },
        { &eqLopassFreqID, Unit::hertz },
        { &eqBellFreqID, Unit::hertz },
        { &eqHighpassFreqID, Unit::hertz },
        { &colorMixID, Unit::percent },
        { &colorGainID, Unit::decibels },
        { &colorDriveID, Unit::percent },
        { &colorToneID, Unit::percent },
        { &compressMixID, Unit::percent },
        { &compressGainID, Unit::decibels },
        { &compressThresholdID, Unit::decibels },
        { &compressAttackID, Unit::milliseconds },
        { &compressReleaseID, Unit::milliseconds },
        { &spaceMixID, Unit::percent },
        { &spaceGainID, Unit::decibels },
        { &spaceTailID, Unit::seconds },
        { &spaceWidthID, Unit::percent },
    } };

    // A linear scan where the first match wins; for example compressAttack gives milliseconds.
    for (const auto& [id, unit] : units)
        if (*id == parameterID)
            return unit;
    return Unit::plain;
}

// Choices and other parameters take separate paths, because a choice's raw value is its entry
// index, not a value in a unit.
std::optional<float> valueForText (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    // dynamic_cast yields null for every non-choice parameter, so those go on to unit parsing.
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        // A text that names no entry gives nothing, so the caller keeps its current value.
        if (const auto index = ParameterText::parseChoice (choice->choices, text))
            return (float) *index;
        return std::nullopt;
    }

    // getValue is normalised to 0..1; converting it gives the current value in real units, which
    // parse receives along with the text.
    const auto current = parameter.convertFrom0to1 (parameter.getValue());
    const auto value = ParameterText::parse (unitOf (parameter.paramID), text, current);
    if (! value.has_value())
        return std::nullopt;

    const auto& range = parameter.getNormalisableRange();
    // Out-of-range results are clamped rather than rejected: with pitch at -24..24, a parse result
    // of 30 returns 24.
    return juce::jlimit (range.start, range.end, *value);
}

namespace
{
// Even in octaves from 20 Hz to 20 kHz, so 1 kHz sits a little past the middle of the turn; whole hertz.
juce::NormalisableRange<float> frequencyRange()
{
    // In this logarithmic mapping, proportion 0.5 gives 20 * 1000^0.5, about 632 Hz, and 1 kHz
    // sits at ln 50 / ln 1000, about 0.566. The snap function rounds to whole hertz and clamps to
    // 20..20000.
    juce::NormalisableRange<float> range {
        20.0f, 20000.0f, [] (float start, float end, float proportion)
        { return start * std::pow (end / start, proportion); },
        [] (float start, float end, float hertz)
        { return std::log (hertz / start) / std::log (end / start); },
        [] (float start, float end, float hertz)
        { return juce::jlimit (start, end, std::round (hertz)); }
    };
    // The three-function constructor takes no interval, so the whole-hertz step is declared here
    // for code that reads the interval, such as an attached slider's step.
    range.interval = 1.0f;
    return range;
}

// A range with centre at half the turn, so the short settings get most of it.
juce::NormalisableRange<float> skewedRange (float start, float end, float step, float centre)
{
    // The step applies to every value in the range; the skew is set afterwards from the chosen
    // centre.
    juce::NormalisableRange<float> range { start, end, step };
    // Maps centre to proportion 0.5: for attack, 1..100 with centre 10, the first half of the turn
    // covers 1..10 ms and the second half 10..100 ms.
    range.setSkewForCentre (centre);
    return range;
}

// Parameter text functions are fixed at construction but read the parameter's current value, so they
// reach the parameter through a cell that is filled once it exists.
template <typename Parameter>
using Self = std::shared_ptr<const Parameter*>;

// Used by every text-to-value callback in the layout. Text that names no value gives back the
// current value, so the parameter stays where it was.
template <typename Parameter>
float currentOrTyped (const Self<Parameter>& self, const juce::String& text)
{
    // The first dereference reads the pointer stored in the cell and the second reaches the
    // parameter. The cell is filled just after construction, before any callback can run.
    const juce::RangedAudioParameter& parameter = **self;
    return valueForText (parameter, text).value_or (parameter.convertFrom0to1 (parameter.getValue()));
}
} // namespace

// The order of the add calls is the order of the parameters in the layout; liveMode is added last.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Choice = juce::AudioParameterChoice;
    using Float = juce::AudioParameterFloat;
    using Range = juce::NormalisableRange<float>;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Each float parameter gets a formatter that uses its unit, and a parser that reaches the
    // parameter itself through a shared cell.
    auto addFloat = [&layout] (const juce::String& id, const juce::String& name, Range range, float defaultValue)
    {
        const auto unit = unitOf (id);
        // The cell holds a raw pointer, so the parameter owning the lambda that holds the cell
        // forms no ownership cycle.
        const auto self = std::make_shared<const Float*>();
        auto textFor = [unit] (float value, int maximumLength)
        {
            const auto text = ParameterText::format (unit, value);
            // A maximumLength of zero or less means no limit; a positive one truncates the
            // formatted text.
            return maximumLength > 0 ? text.substring (0, maximumLength) : text;
        };
        auto valueFor = [self] (const juce::String& text) { return currentOrTyped (self, text); };
        const auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (textFor)
                                                                      .withValueFromStringFunction (valueFor);
        // Every parameter uses version 1 of its ID.
        auto parameter = std::make_unique<Float> (juce::ParameterID { id, 1 }, name, range, defaultValue, attributes);
        *self = parameter.get();
        layout.add (std::move (parameter));
    };
    // Choices keep their default entry names as display text; only the parsing is replaced, and
    // the default index is always 0.
    auto addChoice = [&layout] (const juce::String& id, const juce::String& name, juce::StringArray choices,
                                juce::AudioParameterChoiceAttributes attributes = {})
    {
        const auto self = std::make_shared<const Choice*>();
        attributes = attributes.withValueFromStringFunction ([self] (const juce::String& text)
                                                             { return (int) currentOrTyped (self, text); });
        auto parameter = std::make_unique<Choice> (juce::ParameterID { id, 1 }, name, choices, 0, attributes);
        *self = parameter.get();
        layout.add (std::move (parameter));
    };

    // Entries are indices 0..3; the labels show the counts, so index 2 is shown as 4.
    addChoice (unisonID, unisonName, { "1", "2", "4", "8" });
    // Brace ranges are {start, end, interval, skew}: an interval of 0 is continuous and a skew of
    // 1 is linear.
    addFloat (waveShapeID, waveShapeName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.5f);
    addChoice (legatoID, legatoName, { "Off", "On" });
    // With a skew of 0.3, half the turn gives 500 * 0.5^(1/0.3), which is 500 * 0.099, about 50.
    addFloat (glideSpeedID, glideSpeedName, { 0.0f, 500.0f, 0.1f, 0.3f }, 0.0f); // 50 ms at half the turn
    // Whole semitone steps from 1 to 24, default 2.
    addFloat (pitchBendID, pitchBendName, { 1.0f, 24.0f, 1.0f, 1.0f }, 2.0f);
    addFloat (characterID, characterName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f);
    addFloat (pitchID, pitchName, { -24.0f, 24.0f, 0.1f, 1.0f }, 0.0f);
    addFloat (formantID, formantName, { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f);
    // The default sits at the bottom of the range.
    addFloat (gateThresholdID, gateThresholdName, { -60.0f, 0.0f, 0.1f, 1.0f }, -60.0f);
    addFloat (micPosID, micPosName, { 0.0f, 1.0f, 0.0f, 1.0f }, 1.0f);
    addFloat (eqMixID, eqMixName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f);
    addFloat (eqGainID, eqGainName, { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f);
    // This and eqHighpassFreq are inactive but keep their ranges and defaults, so saved values
    // still load.
    addFloat (eqLopassFreqID, eqLopassFreqName, frequencyRange(), 800.0f);
    addFloat (eqBellFreqID, eqBellFreqName, frequencyRange(), 1000.0f);
    addFloat (eqHighpassFreqID, eqHighpassFreqName, frequencyRange(), 2500.0f);
    addFloat (colorMixID, colorMixName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f);
    addFloat (colorGainID, colorGainName, { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f);
    addChoice (colorTypeID, colorTypeName, { "Tape", "Tube", "Transistor" });
    addFloat (colorDriveID, colorDriveName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f);
    addFloat (colorToneID, colorToneName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.5f);
    addFloat (compressMixID, compressMixName, { 0.0f, 1.0f, 0.0f, 1.0f }, 1.0f);
    addFloat (compressGainID, compressGainName, { -12.0f, 12.0f, 0.1f, 1.0f }, -6.0f);
    addFloat (compressThresholdID, compressThresholdName, { -40.0f, 0.0f, 0.1f, 1.0f }, -18.0f);
    // The default equals the skew centre, so a fresh attack knob points at half the turn; release
    // below does the same with 100.
    addFloat (compressAttackID, compressAttackName, skewedRange (1.0f, 100.0f, 0.1f, 10.0f), 10.0f);
    addFloat (compressReleaseID, compressReleaseName, skewedRange (10.0f, 1000.0f, 1.0f, 100.0f), 100.0f);
    addFloat (spaceMixID, spaceMixName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f);
    addFloat (spaceGainID, spaceGainName, { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f);
    addChoice (spaceTypeID, spaceTypeName, { "Room", "Hall", "Plate" });
    // Hundredth-of-a-second steps from 0.1 to 5 s, with 1 s at half the turn.
    addFloat (spaceTailID, spaceTailName, skewedRange (0.1f, 5.0f, 0.01f, 1.0f), 1.0f);
    addFloat (spaceWidthID, spaceWidthName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.5f);

    // After the others, so that saved states and presets keep their order. A mode switch changes the
    // latency, which no host can follow during playback: not automatable.
    addChoice (liveModeID, liveModeName, { "Off", "On" }, juce::AudioParameterChoiceAttributes().withAutomatable (false));

    // Returned by value, so the parameters move into the caller's tree; the shared cells still
    // point at them.
    return layout;
}
} // namespace Parameters
