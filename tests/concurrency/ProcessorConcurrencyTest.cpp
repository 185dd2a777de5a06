/*
 * Drives one processor from three threads at once and then checks that nothing was lost. The audio
 * thread feeds a reused noise block plus random notes, controllers and pitch wheel each block, and
 * counts non-finite output samples. The automation thread writes random normalised values to
 * random parameters. The test's own thread picks one of six actions per pass until a deadline: a
 * gesture-wrapped edit, a state save or restore, a factory preset load, a MIDI-learn step, or a
 * learn-timer tick followed by the pending parameter pass. Only the stop flag and the atomic
 * counters are shared. After joining, the DSP settings and a freshly restored processor are
 * compared with the tree.
 */
#include "DSP/SynthVoice.h"
#include "DSP/SynthWaveform.h"
#include "PresetManager.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

// One processor, every thread a host and the editor use at once: blocks with MIDI on the audio thread,
// automation on a second audio thread, and on the message thread what the editor, the preset bar, the
// host's state calls and the MIDI-learn timer do. Under ThreadSanitizer (scripts/sanitize.sh) any data
// race fails the run; here it must end with the DSP holding exactly what the tree holds.
namespace
{
// An unset variable gives 3 s. Text that is not a number parses as 0 and is raised to the 0.1 s
// floor, as is any smaller value such as "0.05".
double runSeconds()
{
    if (const char* text = std::getenv ("PARLOTRON_CONCURRENCY_SECONDS"))
        return juce::jmax (0.1, std::atof (text));
    return 3.0;
}

// Returns the parameter's plain-range value, not the normalised one: for example pitch in
// semitones.
float raw (QZParlotronAudioProcessor& p, const char* id) { return p.getParameterTree().getRawParameterValue (id)->load(); }

// Every setting a parameter pass writes, compared with the parameter it comes from.
void expectDspFollowsTree (QZParlotronAudioProcessor& p, double sampleRate)
{
    // Semitones become a ratio as 2^(st/12), so 12 gives 2.0 and -12 gives 0.5. EXPECT_EQ demands
    // bit-for-bit equality, so the processor has to reach the same double.
    EXPECT_EQ (p.getPitchScale(), std::pow (2.0, (double) raw (p, "pitch") / 12.0));
    EXPECT_EQ (p.getFormantScale(), std::pow (2.0, (double) raw (p, "formant") / 12.0));
    EXPECT_EQ (p.getSibilance().getAmount(), raw (p, "micPos"));

    const auto& eq = p.getEQ().getSettings();
    EXPECT_EQ (eq.mix.load(), raw (p, "eqMix"));
    EXPECT_EQ (eq.bellGainDb.load(), raw (p, "eqGain"));
    EXPECT_EQ (eq.lopassFreq.load(), raw (p, "eqLopassFreq"));
    EXPECT_EQ (eq.bellFreq.load(), raw (p, "eqBellFreq"));
    EXPECT_EQ (eq.highpassFreq.load(), raw (p, "eqHighpassFreq"));

    const auto& color = p.getColor().getSettings();
    EXPECT_EQ (color.mix.load(), raw (p, "colorMix"));
    EXPECT_EQ (color.gainDb.load(), raw (p, "colorGain"));
    // A choice parameter's raw value is a whole number stored as float, so the cast turns 2.0 into
    // index 2.
    EXPECT_EQ (color.type.load(), (int) raw (p, "colorType"));
    EXPECT_EQ (color.drive.load(), raw (p, "colorDrive"));
    EXPECT_EQ (color.tone.load(), raw (p, "colorTone"));

    const auto& compressor = p.getCompressor().getSettings();
    EXPECT_EQ (compressor.mix.load(), raw (p, "compressMix"));
    EXPECT_EQ (compressor.gainDb.load(), raw (p, "compressGain"));
    EXPECT_EQ (compressor.thresholdDb.load(), raw (p, "compressThreshold"));
    EXPECT_EQ (compressor.attackMs.load(), raw (p, "compressAttack"));
    EXPECT_EQ (compressor.releaseMs.load(), raw (p, "compressRelease"));

    const auto& reverb = p.getReverb().getSettings();
    EXPECT_EQ (reverb.type.load(), (int) raw (p, "spaceType"));
    EXPECT_EQ (reverb.tail.load(), raw (p, "spaceTail"));
    EXPECT_EQ (reverb.width.load(), raw (p, "spaceWidth"));

    // A boolean parameter's raw value is 0 or 1, so 0.5 splits the two.
    const bool legato = raw (p, "legato") > 0.5f;
    auto& synth = p.getSynth();
    // ASSERT ends this helper on a wrong voice count, so the per-voice checks below only run when
    // the count fits the legato setting.
    ASSERT_EQ (synth.getNumVoices(), legato ? 1 : QZParlotronAudioProcessor::numVoices);
    // The control value goes to a waveform name and the name to an index, so the check compares
    // indices the way the voice reports them.
    const int shape = SynthWaveform::indexFromName (SynthWaveform::nameFromControl (raw (p, "waveShape")));
    // Glide in milliseconds becomes samples: 50 ms at 48000 Hz gives 48000 × 50 / 1000 = 2400. It
    // is computed in double and then cast to float, matching what the voice must hold exactly.
    const auto glide = (float) (sampleRate * (double) raw (p, "glideSpeed") / 1000.0);
    for (int i = 0; i < synth.getNumVoices(); ++i)
    {
        // A null result means the voice is not a SynthVoice; the ASSERT then stops the helper
        // before it is dereferenced.
        auto* voice = dynamic_cast<SynthVoice*> (synth.getVoice (i));
        ASSERT_NE (voice, nullptr);
        EXPECT_EQ (voice->getShapeIndex(), shape) << i;
        EXPECT_EQ (voice->getBendRange(), raw (p, "pitchBend")) << i;
        EXPECT_EQ (voice->isLegato(), legato) << i;
        EXPECT_EQ (voice->getGlideSamples(), glide) << i;
    }
}
} // namespace

