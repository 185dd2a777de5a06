#include "SynthOscillator.h"

#include <cmath>

SynthOscillator::SynthOscillator() = default;

void SynthOscillator::setFrequency (double sampleRate, int midiNote, double cents, double highestCents, double transposeCents) noexcept
{
    cents += transposeCents;
    highestCents += transposeCents;
    const double noteFrequency = 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
    // Without a sample rate the oscillator holds still rather than running an unbounded phase.
    increment = sampleRate > 0.0 ? (float) (noteFrequency * std::pow (2.0, cents / 1200.0) / sampleRate) : 0.0f;

    const bool unchanged = midiNote == lastNote && shape == lastShape && sampleRate == lastSampleRate
                           && transposeCents == lastTransposeCents;
    lastNote = midiNote;
    lastTransposeCents = transposeCents;
    lastShape = shape;
    lastSampleRate = sampleRate;

    if (unchanged || shape < 0 || shape >= numShapes)
        return;

    const float highestIncrement = highestCents > cents && sampleRate > 0.0
                                       ? (float) (noteFrequency * std::pow (2.0, highestCents / 1200.0) / sampleRate)
                                       : increment;
    const double h = highestIncrement > 0.0f ? 1.0 / (2.0 * (double) highestIncrement) : 0.0;
    harmonicLimit = (int) juce::jmin (h, (double) (tableSize / 2));

    rebuildTable();
}

void SynthOscillator::rebuildTable() noexcept
{
    table.fill (0.0f);
    ++rebuildCount;

    // With no synthesiser alive there is no inverse transform: stay silent rather than play raw spectrum bins.
    if (inverseFFT == nullptr)
        return;

    const auto& spectrum = fftWave[(size_t) shape];

    // Bin 0 (the mean) and bin 512 (the table's own Nyquist) are never copied.
    for (int k = 1; k < harmonicLimit; ++k)
    {
        const auto lo = (size_t) (2 * k);
        const auto hi = (size_t) (2 * (tableSize - k));
        table[lo] = spectrum[lo];
        table[lo + 1] = spectrum[lo + 1];
        table[hi] = spectrum[hi];
        table[hi + 1] = spectrum[hi + 1];
    }

    inverseFFT->performRealOnlyInverseTransform (table.data());
}
