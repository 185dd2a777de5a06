#include "DSP/Synth.h"
#include "DSP/SynthOscillator.h"
#include "DSP/SynthWaveform.h"
#include "DSP/mdaTalkBox.h"
#include "SignalAnalysis.h"
#include "TalkBoxSignals.h"
#include "ThreadBarrier.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace talkboxSignals;

namespace
{

// Configured the way the processor drives it.
void configure (mdaTalkBox& talkbox, double sampleRate)
{
    talkbox.setSampleRate (sampleRate);
    talkbox.recalc();
    talkbox.applyPluginSettings();
}

std::vector<float> run (mdaTalkBox& talkbox, const std::vector<float>& carrier, const std::vector<float>& voice, int blockSize = 512)
{
    std::vector<float> out0 (carrier.size()), out1 (carrier.size());
    for (size_t start = 0; start < carrier.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, carrier.size() - start);
        talkbox.process (carrier.data() + start, voice.data() + start, out0.data() + start, out1.data() + start, n);
    }
    EXPECT_EQ (out0, out1);
    return out0;
}

} // namespace

namespace
{
// Frames of 32.66 ms, analysed at half the host rate: the carrier gathered in one frame is filtered
// at its end and played during the next, one frame later. The half-band filters add a few samples
// (more above 96 kHz, where two pairs run).
constexpr double frameSeconds = 0.03266;
constexpr double halfBandDelaySeconds = 0.0002;

class TalkBoxRate : public ::testing::TestWithParam<double>
{
};

} // namespace

TEST_P (TalkBoxRate, CarrierComesOutOneFrameLate)
{
    const double rate = GetParam();
    mdaTalkBox talkbox;
    configure (talkbox, rate);
    const int n = (int) rate;
    std::vector<float> click ((size_t) n, 0.0f);
    click[(size_t) n / 2] = 1.0f;
    const auto out = run (talkbox, click, brownVoice (n, 0.01f));
    const double delaySeconds = (measure::peakIndex (out.data(), n) - n / 2) / rate;
    EXPECT_GE (delaySeconds, frameSeconds - 1.0 / rate);
    EXPECT_LE (delaySeconds, frameSeconds + halfBandDelaySeconds);
}

TEST_P (TalkBoxRate, FlatVoicePassesTheCarrierAtTheWetGain)
{
    // The analysis runs on every second voice sample; with white steps at the full rate its first
    // difference is white with twice their power. Such a voice leaves the prediction filter flat,
    // so the carrier comes out scaled by the prediction error's RMS over a Hann-windowed frame of N
    // analysis samples, sigma sqrt (3 N / 8), times the wet gain 0.5 x 0.3^2 and 2 for each
    // half-band pair.
    const double rate = GetParam();
    if (rate > 96000.0)
        GTEST_SKIP() << "above 96 kHz the analysis runs at a quarter of the rate";

    constexpr float stepRms = 0.01f;
    const int n = (int) rate;
    mdaTalkBox talkbox;
    configure (talkbox, rate);
    const auto carrier = measure::sine (220.0, rate, n, 0.5f);
    const auto out = run (talkbox, carrier, brownVoice (n, stepRms));

    const double frame = frameSeconds * rate / 2.0; // N
    const double expectedGain = 0.045 * 4.0 * std::sqrt (2.0) * stepRms * std::sqrt (3.0 * frame / 8.0);
    const double gain = measure::rms (out.data() + n / 2, n / 2) / measure::rms (carrier.data() + n / 2, n / 2);
    EXPECT_NEAR (measure::toDb (gain / expectedGain), 0.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, TalkBoxRate, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const ::testing::TestParamInfo<double>& rate) { return "At" + std::to_string ((int) rate.param); });

TEST (TalkBox, SilentVoiceGivesSilentOutput)
{
    mdaTalkBox talkbox;
    configure (talkbox, rate44k);
    const auto carrier = sawtooth (220.0, rate44k, 44100);
    const std::vector<float> voice (carrier.size(), 0.0f);
    EXPECT_EQ (measure::peak (run (talkbox, carrier, voice)), 0.0f);
}

TEST (TalkBox, SilentCarrierGivesSilentOutput)
{
    mdaTalkBox talkbox;
    configure (talkbox, rate44k);
    const auto voice = syntheticVoice ({vowelA, vowelI}, 22050, 130.0, rate44k);
    const std::vector<float> carrier (voice.size(), 0.0f);
    EXPECT_EQ (measure::peak (run (talkbox, carrier, voice)), 0.0f);
}

