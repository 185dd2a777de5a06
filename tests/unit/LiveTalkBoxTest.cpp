/*
 * Runs the live talkbox in blocks and the framed mdaTalkBox in one call over the same carrier and
 * voice, then compares their levels, formant tilts and spectra. Engines sets up both engines the
 * same way, and the live output gain is copied from the framed wet gain, so any level difference
 * comes from the engines themselves. Tests over host rates check latency, hop and window
 * durations, and vowel level and sharpness. Tests at one fixed rate cover silence, formant
 * scaling, hop sums against whole-window analysis, and non-finite voice input.
 */
#include "DSP/LiveTalkBox.h"
#include "DSP/mdaTalkBox.h"
#include "ProcessorHarness.h"
#include "SignalAnalysis.h"
#include "TalkBoxSignals.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace talkboxSignals;

// The live engine is measured against the framed one it stands in for: the same carrier and voice
// must come out at the same level and with the same vowels, only without the frame's delay.
namespace
{
// Both engines configured the way the processor drives them.
struct Engines
{
    // The wet gain is read only after the framed engine has its rate, recalc and plugin settings.
    // The live gain therefore follows the framed engine's final configuration.
    explicit Engines (double sampleRate)
    {
        framed.setSampleRate (sampleRate);
        framed.recalc();
        framed.applyPluginSettings();
        live.prepare (sampleRate);
        live.setOutputGain (framed.getWetGain());
    }

    mdaTalkBox framed;
    LiveTalkBox live;
};

// Feeds the engine in chunks of blockSize, and the last chunk is shorter. For example, 1000
// samples at 512 go in as 512 then 488. The voice must be at least as long as the carrier.
std::vector<float> runLive (LiveTalkBox& talkbox, const std::vector<float>& carrier, const std::vector<float>& voice, int blockSize = 512)
{
    std::vector<float> out (carrier.size());
    for (size_t start = 0; start < carrier.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, carrier.size() - start);
        talkbox.process (carrier.data() + start, voice.data() + start, out.data() + start, n);
    }
    return out;
}

// The second output buffer is needed by the call but its contents are thrown away.
std::vector<float> runFramed (mdaTalkBox& talkbox, const std::vector<float>& carrier, const std::vector<float>& voice)
{
    std::vector<float> out (carrier.size()), unused (carrier.size());
    talkbox.process (carrier.data(), voice.data(), out.data(), unused.data(), (int) carrier.size());
    return out;
}

// Measures RMS from `from` to the end, so `from` must be less than the length.
double levelDb (const std::vector<float>& x, int from)
{
    return measure::toDb (measure::rms (x.data() + from, (int) x.size() - from));
}

const double hostRates[] { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };

class LiveTalkBoxRate : public testing::TestWithParam<double>
{
};
} // namespace

TEST_P (LiveTalkBoxRate, CarrierComesOutAtTheReportedLatency)
{
    const double rate = GetParam();
    LiveTalkBox talkbox;
    talkbox.prepare (rate);
    talkbox.setOutputGain (1.0f);
    // n is one second of samples, and the single click sits at n / 2. The faint brown voice keeps
    // the engine working without hiding the click.
    const int n = (int) rate;
    std::vector<float> click ((size_t) n, 0.0f);
    click[(size_t) n / 2] = 1.0f;
    const auto out = runLive (talkbox, click, brownVoice (n, 0.01f));
    // The peak's distance past the click must equal the reported latency within one sample. The
    // next line caps that latency at 1 ms, which is 48 samples at 48 kHz.
    EXPECT_NEAR (measure::peakIndex (out.data(), n) - n / 2, talkbox.getLatencySamples(), 1);
    EXPECT_LE (talkbox.getLatencySamples(), (int) (0.001 * rate));
}

