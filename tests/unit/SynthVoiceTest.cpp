/*
 * Drives SynthVoice through a Synth, and twice through the full audio processor. It checks
 * velocity scaling, instant note-off, glide timing and where a glide starts, bend range, voice
 * stealing under the sustain pedal, and the voice list rebuilt when legato changes. It also checks
 * that Synth's paired rendering matches juce::Synthesiser to the bit. TestSynth renders MIDI in
 * 512-sample blocks with each event at its own sample, and requires every channel to equal channel
 * 0. Pitch is read back from the rendered audio and voice state through the voice accessors.
 */
#include "DSP/SynthVoice.h"
#include "DSP/Synth.h"
#include "DSP/SynthSound.h"
#include "DSP/SynthWaveform.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
constexpr double rate48k = 48000.0;

// A synthesiser with the processor's sound and a given number of voices, settings applied to each.
struct TestSynth
{
    // Every voice gets the same legato, glide, bend range and shape; the juce::Synthesiser base
    // takes ownership of the voices and the sound passed to it.
    explicit TestSynth (int numVoices, bool legato = false, float glideSamples = 0.0f, float bendRange = 2.0f,
                        int shape = SynthWaveform::sawtooth)
    {
        for (int i = 0; i < numVoices; ++i)
        {
            auto* voice = new SynthVoice();
            voice->setLegato (legato);
            voice->setGlideSamples (glideSamples);
            voice->setBendRange (bendRange);
            voice->setShapeIndex (shape);
            synth.addVoice (voice);
        }
        synth.addSound (new SynthSound());
        synth.setCurrentPlaybackSampleRate (rate48k);
    }

    // Renders numSamples in blocks of 512, the MIDI at its sample positions; returns channel 0.
    std::vector<float> render (const juce::MidiBuffer& midi, int numSamples, int channels = 2)
    {
        juce::AudioBuffer<float> out (channels, numSamples);
        out.clear();
        for (int start = 0; start < numSamples; start += 512)
        {
            const int n = juce::jmin (512, numSamples - start);
            juce::MidiBuffer block;
            // Copies the events in [start, start + n) and shifts them by -start, so an event at
            // 1000 lands at 488 in the second block.
            block.addEvents (midi, start, n, -start);
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), channels, start, n);
            synth.renderNextBlock (view, block, 0, n);
        }
        // Channel 0 is returned only after every other channel is checked to hold the same
        // samples.
        for (int c = 1; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
                EXPECT_EQ (out.getSample (c, i), out.getSample (0, i));
        return {out.getReadPointer (0), out.getReadPointer (0) + numSamples};
    }

    // The dereference relies on every voice being a SynthVoice, as the constructor adds.
    SynthVoice& voice (int i) { return *dynamic_cast<SynthVoice*> (synth.getVoice (i)); }

    Synth synth;
};

double frequencyOf (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

double pitchOver (const std::vector<float>& audio, int start, int length)
{
    return measure::estimatePitchHz (audio.data() + start, length, rate48k);
}
} // namespace

TEST (SynthVoice, VelocityScalesTheAmplitude)
{
    TestSynth full (1), half (1);
    juce::MidiBuffer loud, soft;
    loud.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    soft.addEvent (juce::MidiMessage::noteOn (1, 57, 0.5f), 0);

    const auto a = full.render (loud, 4800);
    const auto b = half.render (soft, 4800);
    // Velocity 0.5 against 1.0 must give half the RMS, so the amplitude scales linearly with
    // velocity.
    EXPECT_NEAR (measure::rms (b) / measure::rms (a), 0.5, 0.005);
    // No attack ramp: the first cycle is already at full level.
    EXPECT_NEAR (measure::peak (b.data(), 200) / measure::peak (a.data(), 200), 0.5, 0.005);
}

TEST (SynthVoice, NoteOffSilencesOnTheNextSample)
{
    // With eight voices the note takes voice 0. From the note-off at 1000 the output must be
    // exactly zero, with no release tail, and the voice must be inactive.
    TestSynth synth (8);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 1000);

    const auto out = synth.render (midi, 3000);
    EXPECT_GT (measure::peak (out.data() + 900, 100), 0.5f);
    EXPECT_EQ (measure::peak (out.data() + 1000, 2000), 0.0f);
    EXPECT_FALSE (synth.voice (0).isActive());
}

