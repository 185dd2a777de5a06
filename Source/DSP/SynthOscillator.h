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
    // (a glide) does not outgrow its table before the next rebuild.
    void setFrequency (double sampleRate, int midiNote, double cents, double highestCents) noexcept;
    void setFrequency (double sampleRate, int midiNote, double cents) noexcept { setFrequency (sampleRate, midiNote, cents, cents); }

    // Value at the current phase, then advances the phase.
    float nextSample() noexcept
    {
        auto idx = (int) (phase * (float) tableSize + 0.5f);
        if (idx >= tableSize)
            idx = 0;

        const float value = shape < 0 ? sineTable[(size_t) idx] : table[(size_t) idx];

        phase += increment;
        while (phase > 1.0f)
            phase -= 1.0f;

        return value;
    }

    float getPhaseIncrement() const noexcept { return increment; }
    int getHarmonicLimit() const noexcept { return harmonicLimit; }
    int getRebuildCount() const noexcept { return rebuildCount; }
    const float* getTable() const noexcept { return table.data(); }

private:
    void rebuildTable() noexcept;

    int shape = -1;
    float phase = 0.0f;
    float increment = 0.0f; // cycles per sample
    int lastNote = -1;
    int lastShape = -1;
    double lastSampleRate = 0.0;
    int harmonicLimit = 0; // M: the table keeps harmonics 1 to M - 1
    int rebuildCount = 0;
    std::array<float, 2 * tableSize> table{};
};
