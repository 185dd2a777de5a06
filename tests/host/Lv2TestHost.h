#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>
#include <string>

// One instance of the built LV2 bundle, run through lilv the way an LV2 host runs it: URIDs and
// options, patch messages on the control atom ports, MIDI on the input port and the state interface.
// Parameters are the plug-in's patch properties, named here by their IDs.
class Lv2TestHost
{
public:
    Lv2TestHost (double sampleRate, int maxBlockSize);
    ~Lv2TestHost();

    // Empty when the instance runs; otherwise what went wrong.
    juce::String getError() const;

    // Messages for the next block: a property's new value, a request for every value, a MIDI event.
    void setParameter (const juce::String& id, float value);
    void requestAllParameters();
    void sendMidi (const juce::MidiMessage& message, int sampleOffset);

    // Runs one block of at most the maximum size: input's channels, from start, into output's.
    void run (const juce::AudioBuffer<float>& input, int start, int numSamples, juce::AudioBuffer<float>& output);

    // Runs input through in blocks of the maximum size, midi placed in the block that holds it.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const juce::MidiBuffer& midi);

    // The values of every patch:Set the plug-in sent since the last call, by parameter ID; the last wins.
    std::map<juce::String, float> takeReportedValues();

    // The plug-in's state as a host saves it in a project (Turtle text), and restores it.
    std::string saveState();
    bool restoreState (const std::string& turtle);

    int getNumOutputChannels() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
