#include "Parameters.h"

namespace ParameterIDs
{
#define PARLOTRON_PARAMETER(stem, id, name) \
    const juce::String stem##ID { id }; \
    const juce::String stem##Name { name };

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
const juce::StringArray& listenedParameterIDs()
{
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

bool isPerformanceSetting (const juce::String& parameterID)
{
    return parameterID == liveModeID;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Choice = juce::AudioParameterChoice;
    using Float = juce::AudioParameterFloat;
    using Range = juce::NormalisableRange<float>;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const juce::String& id, const juce::String& name, Range range, float defaultValue)
    {
        layout.add (std::make_unique<Float> (juce::ParameterID { id, 1 }, name, range, defaultValue));
    };
    auto addChoice = [&layout] (const juce::String& id, const juce::String& name, juce::StringArray choices)
    {
        layout.add (std::make_unique<Choice> (juce::ParameterID { id, 1 }, name, choices, 0));
    };

    addChoice (unisonID, unisonName, { "1", "2", "4", "8" });
    addFloat (waveShapeID, waveShapeName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.5f);
    addChoice (legatoID, legatoName, { "Off", "On" });
    addFloat (glideSpeedID, glideSpeedName, { 0.0f, 500.0f, 0.1f, 0.3f }, 0.0f);
    addFloat (pitchBendID, pitchBendName, { 1.0f, 24.0f, 1.0f, 1.0f }, 2.0f);
    addFloat (characterID, characterName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f);
    addFloat (pitchID, pitchName, { -24.0f, 24.0f, 0.1f, 1.0f }, 0.0f);
    addFloat (formantID, formantName, { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f);
    addFloat (gateThresholdID, gateThresholdName, { -60.0f, 0.0f, 0.1f, 1.0f }, -60.0f);
    addFloat (micPosID, micPosName, { 0.0f, 1.0f, 0.0f, 1.0f }, 1.0f);
    addFloat (eqMixID, eqMixName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f);
    addFloat (eqGainID, eqGainName, { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f);
    addFloat (eqLopassFreqID, eqLopassFreqName, { 20.0f, 20000.0f, 1.0f, 1.0f }, 800.0f);
    addFloat (eqBellFreqID, eqBellFreqName, { 20.0f, 20000.0f, 1.0f, 1.0f }, 1000.0f);
    addFloat (eqHighpassFreqID, eqHighpassFreqName, { 20.0f, 20000.0f, 1.0f, 1.0f }, 2500.0f);
    addFloat (colorMixID, colorMixName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f);
    addFloat (colorGainID, colorGainName, { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f);
    addChoice (colorTypeID, colorTypeName, { "Tape", "Tube", "Transistor" });
    addFloat (colorDriveID, colorDriveName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f);
    addFloat (colorToneID, colorToneName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.5f);
    addFloat (compressMixID, compressMixName, { 0.0f, 1.0f, 0.0f, 1.0f }, 1.0f);
    addFloat (compressGainID, compressGainName, { -12.0f, 12.0f, 0.1f, 1.0f }, -6.0f);
    addFloat (compressThresholdID, compressThresholdName, { -40.0f, 0.0f, 0.1f, 1.0f }, -18.0f);
    addFloat (compressAttackID, compressAttackName, { 1.0f, 100.0f, 0.1f, 1.0f }, 10.0f);
    addFloat (compressReleaseID, compressReleaseName, { 10.0f, 1000.0f, 1.0f, 1.0f }, 100.0f);
    addFloat (spaceMixID, spaceMixName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f);
    addFloat (spaceGainID, spaceGainName, { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f);
    addChoice (spaceTypeID, spaceTypeName, { "Room", "Hall", "Plate" });
    addFloat (spaceTailID, spaceTailName, { 0.1f, 5.0f, 0.01f, 1.0f }, 1.0f);
    addFloat (spaceWidthID, spaceWidthName, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.5f);

    // After the others, so that saved states and presets keep their order. A mode switch changes the
    // latency, which no host can follow during playback: not automatable.
    layout.add (std::make_unique<Choice> (juce::ParameterID { liveModeID, 1 }, liveModeName, juce::StringArray { "Off", "On" }, 0,
                                          juce::AudioParameterChoiceAttributes().withAutomatable (false)));

    return layout;
}
} // namespace Parameters
