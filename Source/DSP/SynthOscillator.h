#pragma once

#include "SynthOscillatorBase.h"

// Band-limited single-cycle wavetable, read at the nearest sample; the table is rebuilt only when the note, the shape or
// the sample rate changes.
class SynthOscillator : public SynthOscillatorBase
{
public:
    SynthOscillator();

    void setShape (int newShape) noexcept { shape = newShape; }
    int getShape() const noexcept { return shape; }

    // Runs on the audio thread: one inverse FFT when the note, the shape or the sample rate differs from the previous
    // call. A rebuilt table is band-limited for the higher of cents and highestCents, so that a note heading upwards
    // (a glide) does not outgrow its table before the next rebuild. transposeCents moves both and keys the
    // table like the note does, so a transposed note gets a table band-limited for the pitch it sounds at.
    void setFrequency (double sampleRate, int midiNote, double cents, double highestCents, double transposeCents = 0.0) noexcept;
    void setFrequency (double sampleRate, int midiNote, double cents) noexcept { setFrequency (sampleRate, midiNote, cents, cents); }

    // Value at the current phase, then advances the phase.
    float nextSample() noexcept
    {
        const auto idx = tableIndex (phase);
        const float value = shape < 0 ? sineTable[(size_t) idx] : table[(size_t) idx];
        phase = advance (phase, increment);
        return value;
    }

    // nextSample() times gain for numSamples samples of two oscillators at once: each phase is a chain of
    // additions, so two of them side by side take the time of one.
    static void renderPair (SynthOscillator& a, float gainA, float* outA, SynthOscillator& b, float gainB, float* outB, int numSamples) noexcept
    {
        // Phases and tables in locals: through the members, every store to the outputs would reload them.
        const float* valuesA = a.shape < 0 ? sineTable.data() : a.table.data();
        const float* valuesB = b.shape < 0 ? sineTable.data() : b.table.data();
        float phaseA = a.phase, phaseB = b.phase;
        const float incrementA = a.increment, incrementB = b.increment;
        for (int i = 0; i < numSamples; ++i)
        {
            outA[i] = valuesA[(size_t) tableIndex (phaseA)] * gainA;
            outB[i] = valuesB[(size_t) tableIndex (phaseB)] * gainB;
            phaseA = advance (phaseA, incrementA);
            phaseB = advance (phaseB, incrementB);
        }
        a.phase = phaseA;
        b.phase = phaseB;
    }

    float getPhaseIncrement() const noexcept { return increment; }
    int getHarmonicLimit() const noexcept { return harmonicLimit; }
    int getRebuildCount() const noexcept { return rebuildCount; }
    const float* getTable() const noexcept { return table.data(); }

private:
    // The nearest table sample to a phase, and the phase a sample later.
    static int tableIndex (float phase) noexcept
    {
        const auto idx = (int) (phase * (float) tableSize + 0.5f);
        return idx >= tableSize ? 0 : idx;
    }

    static float advance (float phase, float increment) noexcept
    {
        phase += increment;
        while (phase > 1.0f)
            phase -= 1.0f;
        return phase;
    }

    void rebuildTable() noexcept;

    int shape = -1;
    float phase = 0.0f;
    float increment = 0.0f; // cycles per sample
    int lastNote = -1;
    double lastTransposeCents = 0.0;
    int lastShape = -1;
    double lastSampleRate = 0.0;
    int harmonicLimit = 0; // M: the table keeps harmonics 1 to M - 1
    int rebuildCount = 0;
    std::array<float, 2 * tableSize> table{};
};