TEST (SynthVoice, GlideReachesTargetAfterGlideSamples)
{
    // Legato, 100 ms at 48 kHz: A3 to A4 in 4800 samples, evenly in semitones, half-way after 2400.
    TestSynth synth (1, true, (float) rate48k * 0.1f);
    juce::MidiBuffer first;
    first.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
    // The first note sets A3, 220 Hz, which the glide then starts from.
    EXPECT_NEAR (pitchOver (synth.render (first, 4800), 0, 4800), 220.0, 0.5);

    juce::MidiBuffer second;
    second.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
    const auto glide = synth.render (second, 4800);
    // Once the glide is over, 4800 samples from sample 1 must read 440 Hz.
    const auto after = synth.render ({}, 4801);

    // Short autocorrelations hear the pitch where they sit: half-way at 2400, not yet there at the end.
    const int lagAtHalfWay = 77;
    // The 641-sample window starts at 2123 and must read about 311.13 Hz, which is 220 * sqrt (2).
    EXPECT_NEAR (measure::estimatePitchHz (glide.data() + 2400 - 200 - lagAtHalfWay, 641, rate48k, 200.0), 311.13, 2.0);
    // The last 641 samples of the glide must read between 400 and 438 Hz, still below the target.
    const double nearTheEnd = measure::estimatePitchHz (glide.data() + 4800 - 641, 641, rate48k, 200.0);
    EXPECT_GT (nearTheEnd, 400.0);
    EXPECT_LT (nearTheEnd, 438.0);
    EXPECT_NEAR (pitchOver (after, 1, 4800), 440.0, 0.5);
}

struct JumpCase
{
    const char* name;
    bool legato;
    float glideSamples;
    bool playFirstNote; // false: the A4 is the first note the voice ever plays
};

class SynthVoiceJump : public ::testing::TestWithParam<JumpCase>
{
};

TEST_P (SynthVoiceJump, NoteStartsAtItsOwnPitch)
{
    const auto param = GetParam();
    TestSynth synth (param.legato ? 1 : 8, param.legato, param.glideSamples);
    if (param.playFirstNote)
    {
        juce::MidiBuffer first;
        first.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
        synth.render (first, 4800);
    }

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
    const auto out = synth.render (midi, 4800);

    // The voice playing the new note is found by its 440 Hz target, and after 4800 samples its
    // current frequency must equal that target exactly.
    bool found = false;
    for (int i = 0; i < synth.synth.getNumVoices(); ++i)
        if (synth.voice (i).isActive() && synth.voice (i).getTargetFrequency() == 440.0f)
        {
            EXPECT_EQ (synth.voice (i).getCurrentFrequency(), 440.0f);
            found = true;
        }
    EXPECT_TRUE (found);
    // Only the first-note case also requires 440 Hz over the first 2400 samples, which rules out
    // any glide.
    if (!param.playFirstNote)
    {
        EXPECT_NEAR (pitchOver (out, 0, 2400), 440.0, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, SynthVoiceJump,
                          ::testing::Values (JumpCase{"LegatoWithGlideZero", true, 0.0f, true},
                                             JumpCase{"LegatoGlideOfOneSample", true, 1.0f, true},
                                             JumpCase{"FirstNoteNeverGlides", true, 4800.0f, false},
                                             JumpCase{"LegatoOffIgnoresGlide", false, 4800.0f, true}),
                          [] (const auto& testInfo)
                          { return std::string (testInfo.param.name); });

TEST (SynthVoice, LegatoGlidesFromTheLastPitchEvenAfterAPause)
{
    // The glide is 480 samples. A3 is released at 1000 and A4 arrives at 3000, so at 3240 the
    // voice is half-way. That is 311.13 Hz only if the glide starts from the 220 Hz kept through
    // the pause.
    TestSynth synth (1, true, 480.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 57), 1000);
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 3000);
    synth.render (midi, 3000 + 240);
    const float f = synth.voice (0).getCurrentFrequency();
    EXPECT_NEAR (f, 311.13f, 0.05f);
}

