/*
 * Shared tables for every oscillator, counted by the synthesisers. The first addInstance builds
 * both FFTs, the sine table and the spectra of three naive shapes. The last removeInstance frees
 * only the FFTs and leaves the table arrays in place. Each count change happens under one mutex,
 * so a build and a free cannot overlap.
 */
#include "SynthOscillatorBase.h"

#include <cmath>

std::array<float, SynthOscillatorBase::tableSize> SynthOscillatorBase::sineTable{};
std::array<std::array<float, 2 * SynthOscillatorBase::tableSize>, SynthOscillatorBase::numShapes> SynthOscillatorBase::fftWave{};
std::unique_ptr<juce::dsp::FFT> SynthOscillatorBase::forwardFFT;
std::unique_ptr<juce::dsp::FFT> SynthOscillatorBase::inverseFFT;
int SynthOscillatorBase::sInstanceCount = 0;
std::mutex SynthOscillatorBase::instanceMutex;

void SynthOscillatorBase::addInstance()
{
    const std::lock_guard<std::mutex> guard (instanceMutex);
    if (sInstanceCount++ == 0)
        buildTables();
}

void SynthOscillatorBase::removeInstance()
{
    const std::lock_guard<std::mutex> guard (instanceMutex);
    // The count is read before the decrement: 1 frees the FFTs, and so does an unbalanced 0, which
    // is then held at 0 rather than going negative.
    if (sInstanceCount-- <= 1)
    {
        sInstanceCount = 0;
        forwardFFT.reset();
        inverseFFT.reset();
    }
}

int SynthOscillatorBase::getInstanceCount()
{
    const std::lock_guard<std::mutex> guard (instanceMutex);
    return sInstanceCount;
}

void SynthOscillatorBase::buildTables()
{
    forwardFFT = std::make_unique<juce::dsp::FFT> (fftOrder);
    inverseFFT = std::make_unique<juce::dsp::FFT> (fftOrder);

    for (auto& block : fftWave)
        block.fill (0.0f);

    constexpr float twoPi = 6.2831855f;
    for (int i = 0; i < tableSize; ++i)
    {
        const float x = (float) i / (float) tableSize;
        sineTable[(size_t) i] = std::sin (twoPi * x);
        // For example, x = 0 gives -1 and x = 0.5 gives 0, so this cycle runs from -1 to 0; its
        // mean sits in bin 0, which rebuildTable never copies.
        fftWave[0][(size_t) i] = -2.0f * std::abs (x - 0.5f);
        fftWave[1][(size_t) i] = x <= 0.5f ? 1.0f : -1.0f;
        fftWave[2][(size_t) i] = 2.0f * x - 1.0f;
    }

    // Each array holds 2 × tableSize floats because the real-only transform writes interleaved
    // complex bins in place; false asks for the full spectrum, negative frequencies included.
    for (auto& block : fftWave)
        forwardFFT->performRealOnlyForwardTransform (block.data(), false);
}
