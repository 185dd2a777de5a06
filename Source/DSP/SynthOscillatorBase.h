#pragma once

#include <array>
#include <juce_dsp/juce_dsp.h>
#include <memory>
#include <mutex>

// Process-wide tables shared by every carrier oscillator of every plug-in instance.
class SynthOscillatorBase
{
public:
    static constexpr int tableSize = 1024;
    static constexpr int fftOrder = 10;
    static constexpr int numShapes = 3;

    static std::array<float, tableSize> sineTable;

    // Full real-input spectra of one naive cycle of triangle, square and sawtooth, as interleaved complex bins.
    static std::array<std::array<float, 2 * tableSize>, numShapes> fftWave;

    static std::unique_ptr<juce::dsp::FFT> forwardFFT;
    static std::unique_ptr<juce::dsp::FFT> inverseFFT;

    // Called by each synthesiser on construction and destruction: the first builds the tables, the last frees the FFTs.
    static void addInstance();
    static void removeInstance();

    static int getInstanceCount();

private:
    static void buildTables();

    static int sInstanceCount;
    static std::mutex instanceMutex; // hosts may create and destroy instances on several threads at once
};