TEST (ProcessorConcurrency, BlocksAutomationEditorStatePresetsAndLearnTimerAtOnceEndWithTheTreesSettings)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    QZParlotronAudioProcessor processor;
    // Prepared before any thread starts, so the first block runs configured; the same sample rate
    // feeds the glide check at the end.
    processor.prepareToPlay (sampleRate, blockSize);

    const juce::TemporaryFile userFolder;
    PresetManager presets (processor, { juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources"), userFolder.getFile() });
    // Case 2 draws an index below this count, so at least one factory preset is required.
    ASSERT_GT (presets.getFactoryPresets().size(), 0);

    // Two controllers mapped before the start; the message thread learns more while it runs.
    auto& midiLearn = processor.getMidiLearnManager();
    {
        // A ValueTree copy refers to the same data, so the MIDI_MAPPINGS child is added to the
        // processor's own state. The two mappings on channel 1 (CC 1 and CC 7) are the controllers
        // the audio thread sends.
        auto state = processor.getParameterTree().state;
        juce::ValueTree mappings ("MIDI_MAPPINGS");
        mappings.appendChild (juce::ValueTree ("MAP", { { "cc", 1 }, { "ch", 1 }, { "param", "character" } }), nullptr);
        mappings.appendChild (juce::ValueTree ("MAP", { { "cc", 7 }, { "ch", 1 }, { "param", "pitch" } }), nullptr);
        state.appendChild (mappings, nullptr);
        midiLearn.loadFromState (state);
    }

    // Collected once before the threads start, so both the automation thread and case 0 index a
    // fixed array.
    juce::Array<juce::RangedAudioParameter*> parameters;
    for (auto* p : processor.getParameters())
        parameters.add (dynamic_cast<juce::RangedAudioParameter*> (p));

    // The workers increment the counters and the main thread reads them after joining; all of them
    // are atomic because they cross threads.
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, nonFinite { 0 }, automationChanges { 0 };

    std::thread audio ([&]
    {
        // Fixed seeds make each thread's sequence repeat from run to run; only the interleaving
        // varies.
        juce::Random random (11);
        // The buffer is processed in place, so the noise is copied in again before every block.
        const auto voice = measure::whiteNoise (blockSize, 0.3f);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (long block = 0; ! stop.load(); ++block)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, voice.data(), blockSize);
            midi.clear();
            // Notes 40 to 79 at velocity 1 to 127, because nextInt(127) yields 0 to 126. Each
            // event goes at a random sample offset within the block.
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + random.nextInt (40), (juce::uint8) (1 + random.nextInt (127))), random.nextInt (blockSize));
            // Only 1 or 7, so every pass moves one of the two mapped controllers.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, random.nextBool() ? 1 : 7, random.nextInt (128)), random.nextInt (blockSize));
            // Controllers 20 to 23 have no mapping at the start, so they are the ones MIDI learn
            // can pick up and assign.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + random.nextInt (4), random.nextInt (128)), random.nextInt (blockSize));
            // Covers the full 14-bit wheel range, 0 to 16383.
            midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), random.nextInt (blockSize));
            // Blocks 3, 7, 11 and so on end with all-notes-off on their last sample, releasing the
            // voices the note-ons keep taking.
            if (block % 4 == 3)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), blockSize - 1);
            processor.processBlock (buffer, midi);

            // Every NaN or infinite sample on either channel is counted; a single one fails the
            // final check.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++nonFinite;
            ++blocks;
        }
    });

    // Hosts may run automation on an audio thread other than the one that runs the block.
    std::thread automation ([&]
    {
        juce::Random random (12);
        while (! stop.load())
        {
            // The value is normalised 0 to 1, so every parameter's whole range is reachable.
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            ++automationChanges;
            std::this_thread::yield();
        }
    });

    // This is the message thread: the editor, the preset bar, the host's state calls and both timers.
    juce::Random random (13);
    juce::MemoryBlock savedState;
    // Saved once up front, so a restore in case 1 has valid data even before any save in the loop.
    processor.getStateInformation (savedState);
    // Legato is a target, and it sets the voice count checked at the end, so a learned controller
    // can change the voice layout mid-run.
    const juce::StringArray learnTargets { "colorDrive", "spaceWidth", "eqGain", "legato" };
    int stateLoads = 0, presetLoads = 0, learned = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (runSeconds());
    while (std::chrono::steady_clock::now() < deadline)
    {
        // nextInt(6) yields 0 to 5; 4 and 5 both fall to default, so the timer tick runs about a
        // third of the passes.
        switch (random.nextInt (6))
        {
            case 0:
            {
                auto* parameter = parameters[random.nextInt (parameters.size())];
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (random.nextFloat());
                parameter->endChangeGesture();
                break;
            }
            // A restore puts back whatever was last saved, possibly older values, while both other
            // threads keep writing.
            case 1:
                if (random.nextBool())
                {
                    processor.getStateInformation (savedState);
                }
                else
                {
                    processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
                    ++stateLoads;
                }
                break;
            case 2:
                // Only successful loads count toward the progress check after the run.
                if (presets.loadFactoryPreset (random.nextInt (presets.getFactoryPresets().size())).wasOk())
                    ++presetLoads;
                break;
            case 3:
                // A received controller is assigned to a random target. Otherwise, unless learning
                // is already waiting, learning starts on one pass in twenty.
                if (midiLearn.getLearnState() == MidiLearnManager::ControllerReceived)
                {
                    midiLearn.assignLearnedController (learnTargets[random.nextInt (learnTargets.size())]);
                    ++learned;
                }
                else if (midiLearn.getLearnState() != MidiLearnManager::WaitingForController && random.nextInt (20) == 0)
                {
                    midiLearn.startLearning();
                }
                break;
            default:
                // Calls the learn timer's callback and the processor's pending parameter pass
                // directly, as the message thread's timers would.
                midiLearn.timerCallback();
                processor.applyPendingParameterChanges();
                break;
        }
        std::this_thread::yield();
    }

    // Both worker loops test the flag once per pass, so the joins return after at most one more
    // block or automation write.
    stop.store (true);
    audio.join();
    automation.join();
    // A session still waiting for a controller is closed before the final ticks.
    if (midiLearn.getLearnState() == MidiLearnManager::WaitingForController)
        midiLearn.cancelLearning();

    // The timers' next ticks: queued controller values reach the tree, then the pass they ask for runs.
    midiLearn.timerCallback();
    processor.applyPendingParameterChanges();

    // The lower bounds show each thread really ran, rather than the race checks passing on idle
    // threads.
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (automationChanges.load(), 10);
    // At least three restores, from state or from presets, had to land during the run.
    EXPECT_GT (stateLoads + presetLoads, 2);
    EXPECT_EQ (nonFinite.load(), 0);
    // Runs after both workers are joined and the last pass has run, so nothing writes while it
    // reads.
    expectDspFollowsTree (processor, sampleRate);

    // The state a host saves now holds the same values, mappings learned on the way included.
    juce::MemoryBlock finalState;
    processor.getStateInformation (finalState);
    QZParlotronAudioProcessor restored;
    // The restored processor is never prepared; only its tree and mappings are compared.
    restored.setStateInformation (finalState.getData(), (int) finalState.getSize());
    for (auto* parameter : parameters)
        EXPECT_EQ (restored.getParameterTree().getRawParameterValue (parameter->paramID)->load(),
                   processor.getParameterTree().getRawParameterValue (parameter->paramID)->load())
            << parameter->paramID;
    // Only the number of mappings is compared; the learned count is printed to explain a mismatch.
    EXPECT_EQ (restored.getMidiLearnManager().getMappings().size(), midiLearn.getMappings().size()) << learned << " learned";
}
