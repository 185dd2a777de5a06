// Writes the shipped manual pages: each page of the source folder is copied, and its placeholders are
// filled from the plug-in itself, so the control table and the latency figures cannot drift from the build.
//   <!-- controls -->            the table of controls: faceplate name, host name, range, default, what it does
//   <!-- studio-latency-48k -->  the studio mode's reported delay at 48 kHz, in milliseconds (also -44k)
//   <!-- live-latency-48k -->    the live mode's reported delay at 48 kHz, in samples

#include "DSP/SynthOscillator.h"
#include "GUI/KnobLabelTable.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "../artwork/PanelLayout.h"

#include <iostream>
#include <map>

namespace
{
const char* usage = "usage: parlotron-manual <source folder> <destination folder>\n";

int fail (const juce::String& message)
{
    std::cerr << "parlotron-manual: " << message << std::endl;
    return 1;
}

// The outermost copies' distance from the note for 2, 4 and 8 copies, as the oscillator spreads them.
juce::String unisonSpreads()
{
    juce::StringArray spreads;
    for (const int count : { 2, 4, 8 })
        spreads.add ("&plusmn;" + juce::String (juce::roundToInt (SynthOscillator::unisonSpreadCents (count))));
    // joinIntoString (", ", 0, 2) joins items 0 and 1 only, so the three figures read "±a, ±b or
    // ±c"; &plusmn; is the HTML entity for the plus-minus sign on the page.
    return spreads.joinIntoString (", ", 0, 2) + " or " + spreads[2];
}

// What each control does, in the words of the manual.
const std::map<juce::String, juce::String>& descriptions()
{
    // Built once, on the first call, which is also when unisonSpreads runs, so the spread figures
    // come from the oscillator in this build; keys are parameter IDs looked up by row.
    static const std::map<juce::String, juce::String> texts {
        { "unison", "Oscillators stacked on each note, spread evenly up to " + unisonSpreads() + " cents around it, at the level of one." },
        { "waveShape", "The carrier's wave, by quarters of the turn: sine, triangle, square, sawtooth. Brighter waves speak more clearly." },
        { "legato", "On: one voice, which glides from each note to the next at the Glide time." },
        { "glideSpeed", "Time of the glide between legato notes; 0 jumps." },
        { "pitchBend", "Range of the pitch wheel, up and down." },
        { "character", "Strength of the vowel filter, which sharpens the vowels on the result." },
        { "pitch", "Moves the pitch of the result. In Live mode the carrier is transposed instead." },
        { "formant", "Moves the vowels up (a smaller mouth) or down (a bigger one) without changing the pitch." },
        { "micPos", "How much of the real voice's hiss (s, sh, t) comes back on top of the talkbox." },
        { "gateThreshold", "Voice below this level is muted, so breaths and room noise stay silent." },
        { "eqMix", "Blend of the bell EQ with the signal before it." },
        { "eqGain", "Boost or cut of the bell." },
        { "eqLopassFreq", "Inactive: the EQ has no low-pass section in its path. The knob is dimmed and kept only so that projects and presets load unchanged." },
        { "eqBellFreq", "Centre of the bell (Q 0.9)." },
        { "eqHighpassFreq", "Inactive: the EQ has no high-pass section in its path. The knob is dimmed and kept only so that projects and presets load unchanged." },
        { "colorMix", "Blend of the saturation with the clean signal." },
        { "colorGain", "Level after the saturation." },
        { "colorType", "Tape, Tube or Transistor saturation." },
        { "colorDrive", "How hard the saturation is driven." },
        { "colorTone", "Darker to brighter, after the saturation." },
        { "compressMix", "Blend of the 4:1 compressor with the uncompressed signal. Fully in at the defaults: it keeps the talkbox, whose level follows every vowel, at a steady level." },
        { "compressGain", "Level of the compressed signal, on top of the make-up that follows the threshold." },
        { "compressThreshold", "Level above which the compressor works." },
        { "compressAttack", "How fast the compressor takes hold." },
        { "compressRelease", "How fast it lets go." },
        { "spaceMix", "Blend of the reverb." },
        { "spaceGain", "Level of the reverb." },
        { "spaceType", "Room, Hall or Plate." },
        { "spaceTail", "Decay time of the reverb." },
        { "spaceWidth", "Stereo spread of the reverb, from mono to wide." },
        { "liveMode", "Studio: the whole chain, delayed by the amount described above, which the host compensates. Live: no added delay, for playing through the plug-in (the LIVE button right of the preset list)." },
    };
    return texts;
}

juce::String sectionOf (int knobIndex)
{
    // Five knobs per section in this order: knobs 0 to 4 are EQ, 5 to 9 Colour and so on, e.g.
    // knob 12 / 5 = 2 gives Compressor, and 25 to 29 give Voice.
    static const char* sections[] { "EQ", "Colour", "Compressor", "Space", "Synth", "Voice" };
    return sections[knobIndex / 5];
}

juce::String faceplateNameOf (int knobIndex)
{
    const int numEffectKnobs = (int) PanelLayout::knobCaptions.size();
    // Indices below the number of effect captions use those captions; the rest index synthCaptions
    // from zero, so with 20 effect captions knob 22 takes synth caption 2.
    return knobIndex < numEffectKnobs ? PanelLayout::knobCaptions[(size_t) knobIndex]
                                      : PanelLayout::synthCaptions[(size_t) (knobIndex - numEffectKnobs)];
}

juce::String textOf (juce::RangedAudioParameter& parameter, float normalised)
{
    auto text = parameter.getText (normalised, 0);
    // The unit label is appended after a space only when it is not empty, so a unitless value gets
    // no trailing space.
    if (parameter.getLabel().isNotEmpty())
        text << " " << parameter.getLabel();
    return text;
}

juce::String rangeOf (juce::RangedAudioParameter& parameter)
{
    // A choice parameter lists every choice; the texts at 0 and 1 would show only the first and
    // the last.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return choice->choices.joinIntoString (", ");
    return textOf (parameter, 0.0f) + " to " + textOf (parameter, 1.0f);
}

juce::String row (QZParlotronAudioProcessor& processor, const juce::String& id, const juce::String& section, const juce::String& faceplateName)
{
    // Every ID passed in must name a parameter in the processor's tree, since the result is
    // dereferenced directly.
    auto& parameter = *processor.getParameterTree().getParameter (id);
    const auto found = descriptions().find (id);
    // A control with no description stops a debug build here; a release build writes an empty cell
    // instead.
    jassert (found != descriptions().end());
    juce::String html;
    html << "<tr id=\"control-" << id << "\"><td>" << section << "</td><td>" << faceplateName << "</td><td>" << parameter.getName (64)
         << "</td><td class=\"range\">" << rangeOf (parameter) << "</td><td class=\"default\">" << textOf (parameter, parameter.getDefaultValue())
         << "</td><td>" << (found != descriptions().end() ? found->second : juce::String()) << "</td></tr>\n";
    return html;
}

juce::String controlTable (QZParlotronAudioProcessor& processor)
{
    juce::String html;
    html << "<table class=\"controls\">\n<tr><th>Section</th><th>Knob</th><th>Host name</th><th>Range</th><th>Default</th><th>What it does</th></tr>\n";
    // Synth and voice first, as a player meets them, then the effects left to right.
    std::vector<int> order;
    // Indices from 20 up are the synth and voice knobs, 0 to 19 the four effect sections, matching
    // sectionOf.
    for (int i = 20; i < KnobLabelTable::numKnobs; ++i)
        order.push_back (i);
    for (int i = 0; i < 20; ++i)
        order.push_back (i);
    for (const int knob : order)
        html << row (processor, KnobLabelTable::rows[(size_t) knob].parameterId, sectionOf (knob), faceplateNameOf (knob));
    // Live mode is a button, not a knob, so it gets a fixed section and faceplate name and comes
    // last.
    html << row (processor, ParameterIDs::liveModeID, "Mode", "Live");
    html << "</table>";
    return html;
}

juce::String milliseconds (int samples, double sampleRate)
{
    // Rounded to whole milliseconds, e.g. 2048 samples at 48000 Hz is 42.67 ms, written as "43".
    return juce::String (juce::roundToInt (1000.0 * samples / sampleRate));
}

int run (const juce::StringArray& args)
{
    // Exactly a source and a destination folder, both resolved against the working directory.
    if (args.size() != 2)
        return fail (usage);
    const juce::File source (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
    const juce::File destination (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
    if (! source.isDirectory())
        return fail ("no folder " + source.getFullPathName());

    // This processor only supplies parameters and latencies; it never processes audio.
    QZParlotronAudioProcessor processor;
    std::map<juce::String, juce::String> fills;
    fills["<!-- controls -->"] = controlTable (processor);
    // At each rate the processor is prepared, both modes' latencies are read, and it is released
    // again; the studio figure is converted to milliseconds and the live one stays in samples, as
    // the markers promise.
    for (const auto& [marker, rate] : { std::pair<const char*, double> { "44k", 44100.0 }, { "48k", 48000.0 } })
    {
        processor.prepareToPlay (rate, 512);
        fills[juce::String ("<!-- studio-latency-") + marker + " -->"] = milliseconds (processor.getLatencySamplesForMode (false), rate);
        fills[juce::String ("<!-- live-latency-") + marker + " -->"] = juce::String (processor.getLatencySamplesForMode (true));
        processor.releaseResources();
    }

    // A JUCE createDirectory result is also ok when the folder already exists, so rerunning into
    // the same destination works.
    if (! destination.createDirectory())
        return fail ("cannot create " + destination.getFullPathName());
    // Not recursive: only files directly inside the source folder are copied, and subfolders are
    // skipped.
    for (const auto& page : source.findChildFiles (juce::File::findFiles, false))
    {
        auto text = page.loadFileAsString();
        // Only .html pages have their placeholders filled; other files are written back unchanged.
        if (page.hasFileExtension ("html"))
            for (const auto& [marker, fill] : fills)
                text = text.replace (marker, fill);
        // Written without a byte-order mark and with "\n" line endings.
        if (! destination.getChildFile (page.getFileName()).replaceWithText (text, false, false, "\n"))
            return fail ("cannot write " + destination.getChildFile (page.getFileName()).getFullPathName());
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Kept alive for the whole of run, which builds the processor and its parameter tree.
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    return run (args);
}
