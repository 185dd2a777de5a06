#include "DSP/Synth.h"
#include "DSP/SynthOscillator.h"
#include "DSP/SynthSound.h"
#include "DSP/SynthVoice.h"
#include "DSP/SynthWaveform.h"
#include "SignalAnalysis.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

// Unison stacks 1, 2, 4 or 8 copies of each note's oscillator, and the synthesiser scales the sum of its
// notes by their number. Both are heard as level and pitch: measured in the rendered signal.
namespace
{
constexpr double rate = 48000.0;

double frequencyOf (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

double centsBetween (double f, double reference)
{
    return 1200.0 * std::log2 (f / reference);
}

struct StackedSynth
{
    explicit StackedSynth (int unison, int shape = SynthWaveform::sawtooth, int numVoices = 1, bool legato = false,
                           float glideSamples = 0.0f)
    {
        for (int i = 0; i < numVoices; ++i)
        {
            auto* voice = new SynthVoice();
            voice->setUnison (unison);
            voice->setShapeIndex (shape);
            voice->setLegato (legato);
            voice->setGlideSamples (glideSamples);
            synth.addVoice (voice);
        }
        synth.addSound (new SynthSound());
        synth.setCurrentPlaybackSampleRate (rate);
    }

    // numSamples in blocks of 512, the MIDI at its sample positions.
    std::vector<float> render (const juce::MidiBuffer& midi, int numSamples)
    {
        juce::AudioBuffer<float> out (1, numSamples);
        out.clear();
        for (int start = 0; start < numSamples; start += 512)
        {
            const int n = juce::jmin (512, numSamples - start);
            juce::MidiBuffer block;
            block.addEvents (midi, start, n, -start);
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 1, start, n);
            synth.renderNextBlock (view, block, 0, n);
        }
        return { out.getReadPointer (0), out.getReadPointer (0) + numSamples };
    }

    std::vector<float> hold (int note, int numSamples)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        return render (midi, numSamples);
    }

    Synth synth;
};

// Frequencies of the spectral peaks within +-40 cents of a frequency, at least 30 dB above the floor of the
// loudest: each stacked copy of a sine is one peak.
std::vector<double> peaksAround (const std::vector<float>& audio, double centreHz, int order)
{
    const auto power = measure::powerSpectrum (audio.data(), (int) audio.size(), order);
    const double binHz = rate / (double) (1 << order);
    const auto lo = (size_t) (centreHz * std::pow (2.0, -40.0 / 1200.0) / binHz);
    const auto hi = (size_t) (centreHz * std::pow (2.0, 40.0 / 1200.0) / binHz);
    const double loudest = *std::max_element (power.begin() + (long) lo, power.begin() + (long) hi);

    std::vector<double> peaks;
    for (size_t k = lo; k < hi; ++k)
        if (power[k] > loudest * 1.0e-3 && power[k] > power[k - 1] && power[k] >= power[k + 1])
        {
            // Parabolic interpolation on the log power places the peak between bins.
            const double a = std::log (power[k - 1]), b = std::log (power[k]), c = std::log (power[k + 1]);
            peaks.push_back (((double) k + 0.5 * (a - c) / (a - 2.0 * b + c)) * binHz);
        }
    return peaks;
}
} // namespace

