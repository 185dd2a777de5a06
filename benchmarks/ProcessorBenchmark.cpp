#include "ProcessorBenchmark.h"

#include "OfflineRenderer.h"
#include "PluginProcessor.h"
#include "RealTimeFactor.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

// The whole plug-in through processBlock at 48 kHz in 512-frame blocks, and the memory one instance takes.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerIteration = 94; // about one second
constexpr double audioSecondsPerIteration = blocksPerIteration * blockSize / sampleRate;

enum Scenario
{
    defaults,         // a fresh instance: effects dry, shifter bypassed
    allEffects,       // EQ, colour, compressor and space at mix 1; the second argument picks the space type
    allEffectsShifted, // the same with the pitch at +12 semitones
    voiceShifted       // effects dry, pitch +12 and formant -6 semitones
};

void setParameter (QZParlotronAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A sung vowel-like tone under a held eight-note chord.
void processBlockPerSecond (benchmark::State& state)
{
    QZParlotronAudioProcessor processor;
    const auto scenario = (Scenario) state.range (0);
    const bool live = state.range (2) != 0;
    setParameter (processor, "liveMode", live ? 1.0f : 0.0f);
    if (scenario == voiceShifted)
    {
        setParameter (processor, "pitch", 12.0f);
        setParameter (processor, "formant", -6.0f);
    }
    else if (scenario != defaults)
    {
        for (const auto* id : { "eqMix", "colorMix", "compressMix", "spaceMix" })
            setParameter (processor, id, 1.0f);
        setParameter (processor, "spaceType", (float) state.range (1));
        if (scenario == allEffectsShifted)
            setParameter (processor, "pitch", 12.0f);
    }
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto voice = precomputedSignal (blocksPerIteration * blockSize, [] (int i) { return testTone (i, sampleRate, 180.0, 0.3, 3.0, 0.1); });
    bool first = true;

    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerIteration; ++block)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, voice.data() + block * blockSize, blockSize);
            midi.clear();
            if (first)
                for (int note : { 48, 52, 55, 60, 64, 67, 72, 76 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            first = false;
            processor.processBlock (buffer, midi);
        }
    }

    static const char* const spaceNames[] = { "room", "hall", "plate" };
    std::string label = live ? "live, " : "";
    if (scenario == defaults)
        label += "defaults";
    else if (scenario == voiceShifted)
        label += "pitch +12 st, formant -6 st";
    else
        label += std::string (scenario == allEffects ? "all effects, " : "all effects +12 st, ") + spaceNames[state.range (1)];
    state.SetLabel (label);
    reportRealTimeFactor (state, audioSecondsPerIteration);
}

// The demo voice and MIDI at 48 kHz, loaded once for every preset benchmark.
const OfflineRenderer::Input& demoInput()
{
    static const OfflineRenderer::Input input = []
    {
        RenderOptions options;
        options.sampleRate = sampleRate;
        OfflineRenderer::Input loaded;
        juce::String error;
        if (! OfflineRenderer::loadInput (options, loaded, error))
            std::cerr << "cannot load the demo: " << error << std::endl;
        return loaded;
    }();
    return input;
}

// One factory preset over the whole demo (the voice's length, no tail), in a fresh instance each time.
void factoryPresetOnDemo (benchmark::State& state, const juce::String& preset)
{
    const auto& input = demoInput();
    const int length = input.voice.getNumSamples();
    juce::AudioBuffer<float> audio (2, length);
    juce::MidiBuffer blockMidi;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<QZParlotronAudioProcessor>();
        RenderOptions options;
        options.preset = preset;
        juce::String error;
        if (! OfflineRenderer::applySettings (options, *processor, error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        processor->prepareToPlay (sampleRate, blockSize);
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, 0, input.voice, 0, 0, length);
        state.ResumeTiming();

        for (int start = 0; start < length; start += blockSize)
        {
            const int n = juce::jmin (blockSize, length - start);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
            blockMidi.clear();
            blockMidi.addEvents (input.midi, start, n, -start);
            processor->processBlock (block, blockMidi);
        }

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
    reportRealTimeFactor (state, length / sampleRate);
}

double residentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0; // the line gives kB
    return 0.0;
}

// Resident memory of one instance after prepareToPlay at 48 kHz, and what a second one adds. Run it in a
// process of its own (scripts/benchmark.sh does) so that no earlier benchmark's freed memory is reused.
void instanceMemory (benchmark::State& state)
{
    std::unique_ptr<QZParlotronAudioProcessor> first, second;
    double before = 0.0, afterFirst = 0.0, afterSecond = 0.0;
    for (auto _ : state)
    {
        second.reset();
        first.reset();
        before = residentMegabytes();
        first = std::make_unique<QZParlotronAudioProcessor>();
        first->prepareToPlay (sampleRate, blockSize);
        afterFirst = residentMegabytes();
        second = std::make_unique<QZParlotronAudioProcessor>();
        second->prepareToPlay (sampleRate, blockSize);
        afterSecond = residentMegabytes();
    }
    state.counters["process_MB"] = before;
    state.counters["first_instance_MB"] = afterFirst - before;
    state.counters["second_instance_MB"] = afterSecond - afterFirst;
}
} // namespace

void registerFactoryPresetBenchmarks()
{
    for (const auto& name : OfflineRenderer::factoryPresetNames())
        benchmark::RegisterBenchmark (("factoryPresetOnDemo/" + name.replaceCharacter (' ', '_')).toRawUTF8(),
                                      [name] (benchmark::State& state) { factoryPresetOnDemo (state, name); })
            ->Unit (benchmark::kMillisecond);
}

BENCHMARK (processBlockPerSecond)
    ->Args ({ defaults, 0, 0 })
    ->Args ({ allEffects, 0, 0 })
    ->Args ({ allEffects, 1, 0 })
    ->Args ({ allEffects, 2, 0 })
    ->Args ({ allEffectsShifted, 0, 0 })
    ->Args ({ allEffectsShifted, 1, 0 })
    ->Args ({ allEffectsShifted, 2, 0 })
    ->Args ({ voiceShifted, 0, 0 })
    ->Args ({ defaults, 0, 1 })
    ->Args ({ allEffects, 0, 1 })
    ->Args ({ voiceShifted, 0, 1 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (instanceMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
