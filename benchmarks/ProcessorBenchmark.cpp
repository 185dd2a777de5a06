#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// One second of 48 kHz stereo through processBlock: a sung vowel-like tone and a held chord.
// Argument 0: a fresh instance (effects dry, shifter bypassed); 1: every effect at full mix, pitch +7.
void processBlockPerSecond (benchmark::State& state)
{
    QZParlotronAudioProcessor processor;
    if (state.range (0) == 1)
    {
        auto& tree = processor.getParameterTree();
        for (const auto* id : { "eqMix", "colorMix", "compressMix", "spaceMix" })
            tree.getParameter (id)->setValueNotifyingHost (1.0f);
        auto* pitch = tree.getParameter ("pitch");
        pitch->setValueNotifyingHost (pitch->convertTo0to1 (7.0f));
    }
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    bool first = true;

    for (auto _ : state)
    {
        for (int done = 0; done < (int) sampleRate; done += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = (float) (0.3 * std::sin (phase) + 0.1 * std::sin (3.0 * phase));
                phase += juce::MathConstants<double>::twoPi * 180.0 / sampleRate;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            midi.clear();
            if (first)
                for (int note : { 48, 55, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            first = false;
            processor.processBlock (buffer, midi);
        }
    }
}
} // namespace

BENCHMARK (processBlockPerSecond)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