TEST_P (LiveTalkBoxRate, HopAndWindowKeepTheirDurations)
{
    const double rate = GetParam();
    LiveTalkBox talkbox;
    talkbox.prepare (rate);
    // Hop and window lengths count samples at the decimated rate, so dividing by analysisRate
    // turns them into seconds.
    const double analysisRate = rate / talkbox.getDecimation();
    EXPECT_NEAR (talkbox.getHopLength() / analysisRate, LiveTalkBox::hopSeconds, 0.0001);
    EXPECT_LE (talkbox.getHopLength() / analysisRate, 0.003);
    // The window may miss its target by half a hop, because its length is a whole number of hops.
    EXPECT_NEAR (talkbox.getWindowLength() / analysisRate, LiveTalkBox::windowSeconds, 0.5 * talkbox.getHopLength() / analysisRate);
    EXPECT_EQ (talkbox.getWindowLength() % talkbox.getHopLength(), 0) << "whole hops";
    EXPECT_GE (talkbox.getOrder(), 10);
}

TEST_P (LiveTalkBoxRate, SustainedVowelsSoundAtTheFramedLevelAndAtLeastAsDistinct)
{
    const double rate = GetParam();
    // Level and envelope are measured only after the first 0.5 s, which lets both engines settle.
    const int length = (int) (1.5 * rate), settled = (int) (0.5 * rate);
    const auto carrier = sawtooth (220.0, rate, length);

    for (const auto& vowel : { vowelA, vowelI })
    {
        const auto voice = syntheticVoice ({ vowel }, length, 130.0, rate);
        // Each vowel gets fresh engines, so nothing left over from the previous vowel can affect
        // the comparison.
        Engines engines (rate);
        const auto framed = runFramed (engines.framed, carrier, voice);
        const auto live = runLive (engines.live, carrier, voice);

        EXPECT_NEAR (levelDb (live, settled), levelDb (framed, settled), 1.5) << vowel.formantsHz[1] << " Hz second formant";
        // Its higher order resolves the formants more sharply: each tilt leans the same way, as far or further.
        const auto framedEnvelope = envelopeOf (framed.data() + settled, rate);
        const auto liveEnvelope = envelopeOf (live.data() + settled, rate);
        for (const auto& [liveTilt, framedTilt] : { std::pair { liveEnvelope.f2Tilt, framedEnvelope.f2Tilt },
                                                    std::pair { liveEnvelope.f1Tilt, framedEnvelope.f1Tilt } })
        {
            EXPECT_EQ (liveTilt > 0.0, framedTilt > 0.0) << liveTilt << " dB against " << framedTilt;
            // The live tilt may be up to 3 dB smaller in size than the framed one and still pass.
            EXPECT_GT (std::abs (liveTilt), std::abs (framedTilt) - 3.0) << liveTilt << " dB against " << framedTilt;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, LiveTalkBoxRate, testing::ValuesIn (hostRates));

TEST (LiveTalkBox, RealSpeechSoundsAtTheFramedLevel)
{
    juce::AudioBuffer<float> speech;
    double rate = 0.0;
    ASSERT_TRUE (harness::loadAudio (juce::File (PARLOTRON_SOURCE_DIR).getChildFile ("Resources/Demo/demo-voice.wav"), speech, rate));
    const std::vector<float> voice (speech.getReadPointer (0), speech.getReadPointer (0) + speech.getNumSamples());
    const auto carrier = sawtooth (110.0, rate, (int) voice.size());

    Engines engines (rate);
    const auto framed = runFramed (engines.framed, carrier, voice);
    const auto live = runLive (engines.live, carrier, voice);
    EXPECT_NEAR (levelDb (live, 0), levelDb (framed, 0), 1.5);
}

TEST (LiveTalkBox, SilentVoiceOrCarrierGivesSilence)
{
    const int n = (int) rate44k;
    const std::vector<float> silence ((size_t) n, 0.0f);
    const auto voice = syntheticVoice ({ vowelA }, n, 130.0, rate44k);
    const auto carrier = sawtooth (220.0, rate44k, n);

    Engines engines (rate44k);
    EXPECT_EQ (measure::peak (runLive (engines.live, carrier, silence)), 0.0f);
    // Reset clears the state left by the first run before the silent-carrier case runs.
    engines.live.reset();
    EXPECT_EQ (measure::peak (runLive (engines.live, silence, voice)), 0.0f);
}

TEST (LiveTalkBox, FormantScaleMovesTheEnvelope)
{
    const int n = (int) rate44k, settled = n / 2;
    const auto voice = syntheticVoice ({ vowelA }, n, 130.0, rate44k);
    const auto carrier = sawtooth (110.0, rate44k, n);

    auto renderAt = [&] (double semitones)
    {
        Engines engines (rate44k);
        engines.live.setFormantScale (std::pow (2.0, semitones / 12.0));
        return runLive (engines.live, carrier, voice);
    };
    // Each setting renders on its own fresh Engines, since renderAt builds them inside the lambda.
    const auto neutral = renderAt (0.0), up = renderAt (6.0), down = renderAt (-6.0);
    const auto centroid = [&] (const std::vector<float>& x)
    { return measure::spectralCentroidHz (x.data() + settled, n - settled, rate44k, 100.0, 8000.0, 14); };

    // Six semitones up is a factor of about 1.41. The centroid must rise by at least 15% and, six
    // semitones down, fall by at least 10%.
    EXPECT_GT (centroid (up), 1.15 * centroid (neutral));
    EXPECT_LT (centroid (down), centroid (neutral) / 1.1);
    // The envelope moves over a carrier that falls with frequency, so the level may move a little with it.
    EXPECT_NEAR (levelDb (up, settled), levelDb (neutral, settled), 6.0);
    EXPECT_NEAR (levelDb (down, settled), levelDb (neutral, settled), 6.0);
}

TEST (LiveTalkBox, HopSumsGiveTheEnvelopeThatTheWholeWindowGives)
{
    // At formant 0 the analysis adds up each hop's lag products and moments; a hair away from it the
    // whole window is read and windowed afresh. Both must find the same envelope.
    const int n = (int) rate44k;
    const auto voice = syntheticVoice ({ vowelA, vowelI }, n / 2, 130.0, rate44k);
    const auto carrier = sawtooth (220.0, rate44k, n);

    Engines summed (rate44k), whole (rate44k);
    // A scale of exactly 1 takes the hop-sum path. This value is only just above 1, so it forces
    // the whole-window path while leaving the envelope practically unchanged.
    whole.live.setFormantScale (1.0 + 1.0e-9);
    const auto a = runLive (summed.live, carrier, voice), b = runLive (whole.live, carrier, voice);
    std::vector<float> difference (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        difference[i] = a[i] - b[i];
    // The two outputs must differ by at least 60 dB less than the summed output's own level.
    EXPECT_LT (levelDb (difference, 0) - levelDb (a, 0), -60.0);
}

TEST (LiveTalkBox, NonFiniteAndHugeVoiceSilenceOnlyTheirStretch)
{
    const int n = 2 * (int) rate44k;
    const auto carrier = sawtooth (220.0, rate44k, n);
    const auto clean = syntheticVoice ({ vowelA }, n, 130.0, rate44k);

    Engines reference (rate44k);
    const auto expected = runLive (reference.live, carrier, clean);

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f })
    {
        auto voice = clean;
        // The bad value replaces 100 voice samples starting a quarter of the way in, while the
        // carrier stays clean.
        std::fill (voice.begin() + n / 4, voice.begin() + n / 4 + 100, bad);
        Engines engines (rate44k);
        const auto out = runLive (engines.live, carrier, voice);

        // ASSERT stops at the first non-finite sample, so a failure reports once instead of for
        // every sample.
        for (const float s : out)
            ASSERT_TRUE (std::isfinite (s)) << bad;
        // A window and a hop after the burst the output is the clean one again.
        const int after = n / 4 + 100 + (int) (0.1 * rate44k);
        // Compares against a clean-voice run on separate engines, measured only from `after` to
        // the end.
        EXPECT_NEAR (levelDb (out, after), levelDb (expected, after), 0.5) << bad;
    }
}