TEST (TalkBox, OutputStaysSilentForHalfAFrameAfterReset)
{
    mdaTalkBox talkbox;
    configure (talkbox, rate44k);
    const auto carrier = sawtooth (220.0, rate44k, 8192);
    const auto voice = measure::whiteNoise (8192, 0.3f);
    run (talkbox, carrier, voice);
    talkbox.reset();

    // Half a frame at the decimated rate is N samples at the full rate; the first analysed frame of the
    // half-way stream starts with an empty carrier, so sound arrives one whole frame (2N) after the reset.
    const auto out = run (talkbox, carrier, voice, 100);
    const int n = talkbox.getFrameLength();
    const int first = measure::firstAbove (out.data(), (int) out.size(), 0.0f);
    EXPECT_GE (first, n);
    EXPECT_GE (first, 2 * n);
    EXPECT_LT (first, 2 * n + 8);
    EXPECT_GT (measure::rms (out.data() + 2 * n + 8, n), 1.0e-3);
}

TEST (TalkBox, CarrierSpeaksTheVowelsOfTheVoice)
{
    constexpr int segment = 22050;
    const std::vector<Vowel> vowels{vowelA, vowelI, vowelA, vowelI};
    const auto voice = syntheticVoice (vowels, segment, 130.0, rate44k);
    const auto carrier = sawtooth (220.0, rate44k, (int) voice.size());

    mdaTalkBox talkbox;
    configure (talkbox, rate44k);
    const auto out = run (talkbox, carrier, voice);

    const int latency = 2 * talkbox.getFrameLength();
    const int settle = 4000;
    for (size_t s = 0; s < vowels.size(); ++s)
    {
        const int voiceStart = (int) s * segment + settle;
        const int outStart = voiceStart + latency;
        ASSERT_LE (outStart + 8192, (int) out.size());

        EXPECT_NEAR (measure::estimatePitchHz (out.data() + outStart, 8192, rate44k), 220.0, 2.2) << "segment " << s;
        EXPECT_GT (measure::rms (out.data() + outStart, 8192), 0.003);

        const auto heard = envelopeOf (voice.data() + voiceStart);
        const auto spoken = envelopeOf (out.data() + outStart);
        const bool isI = &vowels[s] != &vowels[0] && vowels[s].formantsHz[1] > 2000.0;

        // The voice's vowel sets the sign of both tilts, and the talkbox output must agree by a clear margin.
        EXPECT_EQ (heard.f2Tilt > 0.0, isI) << "segment " << s;
        EXPECT_EQ (spoken.f2Tilt > 6.0, isI) << "segment " << s << " tilt " << spoken.f2Tilt;
        EXPECT_EQ (spoken.f2Tilt < -6.0, !isI) << "segment " << s << " tilt " << spoken.f2Tilt;
        EXPECT_EQ (spoken.f1Tilt > 0.0, isI) << "segment " << s << " tilt " << spoken.f1Tilt;
    }
}

TEST (TalkBox, RecalcFromAnotherThreadLeavesTheSoundUnchanged)
{
    const auto voice = syntheticVoice ({vowelA, vowelI}, 22050, 130.0, rate44k);
    const auto carrier = sawtooth (220.0, rate44k, (int) voice.size());

    mdaTalkBox quiet, busy;
    configure (quiet, rate44k);
    configure (busy, rate44k);
    const auto reference = run (quiet, carrier, voice);

    // Parameter application rewrites the four fixed settings while the audio thread runs a block:
    // both start each block together, and every block must sound as it did undisturbed.
    constexpr int block = 64;
    const int numBlocks = (int) voice.size() / block;
    ThreadBarrier start (2), finish (2);
    std::thread parameterThread ([&]
                                 {
        for (int b = 0; b < numBlocks; ++b)
        {
            start.arriveAndWait();
            for (int pass = 0; pass < 4; ++pass)
                configure (busy, rate44k);
            finish.arriveAndWait();
        } });

    std::vector<float> out0 (block), out1 (block);
    int changedBlocks = 0;
    for (int b = 0; b < numBlocks; ++b)
    {
        start.arriveAndWait();
        busy.process (carrier.data() + b * block, voice.data() + b * block, out0.data(), out1.data(), block);
        finish.arriveAndWait();
        changedBlocks += std::equal (out0.begin(), out0.end(), reference.begin() + b * block) ? 0 : 1;
    }
    parameterThread.join();
    EXPECT_EQ (changedBlocks, 0);
}

enum class SteadyVoice
{
    vowelA,
    vowelI,
    sawtooth
};

struct LevelCase
{
    double sampleRate;
    SteadyVoice voice;
};

static void PrintTo (const LevelCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, voice " << (int) c.voice;
}

class TalkBoxLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (TalkBoxLevel, OutputLevelAndVowelMatchThoseAtFortyEightKilohertz)
{
    const auto param = GetParam();

