#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
constexpr int blockSize = 512;
constexpr int clickAt = 30000;

// Renders input with midi through a freshly prepared processor at rate, micPos set as given.
juce::AudioBuffer<float> renderAt (double rate, const std::vector<float>& voice, const juce::MidiBuffer& midi, float micPos,
                                   int& latency)
{
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    harness::setRaw (processor, "micPos", micPos);
    latency = processor.getLatencySamples();
    return harness::render (processor, harness::bufferOf (voice, 2), midi, blockSize);
}

int peakIndex (const float* data, int numSamples)
{
    int index = 0;
    for (int i = 1; i < numSamples; ++i)
        if (std::abs (data[i]) > std::abs (data[index]))
            index = i;
    return index;
}
} // namespace

// A note played on the beat and the voice's own hiss must both sound at the reported latency,
// so that host compensation puts them on the beat and on each other.
TEST (Latency, CarrierAndVoiceBothArriveAtTheReportedLatency)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const int length = clickAt + (int) rate; // a second after the click covers every delay

        // Carrier: a note starts under a steady voice; the talkbox alone reaches the output.
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), clickAt);
            int latency = 0;
            const auto out = renderAt (rate, measure::whiteNoise (length, 0.3f), midi, 0.0f, latency);
            const float steady = measure::peak (out.getReadPointer (0, length - 4096), 4096);
            ASSERT_GT (steady, 1.0e-3f) << rate;
            const int onset = measure::firstAbove (out.getReadPointer (0), length, 0.05f * steady);
            // The half-band filters smear a click by a few samples, more where two stages run.
            EXPECT_NEAR (onset - clickAt, latency, 4.0 + rate * 1.0e-4) << "note onset at " << rate << " Hz";
        }

        // Voice: a click with no note passes only through the sibilance restore.
        {
            std::vector<float> voice ((size_t) length, 0.0f);
            voice[(size_t) clickAt] = 0.9f;
            int latency = 0;
            const auto out = renderAt (rate, voice, {}, 1.0f, latency);
            EXPECT_NEAR (peakIndex (out.getReadPointer (0), length) - clickAt, latency, 2) << "voice click at " << rate << " Hz";
        }
    }
}