// Each count: that many copies, spaced evenly between the outermost ones and symmetric about the note, at
// the level of one oscillator. A sine shows each copy as a spectral line.
TEST (SynthUnison, EachCountSpreadsItsCopiesSymmetricallyAtTheLevelOfOneOscillator)
{
    constexpr int note = 93; // 1760 Hz: copies 4 cents apart are 4 Hz apart, 22 bins of the long spectrum
    constexpr int order = 18;
    const double single = measure::rms (StackedSynth (1).hold (note, 96000));

    for (const int count : { 1, 2, 4, 8 })
    {
        SCOPED_TRACE (count);
        const double spread = SynthOscillator::unisonSpreadCents (count);
        EXPECT_LE (spread, 15.0);
        if (count > 1)
        {
            EXPECT_GE (spread, 3.0);
        }

        const auto lines = peaksAround (StackedSynth (count, SynthWaveform::sine).hold (note, 1 << order), frequencyOf (note), order);
        ASSERT_EQ ((int) lines.size(), count);
        for (int k = 0; k < count; ++k)
        {
            const double expected = count == 1 ? 0.0 : spread * (2.0 * k - (count - 1)) / (count - 1);
            EXPECT_NEAR (centsBetween (lines[(size_t) k], frequencyOf (note)), expected, 0.3) << "copy " << k;
        }

        // Two seconds of the sawtooth: long enough for the copies' beating to average out.
        for (const int shape : { (int) SynthWaveform::sawtooth, (int) SynthWaveform::sine })
        {
            const double reference = shape == SynthWaveform::sawtooth ? single : measure::rms (StackedSynth (1, shape).hold (note, 96000));
            const double level = measure::rms (StackedSynth (count, shape).hold (note, 96000));
            EXPECT_NEAR (measure::toDb (level / reference), 0.0, 1.5) << "shape " << shape;
        }
    }
}

// Copies that started together would sum into one wave sqrt (count) times louder than a single copy, a
// click at every note-on: the first cycles of a stack peak no higher than one oscillator's.
TEST (SynthUnison, CopiesStartApartSoTheNoteOnIsNoLouderThanOneOscillator)
{
    constexpr int note = 57, firstCycles = 960; // 20 ms
    const float single = measure::peak (StackedSynth (1).hold (note, firstCycles));
    for (const int count : { 2, 4, 8 })
    {
        StackedSynth stack (count);
        const auto start = stack.hold (note, firstCycles);
        EXPECT_LT (measure::peak (start), 1.1f * single) << count;

        // A note played again after a rest starts apart too.
        juce::MidiBuffer again;
        again.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        again.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 4801);
        const auto replayed = stack.render (again, 4801 + firstCycles);
        EXPECT_LT (measure::peak (replayed.data() + 4801, firstCycles), 1.1f * single) << count;
    }
}

// Glide, bend and live-mode transposition move every copy: after the move, all of a stacked sine's energy sits
// within the spread of the new pitch, none at the old one.
TEST (SynthUnison, GlideBendAndTranspositionMoveEveryCopy)
{
    struct Case
    {
        const char* name;
        double expectedNote;
    };
    constexpr int order = 18, measured = 1 << order; // copies a few hertz apart are separate lines
    const double glideSamples = 4800.0;

    for (const auto& c : { Case { "glide", 93.0 }, Case { "bend", 83.0 }, Case { "transpose", 88.0 } })
    {
        SCOPED_TRACE (c.name);
        StackedSynth stack (8, SynthWaveform::sine, 1, true, (float) glideSamples);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 81, 0.8f), 0);
        const std::string name = c.name;
        if (name == "glide")
            midi.addEvent (juce::MidiMessage::noteOn (1, 93, 0.8f), 1000);
        if (name == "bend")
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 1000); // two semitones up
        if (name == "transpose")
            stack.synth.setTranspose (7.0f);
        stack.render (midi, 1000 + (int) glideSamples + 512);

        const auto out = stack.render ({}, measured);
        const double f = frequencyOf (c.expectedNote);
        const double inSpread = measure::bandEnergy (out.data(), measured, rate, f * std::pow (2.0, -30.0 / 1200.0), f * std::pow (2.0, 30.0 / 1200.0), order);
        const double all = measure::bandEnergy (out.data(), measured, rate, 20.0, rate / 2.0, order);
        EXPECT_GT (inSpread / all, 0.995);
        EXPECT_EQ ((int) peaksAround (out, f, order).size(), 8);
    }
}

