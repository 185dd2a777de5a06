// Soak: one processor renders a long stretch of audio (30 minutes by default) as fast as it can, with
// every parameter moving slowly, notes changing and a voice at its input. It reports the resident
// memory after the first minute and every five minutes after it, and fails when the memory grew past
// the first minute's figure or an output sample was not finite.
//
//   parlotron-soak [minutes] [sample rate] [block size]
#include "PluginProcessor.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace
{
// Resident memory of this process in KiB, from /proc.
long residentKiB()
{
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return resident * (sysconf (_SC_PAGESIZE) / 1024);
}

// Growth allowed after the first minute for the allocator's own bookkeeping: anything that grows with
// the audio rendered passes it within minutes.
constexpr long growthToleranceKiB = 1024;
} // namespace

int main (int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof (argv[1]) : 30.0;
    const double rate = argc > 2 ? std::atof (argv[2]) : 48000.0;
    const int blockSize = argc > 3 ? std::atoi (argv[3]) : 512;
    if (minutes <= 0.0 || rate <= 0.0 || blockSize <= 0)
    {
        std::fprintf (stderr, "usage: parlotron-soak [minutes] [sample rate] [block size]\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    QZParlotronAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);

    // Each parameter follows its own slow sine, with periods from 40 s to about 7 minutes.
    juce::Array<juce::AudioProcessorParameter*> automated;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->isAutomatable())
            automated.add (parameter);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto totalSamples = (juce::int64) (minutes * 60.0 * rate);
    const auto minuteSamples = (juce::int64) (60.0 * rate);
    const int notes[] { 45, 52, 57, 60, 64, 57, 50, 55 };

    long firstMinuteKiB = 0, largestKiB = 0, nonFinite = 0;
    float loudest = 0.0f;
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&started] { return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count(); };

    juce::int64 nextReport = minuteSamples;
    for (juce::int64 done = 0; done < totalSamples; done += blockSize)
    {
        const double t = (double) done / rate;
        for (int p = 0; p < automated.size(); ++p)
        {
            const double period = 40.0 + 13.0 * p;
            automated[p]->setValueNotifyingHost ((float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * t / period + p)));
        }

        // A voice: a buzz whose brightness wanders, with a breath of noise.
        for (int i = 0; i < blockSize; ++i)
        {
            const double s = (double) (done + i) / rate;
            const auto x = (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 150.0 * s)
                                    + 0.1 * std::sin (juce::MathConstants<double>::twoPi * (450.0 + 300.0 * std::sin (s)) * s)
                                    + 0.02 * (std::fmod (s * 7919.0, 2.0) - 1.0));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        // A new note every half second, the previous one released.
        midi.clear();
        const auto halfSecond = (juce::int64) (0.5 * rate);
        if (done / halfSecond != (done + blockSize) / halfSecond)
        {
            const auto step = (done + blockSize) / halfSecond;
            const int at = (int) (step * halfSecond - done);
            midi.addEvent (juce::MidiMessage::noteOff (1, notes[(step + 7) % 8]), at);
            midi.addEvent (juce::MidiMessage::noteOn (1, notes[step % 8], 0.8f), at);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + (int) (2000.0 * std::sin (t))), at);
        }

        processor.processBlock (buffer, midi);
        processor.applyPendingParameterChanges(); // the processor's timer, on this message thread

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = buffer.getSample (c, i);
                if (! std::isfinite (y))
                    ++nonFinite;
                else
                    loudest = juce::jmax (loudest, std::abs (y));
            }

        if (done + blockSize >= nextReport)
        {
            const long kib = residentKiB();
            const int minute = (int) (nextReport / minuteSamples);
            if (minute == 1)
                firstMinuteKiB = kib;
            largestKiB = juce::jmax (largestKiB, kib);
            if (minute == 1 || minute % 5 == 0 || done + blockSize >= totalSamples)
                std::printf ("minute %3d: resident %ld KiB, %.1f s wall\n", minute, kib, elapsed());
            std::fflush (stdout);
            nextReport += minuteSamples;
        }
    }

    const long finalKiB = residentKiB();
    const double wall = elapsed();
    std::printf ("rendered %.1f min at %.0f Hz in blocks of %d: %.1f s wall (%.1fx real time)\n", minutes, rate, blockSize, wall,
                 minutes * 60.0 / wall);
    std::printf ("resident after the first minute %ld KiB, at the end %ld KiB, largest after the first minute %ld KiB\n",
                 firstMinuteKiB, finalKiB, largestKiB);
    std::printf ("loudest sample %.3f, non-finite samples %ld\n", loudest, nonFinite);

    const bool grew = firstMinuteKiB > 0 && largestKiB > firstMinuteKiB + growthToleranceKiB;
    if (grew)
        std::printf ("FAIL: resident memory grew by %ld KiB after the first minute\n", largestKiB - firstMinuteKiB);
    if (nonFinite > 0)
        std::printf ("FAIL: %ld output samples were not finite\n", nonFinite);
    return grew || nonFinite > 0 ? 1 : 0;
}
