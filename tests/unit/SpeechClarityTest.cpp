#include "ProcessorHarness.h"
#include "SignalAnalysis.h"

#include <cmath>
#include <gtest/gtest.h>

// How closely the talkbox's output follows the spectral envelope of real speech, frame by frame: both
// signals' cepstral envelopes (the low-quefrency cepstrum, below the carrier's and the voice's pitch
// periods) over 20 ms frames every 10 ms, compared over the frames in which the voice speaks. Live mode
// must follow at least as closely as studio mode.
namespace
{
constexpr double frameSeconds = 0.02, hopSeconds = 0.01;
constexpr double envelopeQuefrencySeconds = 0.0025; // the envelope's cepstrum: below a 400 Hz pitch period
constexpr double speakingFloorDb = -35.0;           // frames this far under the loudest voice frame are pauses

// Real cepstrum coefficients 1 to count of a Hann-windowed frame.
std::vector<double> cepstralEnvelope (const float* frame, int length, int count)
{
    const int order = (int) std::ceil (std::log2 (length)) + 1;
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> work ((size_t) size * 2, 0.0f);
    for (int i = 0; i < length; ++i)
        work[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (i + 0.5) / length)) * frame[i];
    fft.performRealOnlyForwardTransform (work.data(), true);

    std::vector<float> logPower ((size_t) size * 2, 0.0f);
    for (int k = 0; k < size; ++k)
    {
        const double re = work[(size_t) (2 * k)], im = work[(size_t) (2 * k + 1)];
        logPower[(size_t) k] = (float) std::log (re * re + im * im + 1.0e-12);
    }
    fft.performRealOnlyForwardTransform (logPower.data(), true); // the log spectrum is even: its transform is the cepstrum

    std::vector<double> c ((size_t) count);
    for (int q = 1; q <= count; ++q)
        c[(size_t) q - 1] = logPower[(size_t) (2 * q)];
    return c;
}

// How well the output's envelope moves with the voice's: the correlation, over the spoken frames and
// every cepstral coefficient, of the two envelopes' deviations from their own means. A fixed colour
// (the carrier's tilt) is no part of it; a late or smeared envelope lowers it.
double envelopeTracking (const std::vector<float>& voice, const float* output, double rate)
{
    const int frame = (int) (frameSeconds * rate), hop = (int) (hopSeconds * rate);
    const int count = (int) (envelopeQuefrencySeconds * rate);
    double loudest = 0.0;
    for (int start = 0; start + frame <= (int) voice.size(); start += hop)
        loudest = std::max (loudest, measure::rms (voice.data() + start, frame));

    std::vector<std::vector<double>> heard, spoken;
    for (int start = 0; start + frame <= (int) voice.size(); start += hop)
    {
        if (measure::toDb (measure::rms (voice.data() + start, frame) / loudest) < speakingFloorDb)
            continue;
        heard.push_back (cepstralEnvelope (voice.data() + start, frame, count));
        spoken.push_back (cepstralEnvelope (output + start, frame, count));
    }
    if (heard.empty())
        return 0.0;

    double hs = 0.0, hh = 0.0, ss = 0.0;
    for (size_t q = 0; q < (size_t) count; ++q)
    {
        double meanHeard = 0.0, meanSpoken = 0.0;
        for (size_t t = 0; t < heard.size(); ++t)
        {
            meanHeard += heard[t][q];
            meanSpoken += spoken[t][q];
        }
        meanHeard /= (double) heard.size();
        meanSpoken /= (double) heard.size();
        for (size_t t = 0; t < heard.size(); ++t)
        {
            const double h = heard[t][q] - meanHeard, sp = spoken[t][q] - meanSpoken;
            hs += h * sp;
            hh += h * h;
            ss += sp * sp;
        }
    }
    return hs / std::sqrt (hh * ss + 1.0e-300);
}

// A held low chord: a carrier with harmonics everywhere the voice has formants.
juce::MidiBuffer heldChord()
{
    juce::MidiBuffer midi;
    for (const int note : { 45, 52, 57 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    return midi;
}

double trackingInMode (const std::vector<float>& voice, double rate, bool live)
{
    QZParlotronAudioProcessor processor;
    harness::setRaw (processor, "liveMode", live ? 1.0f : 0.0f);
    harness::withoutCompressor (processor);
    processor.prepareToPlay (rate, 512);
    const int latency = processor.getLatencySamples();

    auto padded = voice;
    padded.resize (voice.size() + (size_t) latency, 0.0f);
    const auto out = harness::render (processor, harness::bufferOf (padded, 2), heldChord(), 512);
    return envelopeTracking (voice, out.getReadPointer (0, latency), rate);
}

struct Speech
{
    std::string name;
    std::vector<float> samples;
    double rate = 0.0;
};

// The demo voice and phrases spoken here by espeak-ng in two voices, made in a temporary folder.
std::vector<Speech> speechSamples()
{
    std::vector<Speech> speeches;
    auto load = [&] (const std::string& name, const juce::File& file)
    {
        juce::AudioBuffer<float> buffer;
        Speech s { name, {}, 0.0 };
        if (! harness::loadAudio (file, buffer, s.rate))
            return false;
        s.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        speeches.push_back (std::move (s));
        return true;
    };

    EXPECT_TRUE (load ("demo voice", juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources/Demo/demo-voice.wav")));

    const juce::TemporaryFile folder;
    EXPECT_TRUE (folder.getFile().createDirectory());
    const struct
    {
        const char* voice;
        const char* text;
    } phrases[] { { "en", "Seven wise owls sang a slow song of the moon" }, { "en+f3", "Why are you really so sure, Lily?" } };
    for (const auto& phrase : phrases)
    {
        const auto file = folder.getFile().getChildFile (juce::String (phrase.voice) + ".wav");
        juce::ChildProcess espeak;
        EXPECT_TRUE (espeak.start (juce::StringArray { "espeak-ng", "-v", phrase.voice, "-w", file.getFullPathName(), phrase.text }));
        espeak.waitForProcessToFinish (30000);
        EXPECT_TRUE (load (std::string ("espeak-ng ") + phrase.voice, file)) << "espeak-ng could not speak";
    }
    folder.getFile().deleteRecursively();
    return speeches;
}
} // namespace

TEST (SpeechClarity, LiveModeFollowsTheEnvelopeOfRealSpeechAtLeastAsCloselyAsStudioMode)
{
    for (const auto& speech : speechSamples())
    {
        const double live = trackingInMode (speech.samples, speech.rate, true);
        const double studio = trackingInMode (speech.samples, speech.rate, false);
        std::cout << "[ clarity  ] " << speech.name << ": live " << live << ", studio " << studio << "\n";
        EXPECT_GE (live, studio) << speech.name;
        EXPECT_GT (live, 0.5) << speech.name;
    }
}