// A chord of sines sits at the level of one of its notes: the sum is scaled by 1 / sqrt (notes).
TEST (SynthNoteCount, AChordSitsAtTheLevelOfOneNote)
{
    const int notes[] { 60, 63, 67, 70, 74, 77, 81, 84 };
    StackedSynth one (1, SynthWaveform::sine, 8);
    const double single = measure::rms (one.hold (notes[0], 48000));

    for (const int count : { 2, 3, 4, 8 })
    {
        StackedSynth chord (1, SynthWaveform::sine, 8);
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, notes[i], 0.8f), 0);
        const auto out = chord.render (midi, 48000);
        EXPECT_NEAR (measure::toDb (measure::rms (out) / single), 0.0, 0.5) << count;
        EXPECT_FLOAT_EQ (chord.synth.getNoteCountGain(), 1.0f / std::sqrt ((float) count));
    }
}

// When notes join, the gain falls within a few milliseconds; when they leave, it rises over tens of
// milliseconds; both without a jump, and the first note after silence starts at its own level.
TEST (SynthNoteCount, TheGainGlidesBetweenCountsAndStartsAfresh)
{
    StackedSynth synth (1, SynthWaveform::sine, 8);
    constexpr int block = 16;
    std::vector<float> gains;
    auto run = [&] (juce::MidiBuffer midi, int numSamples)
    {
        for (int start = 0; start < numSamples; start += block)
        {
            juce::MidiBuffer slice;
            slice.addEvents (midi, start, block, -start);
            synth.render (slice, block);
            gains.push_back (synth.synth.getNoteCountGain());
        }
    };

    juce::MidiBuffer one;
    one.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    run (one, 4800);
    EXPECT_EQ (gains.back(), 1.0f);

    juce::MidiBuffer more;
    for (const int note : { 64, 67, 71 })
        more.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    gains.clear();
    run (more, 4800);
    const int fallBlocks = (int) std::ceil (Synth::levelFallSeconds * rate / block);
    EXPECT_FLOAT_EQ (gains[(size_t) fallBlocks], 0.5f);
    EXPECT_GT (gains[0], 0.5f); // a glide, not a step

    juce::MidiBuffer fewer;
    for (const int note : { 64, 67, 71 })
        fewer.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    gains.clear();
    run (fewer, 4800);
    const int riseBlocks = (int) std::floor (Synth::levelRiseSeconds * rate / block);
    float largestStep = 0.0f;
    for (size_t i = 1; i < gains.size(); ++i)
        largestStep = std::max (largestStep, gains[i] - gains[i - 1]);
    EXPECT_LT (gains[(size_t) riseBlocks - 2], 1.0f);
    EXPECT_FLOAT_EQ (gains.back(), 1.0f);
    EXPECT_LT (largestStep, 0.5f * block / (float) (Synth::levelRiseSeconds * rate) * 1.01f);

    // After silence, a chord starts at its own level at once.
    juce::MidiBuffer silence;
    silence.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    run (silence, 480);
    juce::MidiBuffer chord;
    for (const int note : { 48, 52, 55, 59 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    gains.clear();
    run (chord, block);
    EXPECT_EQ (gains.front(), 0.5f);
}

// The one table serves every copy, so it is band-limited for the highest: no copy's top harmonic passes the
// Nyquist frequency, which would fold back as an alias no single oscillator makes.
TEST (SynthUnison, TheTableIsBandLimitedForTheHighestCopy)
{
    Synth keepsTheTables;
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const int count : { 1, 2, 4, 8 })
            for (int note = 24; note < 128; ++note)
            {
                SynthOscillator oscillator;
                oscillator.setShape (SynthWaveform::sawtooth);
                oscillator.setUnison (count);
                oscillator.setFrequency (sampleRate, note, 0.0);
                const double highest = oscillator.getPhaseIncrement() * std::pow (2.0, SynthOscillator::unisonSpreadCents (count) / 1200.0);
                ASSERT_LE ((oscillator.getHarmonicLimit() - 1) * highest, 0.5) << sampleRate << " Hz, unison " << count << ", note " << note;
                // ... and no narrower than it needs to be, short of the table's own limit.
                if (oscillator.getHarmonicLimit() < SynthOscillator::tableSize / 2)
                {
                    ASSERT_GT ((oscillator.getHarmonicLimit() + 1) * highest, 0.5) << sampleRate << " Hz, unison " << count << ", note " << note;
                }
            }
}