TEST (SynthVoice, FullBendDownWithTwelveSemitonesDropsAnOctave)
{
    // The bend range is 12 semitones, and pitch-wheel value 0, sent at 4800, is the full bend
    // down, so the second half must read 220 Hz.
    TestSynth synth (8, false, 0.0f, 12.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 4800);
    const auto out = synth.render (midi, 9600);

    const SynthVoice* sounding = nullptr;
    for (int i = 0; i < synth.synth.getNumVoices(); ++i)
        if (synth.voice (i).isActive())
            sounding = &synth.voice (i);
    ASSERT_NE (sounding, nullptr);

    EXPECT_NEAR (pitchOver (out, 0, 4800), 440.0, 0.5);
    EXPECT_NEAR (pitchOver (out, 4800, 4800), 220.0, 0.3);
}

TEST (SynthVoice, EightVoicesPlayAChordAndOneLegatoVoiceCutsTheOldNote)
{
    // For the same chord, eight voices must take one note each, and the single legato voice must
    // end up sounding only note 55.
    TestSynth poly (8), mono (1, true);
    juce::MidiBuffer chord;
    for (int note : {48, 52, 55})
        chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    poly.render (chord, 512);
    mono.render (chord, 512);

    int sounding = 0;
    for (int i = 0; i < 8; ++i)
        sounding += poly.voice (i).isActive() ? 1 : 0;
    EXPECT_EQ (sounding, 3);

    const auto out = mono.render ({}, 4800);
    EXPECT_NEAR (measure::estimatePitchHz (out, rate48k), frequencyOf (55), 0.5);
}

TEST (SynthVoice, LegatoSwitchRebuildsTheVoiceListThroughTheProcessor)
{
    QZParlotronAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate48k, 512);
    processor.prepareToPlay (rate48k, 512);
    auto& synth = processor.getSynth();
    ASSERT_EQ (synth.getNumVoices(), QZParlotronAudioProcessor::numVoices);

    harness::setRaw (processor, "waveShape", 0.3f); // triangle
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer chord;
    for (int note : {48, 52, 55})
        chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    buffer.clear();
    synth.renderNextBlock (buffer, chord, 0, 512);

    // Turning legato on through the parameter must leave one voice, set to legato.
    harness::setRaw (processor, "legato", 1.0f);
    ASSERT_EQ (synth.getNumVoices(), 1);
    auto* first = dynamic_cast<SynthVoice*> (synth.getVoice (0));
    EXPECT_TRUE (first->isLegato());

    // The voices that played the other two notes are gone: only the first voice's note remains.
    juce::AudioBuffer<float> out (2, 4800);
    out.clear();
    synth.renderNextBlock (out, juce::MidiBuffer(), 0, 4800);
    EXPECT_NEAR (measure::estimatePitchHz (out.getReadPointer (0), 4800, rate48k), frequencyOf (48), 0.5);

    // Back to eight voices (their settings: LegatoSwitchFrom): the sounding note keeps its voice.
    harness::setRaw (processor, "legato", 0.0f);
    ASSERT_EQ (synth.getNumVoices(), QZParlotronAudioProcessor::numVoices);
    // Turning it off must keep that same voice object at index 0, still sounding, with every other
    // voice idle.
    EXPECT_EQ (synth.getVoice (0), first);
    for (int i = 0; i < synth.getNumVoices(); ++i)
        EXPECT_EQ (synth.getVoice (i)->isVoiceActive(), i == 0) << i;
    out.clear();
    synth.renderNextBlock (out, juce::MidiBuffer(), 0, 4800);
    EXPECT_NEAR (measure::estimatePitchHz (out.getReadPointer (0), 4800, rate48k), frequencyOf (48), 0.5);
}

TEST (SynthVoice, LegatoSwitchedOffDoesNotGlideFromTheKeptPitch)
{
    // A legato voice keeps its pitch after note-off; once legato is off the next note must still jump.
    TestSynth synth (1, true, 4800.0f);
    juce::MidiBuffer first;
    first.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
    first.addEvent (juce::MidiMessage::noteOff (1, 57), 1000);
    synth.render (first, 2048);
    ASSERT_FLOAT_EQ (synth.voice (0).getCurrentFrequency(), 220.0f);

    // Legato is switched off on the voice itself, so the A4 must play 440 Hz from the start
    // instead of gliding for 4800 samples.
    synth.voice (0).setLegato (false);
    juce::MidiBuffer second;
    second.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
    const auto out = synth.render (second, 2400);
    EXPECT_NEAR (pitchOver (out, 0, 2400), 440.0, 0.5);
}

