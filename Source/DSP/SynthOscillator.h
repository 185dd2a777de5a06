#pragma once

#include "SynthOscillatorBase.h"

// Band-limited single-cycle wavetable, read at the nearest sample; the table is rebuilt only when the note, the shape,
// the sample rate or the unison count changes. With unison, 2, 4 or 8 copies spread symmetrically in pitch around
// the note read the one table, each at its own phase.
class SynthOscillator : public SynthOscillatorBase
{
public:
    static constexpr int maxUnison = 8;

    SynthOscillator();

    // 1, 2, 4 or 8 stacked copies; other counts are taken as the nearest of those below. A count of 1 is the plain
    // oscillator, sample for sample. The pitch spread follows at the next setFrequency(); copies that join start at
    // phases of their own, away from the others, so that they do not sum into one louder waveform.
    void setUnison (int count) noexcept;
    int getUnison() const noexcept { return unison; }

    // The outermost copies' distance from the note, in cents, for a unison count.
    static double unisonSpreadCents (int count) noexcept;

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
        const float* values = shape < 0 ? sineTable.data() : table.data();
        if (unison > 1)
            return nextStackedSample (values);

        const float value = values[(size_t) tableIndex (phase)];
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
    void updateStackIncrements() noexcept;

    // The copies summed at equal power, so that the stack keeps the level of one oscillator.
    float nextStackedSample (const float* values) noexcept
    {
        float sum = 0.0f;
        for (int k = 0; k < unison; ++k)
        {
            sum += values[(size_t) tableIndex (stackPhases[(size_t) k])];
            stackPhases[(size_t) k] = advance (stackPhases[(size_t) k], stackIncrements[(size_t) k]);
        }
        return sum * stackGain;
    }

    int shape = -1;
    float phase = 0.0f;
    float increment = 0.0f; // cycles per sample
    int lastNote = -1;
    double lastTransposeCents = 0.0;
    int lastShape = -1;
    int lastUnison = 1;
    double lastSampleRate = 0.0;
    int harmonicLimit = 0; // M: the table keeps harmonics 1 to M - 1
    int rebuildCount = 0;
    std::array<float, 2 * tableSize> table{};

    int unison = 1;
    float stackGain = 1.0f;
    std::array<float, maxUnison> stackPhases {}, stackIncrements {};
    std::array<double, maxUnison> stackRatios {};
};
