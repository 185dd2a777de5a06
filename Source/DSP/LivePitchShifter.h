#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <limits>
#include <memory>

namespace RubberBand
{
class RubberBandStretcher;
}

// Fixed-block live pitch and formant shifter on the Rubber Band stretcher: every call takes
// exactly blockSize frames per channel and returns exactly blockSize frames, delayed by a
// constant start delay that covers the whole range of pitch scales and holds while the pitch moves.
class LivePitchShifter
{
public:
    static constexpr int blockSize = 512;            // frames per shift call
    static constexpr double lowestPitchScale = 0.25; // -24 semitones, where the stretcher lags most

    // Extra stretcher option bits (a window option); the real-time, fine-engine and
    // formant-shifted options are always on.
    static int defaultOptions();
    static int standardWindowOptions();

    LivePitchShifter (unsigned int sampleRate, int numChannels, int options = defaultOptions());
    ~LivePitchShifter();

    // Frames by which the output lags the input, the same for every pitch and formant scale.
    int getStartDelay() const noexcept { return startDelay; }

    // Clears all running state; the next shift primes the stretcher for the scale then set.
    void reset();

    void setPitchScale (double scale);
    void setFormantScale (double scale);

    // Consumes blockSize frames from each input channel and writes blockSize frames to each output channel.
    void shift (const float* const* input, float* const* output);

    // Output frames that had to be filled with silence because the stretcher had not delivered them.
    long getShortfallFrames() const noexcept { return shortfallFrames; }

    // The fewest frames the output FIFO has held beyond a block when one was due: how near the
    // start delay has come to running short.
    int getLeastHeadroomFrames() const noexcept { return leastHeadroom; }

private:
    void warmUp();
    int runSilence (double pitchScale, int numBlocks);
    void restartStretcher();
    double measureDelay (double pitchScale);
    int stretcherDelay (double pitchScale) const;
    void prime();
    void collect();
    void pushSilence (int numFrames);
    void followOwnDelay();
    void spliceTail();
    void crossfadeTail (int start, int sourceStart);

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    const int numChannels;
    const double sampleRate;
    int startDelay = 0;
    double unityDelay = 0.0;          // frames by which the stretcher's output lags at unity pitch
    double delayPerPeriodRatio = 0.0; // frames more for each unit of 1 / pitch scale above 1

    juce::AudioBuffer<float> fifo;    // ring buffer of shifted frames not yet returned
    juce::AudioBuffer<float> scratch; // one retrieve, or the silent start pad
    int fifoSize = 0, fifoRead = 0, fifoFill = 0;
    int framesToDrop = 0;
    int ownDelay = 0;      // the stretcher's own delay that the FIFO currently makes up for
    int pendingSplice = 0; // frames still to cut from (positive) or repeat into (negative) the FIFO tail
    bool primed = false;
    long shortfallFrames = 0;
    int leastHeadroom = std::numeric_limits<int>::max();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LivePitchShifter)
};
