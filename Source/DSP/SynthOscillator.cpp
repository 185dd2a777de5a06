#include "SynthOscillator.h"

#include <cmath>

SynthOscillator::SynthOscillator() = default;

double SynthOscillator::unisonSpreadCents (int count) noexcept
{
    // Wider as the stack grows, so that neighbouring copies stay a few cents apart and beat slowly.
    if (count >= 8)
        return 14.0;
    if (count >= 4)
        return 10.0;
    return count >= 2 ? 6.0 : 0.0;
}

void SynthOscillator::setUnison (int count) noexcept
{
    const int wanted = count >= 8 ? 8 : (count >= 4 ? 4 : (count >= 2 ? 2 : 1));
    if (wanted == unison)
        return;

    // The first copy carries on from where the stack (or the single oscillator) was; the others start at
    // golden-ratio steps around the cycle, which no two counts' copies share and which never line up.
    const float first = unison > 1 ? stackPhases[0] : phase;
    constexpr double goldenStep = 0.6180339887498949;
    for (int k = 0; k < maxUnison; ++k)
    {
        const double p = (double) first + goldenStep * k;
        stackPhases[(size_t) k] = (float) (p - std::floor (p));
    }
    if (wanted == 1)
        phase = first;

    unison = wanted;
    stackGain = 1.0f / std::sqrt ((float) wanted);
    // Each copy's pitch ratio, worked out once per count: a glide sets the frequency on every sample.
    const double spread = unisonSpreadCents (wanted);
    for (int k = 0; k < wanted && wanted > 1; ++k)
        stackRatios[(size_t) k] = std::pow (2.0, spread * (2.0 * k - (wanted - 1)) / (wanted - 1) / 1200.0);
    updateStackIncrements();
}

void SynthOscillator::updateStackIncrements() noexcept
{
    for (int k = 0; k < unison && unison > 1; ++k)
        stackIncrements[(size_t) k] = (float) ((double) increment * stackRatios[(size_t) k]);
}

void SynthOscillator::setFrequency (double sampleRate, int midiNote, double cents, double highestCents, double transposeCents) noexcept
{
    cents += transposeCents;
    // The table serves the highest copy of the stack too.
    highestCents += transposeCents + unisonSpreadCents (unison);
    const double noteFrequency = 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
    // Without a sample rate the oscillator holds still rather than running an unbounded phase.
    increment = sampleRate > 0.0 ? (float) (noteFrequency * std::pow (2.0, cents / 1200.0) / sampleRate) : 0.0f;
    updateStackIncrements();

    const bool unchanged = midiNote == lastNote && shape == lastShape && sampleRate == lastSampleRate
                           && transposeCents == lastTransposeCents && unison == lastUnison;
    lastNote = midiNote;
    lastUnison = unison;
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