    struct Rendered
    {
        std::vector<float> out;
        int settled;
    };

    auto render = [&] (double sampleRate)
    {
        const int length = (int) (1.5 * sampleRate);
        std::vector<float> voice;
        switch (param.voice)
        {
            case SteadyVoice::vowelA: voice = syntheticVoice ({ vowelA }, length, 130.0, sampleRate); break;
            case SteadyVoice::vowelI: voice = syntheticVoice ({ vowelI }, length, 130.0, sampleRate); break;
            case SteadyVoice::sawtooth: voice = sawtooth (130.0, sampleRate, length); break;
        }

        mdaTalkBox talkbox;
        configure (talkbox, sampleRate);
        return Rendered { run (talkbox, sawtooth (220.0, sampleRate, length), voice), (int) (0.5 * sampleRate) };
    };

    const auto reference = render (48000.0);
    const auto rendered = render (param.sampleRate);
    const auto levelDb = [] (const Rendered& r)
    { return measure::toDb (measure::rms (r.out.data() + r.settled, (int) r.out.size() - r.settled)); };

    EXPECT_NEAR (levelDb (rendered), levelDb (reference), 1.0);

    const auto heard = envelopeOf (reference.out.data() + reference.settled, 48000.0);
    const auto spoken = envelopeOf (rendered.out.data() + rendered.settled, param.sampleRate);
    EXPECT_NEAR (spoken.f2Tilt, heard.f2Tilt, 2.0);
    EXPECT_NEAR (spoken.f1Tilt, heard.f1Tilt, 2.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, TalkBoxLevel,
                          ::testing::Values (LevelCase { 44100.0, SteadyVoice::vowelA }, LevelCase { 88200.0, SteadyVoice::vowelA },
                                             LevelCase { 96000.0, SteadyVoice::vowelA }, LevelCase { 176400.0, SteadyVoice::vowelA },
                                             LevelCase { 192000.0, SteadyVoice::vowelA }, LevelCase { 44100.0, SteadyVoice::vowelI },
                                             LevelCase { 96000.0, SteadyVoice::vowelI }, LevelCase { 176400.0, SteadyVoice::vowelI },
                                             LevelCase { 192000.0, SteadyVoice::vowelI }, LevelCase { 44100.0, SteadyVoice::sawtooth },
                                             LevelCase { 96000.0, SteadyVoice::sawtooth }, LevelCase { 176400.0, SteadyVoice::sawtooth },
                                             LevelCase { 192000.0, SteadyVoice::sawtooth }));

struct BurstCase
{
    double sampleRate;
    float magnitude;
};

static void PrintTo (const BurstCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, burst of " << c.magnitude;
}

class TalkBoxBurst : public ::testing::TestWithParam<BurstCase>
{
};

TEST_P (TalkBoxBurst, HugeVoiceSamplesSilenceOnlyTheirFrames)
{
    const auto param = GetParam();
    const int length = (int) (1.5 * param.sampleRate);
    const auto clean = syntheticVoice ({ vowelA }, length, 130.0, param.sampleRate);
    const auto carrier = sawtooth (220.0, param.sampleRate, length);

    // Finite, but their squares overflow a float.
    const int burstStart = (int) (0.5 * param.sampleRate);
    auto spoilt = clean;
    for (int k = 0; k < 5; ++k)
        spoilt[(size_t) (burstStart + k)] = k % 2 == 0 ? param.magnitude : -param.magnitude;

    mdaTalkBox reference, talkbox;
    configure (reference, param.sampleRate);
    configure (talkbox, param.sampleRate);
    const auto expected = run (reference, carrier, clean);
    const auto out = run (talkbox, carrier, spoilt);

    int nonFinite = 0;
    for (auto s : out)
        nonFinite += std::isfinite (s) ? 0 : 1;
    EXPECT_EQ (nonFinite, 0);

    // The frames that held the burst come out silent; 200 ms later the talkbox sounds as if nothing happened.
    const int recovered = burstStart + (int) (0.2 * param.sampleRate);
    float worst = 0.0f;
    for (int i = recovered; i < length; ++i)
        worst = std::max (worst, std::abs (out[(size_t) i] - expected[(size_t) i]));
    EXPECT_LT (worst, 1.0e-6f);
    EXPECT_GT (measure::rms (out.data() + recovered, length - recovered), 0.01);
}

INSTANTIATE_TEST_SUITE_P (Rates, TalkBoxBurst,
                          ::testing::Values (BurstCase { 44100.0, 1.0e20f }, BurstCase { 44100.0, 3.0e38f },
                                             BurstCase { 192000.0, 3.0e38f }));