TEST (SynthVoice, ANinthNoteStealsTheOldestVoiceButSparesTheLowestAndHighest)
{
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto& synth = processor.getSynth();
    ASSERT_EQ (synth.getNumVoices(), 8);

    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();

    // Collects the notes of every voice that has one, sorted so the comparison ignores which voice
    // holds which note.
    auto playingNotes = [&synth]
    {
        std::vector<int> notes;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (const int note = synth.getVoice (i)->getCurrentlyPlayingNote(); note >= 0)
                notes.push_back (note);
        std::sort (notes.begin(), notes.end());
        return notes;
    };

    // The lowest note starts first and the highest last; the oldest of the rest is 62.
    juce::MidiBuffer midi;
    int at = 0;
    // Note-ons at samples 0 to 7 give the voices distinct ages, and note 74 at sample 8 must take
    // the voice of 62.
    for (const int note : { 60, 62, 64, 65, 67, 69, 71, 72 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), at++);
    midi.addEvent (juce::MidiMessage::noteOn (1, 74, 0.8f), at++);
    harness::render (processor, silence, midi, 256);
    EXPECT_EQ (playingNotes(), (std::vector<int> { 60, 64, 65, 67, 69, 71, 72, 74 }));

    // Under the sustain pedal a note whose key is up still sounds; it goes before older held notes.
    midi.clear();
    // Controller 64 at 127 holds the pedal down, so 69 keeps sounding after its note-off. The new
    // 76 must then replace 69 rather than an older held note.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 69), 1);
    midi.addEvent (juce::MidiMessage::noteOn (1, 76, 0.8f), 2);
    harness::render (processor, silence, midi, 256);
    EXPECT_EQ (playingNotes(), (std::vector<int> { 60, 64, 65, 67, 71, 72, 74, 76 }));
}

// The synthesiser renders its sounding voices in pairs; the sum must be the one JUCE's voice-by-voice
// rendering gives, to the bit: chords, note-offs, a bend, and (legato) voices gliding beside steady ones.
TEST (Synth, PairedVoicesSumExactlyAsVoiceByVoice)
{
    for (const bool legato : { false, true })
    {
        Synth paired;
        juce::Synthesiser reference;
        paired.setLevelFollowsNoteCount (false); // the sum itself, as JUCE adds it
        for (auto* synth : { static_cast<juce::Synthesiser*> (&paired), &reference })
        {
            for (int i = 0; i < 8; ++i)
            {
                auto* voice = new SynthVoice();
                voice->setLegato (legato);
                voice->setGlideSamples (legato ? 3000.0f : 0.0f);
                voice->setShapeIndex (i % 4);
                synth->addVoice (voice);
            }
            synth->addSound (new SynthSound());
            synth->setCurrentPlaybackSampleRate (rate48k);
        }

        juce::MidiBuffer midi;
        for (const int note : { 48, 52, 55, 59, 62 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (60 + note)), 10 + note);
        midi.addEvent (juce::MidiMessage::noteOff (1, 52), 7001);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 9000);
        midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 12345);
        midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 70), 15000);
        midi.addEvent (juce::MidiMessage::noteOff (1, 59), 18000);

        // 300-sample blocks, 80 of them, so block edges fall at positions other than the 512 used
        // elsewhere.
        constexpr int length = 24000, block = 300;
        juce::AudioBuffer<float> outPaired (2, length), outReference (2, length);
        outPaired.clear();
        outReference.clear();
        for (int start = 0; start < length; start += block)
        {
            juce::MidiBuffer slice;
            slice.addEvents (midi, start, block, -start);
            juce::AudioBuffer<float> a (outPaired.getArrayOfWritePointers(), 2, start, block);
            juce::AudioBuffer<float> b (outReference.getArrayOfWritePointers(), 2, start, block);
            paired.renderNextBlock (a, slice, 0, block);
            reference.renderNextBlock (b, slice, 0, block);
        }

        // Makes sure the comparison is not between two silent outputs.
        EXPECT_GT (outReference.getMagnitude (0, 0, length), 0.1f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (outPaired.getSample (c, i), outReference.getSample (c, i)) << (legato ? "legato" : "chord") << ", sample " << i;
    }
}
