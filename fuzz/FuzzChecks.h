#pragma once

#include "PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// What every fuzz target demands of the processor after its input: a failed check stops the run
// with a message, and libFuzzer keeps the input that caused it.
namespace FuzzChecks
{
[[noreturn]] inline void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "fuzz check failed: %s (%s)\n", what, detail.toRawUTF8());
    std::abort();
}

// Every parameter finite and inside its range.
inline void parametersInRange (QZParlotronAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const float value = processor.getParameterTree().getRawParameterValue (parameter->paramID)->load();
            const auto& range = parameter->getNormalisableRange();
            if (! std::isfinite (value) || value < range.start || value > range.end)
                fail ("parameter out of range", parameter->paramID + " = " + juce::String (value));
        }
}

inline void finite (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                fail ("output not finite", "channel " + juce::String (c) + ", sample " + juce::String (i));
}

// One block with a note under a voice: whatever the settings, the output stays finite.
inline void playsFinite (QZParlotronAudioProcessor& processor, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int i = 0; i < blockSize; ++i)
        buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
    buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    processor.processBlock (buffer, midi);
    finite (buffer, blockSize);
}
} // namespace FuzzChecks
