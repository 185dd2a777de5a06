/*
 * Checks the band-limited wavetable oscillator: which sawtooth harmonics a note's table keeps,
 * that each shape plays its pitch with zero mean, that shape and cents changes are heard, and how
 * the shared FFTs live and die with the number of Synth instances. Each oscillator test first
 * builds a Synth, because the oscillator's tables are only set up while one lives. The last three
 * tests read SynthOscillatorBase's static instance count and FFT pointers directly, so they
 * require a count of zero at the start. Harmonics are measured either straight from the table with
 * a direct DFT or from played samples.
 */
#include "DSP/SynthOscillator.h"
#include "DSP/Synth.h"
#include "DSP/SynthWaveform.h"
#include "SignalAnalysis.h"
#include "ThreadBarrier.h"

#include <cmath>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{
constexpr double rate44k = 44100.0;

// Amplitude of harmonic k of one 1024-sample cycle, by a direct DFT.
double harmonicAmplitude (const float* cycle, int k)
{
    // Correlates the cycle with a cosine and a sine at k cycles per table, then scales by 2 /
    // tableSize to get the sinusoid's peak amplitude. For example, a cycle sin (2 pi i / 1024)
    // gives re 0 and im -512, so harmonic 1 measures 1.0.
    double re = 0.0, im = 0.0;
    for (int i = 0; i < SynthOscillatorBase::tableSize; ++i)
    {
        const double w = juce::MathConstants<double>::twoPi * k * i / SynthOscillatorBase::tableSize;
        re += cycle[i] * std::cos (w);
        im -= cycle[i] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / SynthOscillatorBase::tableSize;
}

std::vector<float> play (SynthOscillator& osc, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    for (auto& s : out)
        s = osc.nextSample();
    return out;
}

struct HarmonicCase
{
    int note;
    int highestKept; // 0: silent table
};

class OscillatorHarmonicLimit : public ::testing::TestWithParam<HarmonicCase>
{
protected:
    Synth synth; // owns the shared tables for the test's lifetime
};
} // namespace

TEST_P (OscillatorHarmonicLimit, KeepsHarmonicsBelowTheLimitAndNoneAbove)
{
    const auto param = GetParam();
    SynthOscillator osc;
    osc.setShape (SynthWaveform::sawtooth);
    osc.setFrequency (rate44k, param.note, 0.0);

    // The table is read directly rather than played, so the DFT sees exactly the one cycle that
    // setFrequency chose.
    const float* cycle = osc.getTable();
    // Note 125 is about 11175 Hz, so even its second harmonic lies above 22050 Hz and this case
    // expects an all-zero sawtooth table; SineStillPlaysAboveAQuarterOfTheSampleRate expects the
    // sine to keep sounding at that note.
    if (param.highestKept == 0)
    {
        EXPECT_EQ (measure::peak (cycle, SynthOscillatorBase::tableSize), 0.0f);
        return;
    }

    // Harmonic k of a sampled 1024-point sawtooth has amplitude 2 / (1024 sin (pi k / 1024)).
    auto sawtoothHarmonic = [] (int k)
    { return 2.0 / (SynthOscillatorBase::tableSize * std::sin (juce::MathConstants<double>::pi * k / SynthOscillatorBase::tableSize)); };

    // Checks the two lowest harmonics and the two at the edge, each to 0.1 percent of the sampled
    // sawtooth's own value; for note 60 these are harmonics 1, 2, 82 and 83.
    for (int k : {1, 2, param.highestKept - 1, param.highestKept})
        EXPECT_NEAR (harmonicAmplitude (cycle, k), sawtoothHarmonic (k), 1.0e-3 * sawtoothHarmonic (k)) << "harmonic " << k;

    // Up to four harmonics past the limit must be near zero. The cap at 512, the highest harmonic
    // a 1024-sample table holds, leaves only harmonic 512 to check for note 24.
    for (int k = param.highestKept + 1; k <= juce::jmin (param.highestKept + 4, 512); ++k)
        EXPECT_LT (harmonicAmplitude (cycle, k), 1.0e-5) << "harmonic " << k;
}

// The lower the note, the more harmonics it keeps; note 24 reaches the table's own ceiling of 511.
INSTANTIATE_TEST_SUITE_P (At44k, OscillatorHarmonicLimit,
                          ::testing::Values (HarmonicCase{60, 83}, HarmonicCase{36, 336},
                                             HarmonicCase{24, 511}, HarmonicCase{125, 0}),
                          [] (const auto& testInfo)
                          { return "Note" + std::to_string (testInfo.param.note); });

TEST (SynthOscillator, SineStillPlaysAboveAQuarterOfTheSampleRate)
{
    Synth synth;
    SynthOscillator osc;
    osc.setShape (SynthWaveform::sine);
    osc.setFrequency (rate44k, 125, 0.0);
    // 4096 samples hold about a thousand cycles of note 125's 11175.3 Hz, which is 440 *
    // 2^(56/12).
    const auto out = play (osc, 4096);
    EXPECT_GT (measure::peak (out), 0.9f);
    EXPECT_NEAR (measure::toneAmplitude (out, 11175.3, rate44k), 1.0, 0.1);
}

TEST (SynthOscillator, NoSampleRateHoldsThePhaseStill)
{
    Synth synth;
    for (int shape : {SynthWaveform::sine, SynthWaveform::sawtooth})
    {
        SynthOscillator osc;
        osc.setShape (shape);
        // At a sample rate of 0, both the sine and the table-driven sawtooth must have a zero
        // increment and play 64 silent samples.
        osc.setFrequency (0.0, 69, 0.0);
        EXPECT_EQ (osc.getPhaseIncrement(), 0.0f);
        EXPECT_EQ (measure::peak (play (osc, 64)), 0.0f) << "shape " << shape;
    }
}

TEST (SynthOscillator, EveryShapeHasZeroMeanAndPlaysItsPitch)
{
    Synth synth;
    for (int shape : {SynthWaveform::sine, SynthWaveform::triangle, SynthWaveform::square, SynthWaveform::sawtooth})
    {
        SynthOscillator osc;
        osc.setShape (shape);
        osc.setFrequency (rate44k, 57, 0.0);
        // One second of note 57, which is 220 Hz. The mean must be within 0.001 of zero and the
        // estimated pitch within 0.5 Hz of 220.
        const auto out = play (osc, 44100);

        double sum = 0.0;
        for (auto s : out)
            sum += s;
        EXPECT_NEAR (sum / (double) out.size(), 0.0, 1.0e-3) << "shape " << shape;
        EXPECT_NEAR (measure::estimatePitchHz (out, rate44k), 220.0, 0.5) << "shape " << shape;
    }
}

TEST (SynthOscillator, ShapeChangedOnTheSameNoteIsHeard)
{
    // The table follows the shape even where the note stays (a new note or rate is heard in
    // CarrierAliasing); how often it is rebuilt is a cost, which the voice-engine benchmark measures.
    struct Case
    {
        int shape;
        double secondDb, thirdDb; // re the fundamental; below -40 dB counts as absent
    };
    Synth synth;
    SynthOscillator osc;
    const double hz = 440.0 * std::pow (2.0, (60 - 69) / 12.0);
    // One oscillator is reused and the note stays at 60, so each setShape alone must change what
    // is heard. The closing sine case shows the square's third harmonic does not linger. A unit
    // sawtooth's harmonic k is 1/k of its fundamental, giving -6.02 and -9.54 dB, and a square
    // keeps only odd harmonics.
    for (const auto& c : { Case { SynthWaveform::sine, -100.0, -100.0 }, Case { SynthWaveform::sawtooth, -6.02, -9.54 },
                           Case { SynthWaveform::square, -100.0, -9.54 }, Case { SynthWaveform::sine, -100.0, -100.0 } })
    {
        osc.setShape (c.shape);
        osc.setFrequency (rate44k, 60, 0.0);
        const auto out = play (osc, 16384);
        const double fundamental = measure::toneAmplitude (out, hz, rate44k);
        for (const auto& [k, expectedDb] : { std::pair { 2, c.secondDb }, std::pair { 3, c.thirdDb } })
        {
            const double db = measure::toDb (measure::toneAmplitude (out, k * hz, rate44k) / fundamental);
            if (expectedDb < -40.0)
                EXPECT_LT (db, -40.0) << "shape " << c.shape << ", harmonic " << k;
            else
                EXPECT_NEAR (db, expectedDb, 1.0) << "shape " << c.shape << ", harmonic " << k;
        }
    }
}

TEST (SynthOscillator, CentsMoveThePitch)
{
    Synth synth;
    SynthOscillator osc;
    osc.setShape (SynthWaveform::sawtooth);
    // The second call differs from the first only in cents, and -1200 cents must take the 440 Hz
    // note down an octave.
    osc.setFrequency (rate44k, 69, 0.0);
    osc.setFrequency (rate44k, 69, -1200.0);
    EXPECT_NEAR (measure::estimatePitchHz (play (osc, 22050), rate44k), 220.0, 0.5);
}

TEST (SynthOscillator, TriangleIsSixDecibelsBelowSawtoothAndTenBelowSquare)
{
    Synth synth;
    auto levelDb = [] (int shape)
    {
        SynthOscillator osc;
        osc.setShape (shape);
        osc.setFrequency (rate44k, 36, 0.0);
        return measure::toDb (measure::rms (osc.getTable(), SynthOscillatorBase::tableSize));
    };

    const double triangle = levelDb (SynthWaveform::triangle);
    // RMS of a 0.5-amplitude triangle against a unit sawtooth (-6.02 dB) and a unit square (-10.79 dB).
    EXPECT_NEAR (triangle - levelDb (SynthWaveform::sawtooth), -6.02, 0.2);
    EXPECT_NEAR (triangle - levelDb (SynthWaveform::square), -10.79, 0.2);
}

TEST (SynthOscillatorBase, LastSynthReleasesTheFftsAndAFirstOneRebuildsThem)
{
    // The count and the FFTs are process-wide statics, so any instance left alive would break
    // every expectation below.
    ASSERT_EQ (SynthOscillatorBase::getInstanceCount(), 0);
    {
        auto first = std::make_unique<Synth>();
        auto second = std::make_unique<Synth>();
        // While second is alive, releasing first must leave the FFTs in place.
        first.reset();
        EXPECT_NE (SynthOscillatorBase::inverseFFT, nullptr);
    }
    EXPECT_EQ (SynthOscillatorBase::inverseFFT, nullptr);
    EXPECT_EQ (SynthOscillatorBase::forwardFFT, nullptr);

    // A new Synth after the release must rebuild the FFTs, and a square table built then must
    // reach near full scale.
    Synth again;
    ASSERT_NE (SynthOscillatorBase::inverseFFT, nullptr);
    SynthOscillator osc;
    osc.setShape (SynthWaveform::square);
    osc.setFrequency (rate44k, 48, 0.0);
    EXPECT_GT (measure::peak (osc.getTable(), SynthOscillatorBase::tableSize), 0.9f);
}

TEST (SynthOscillatorBase, InstancesMadeOnManyThreadsAtOnceKeepTheCountRight)
{
    // Each round four threads build a synthesiser at once and let it go at once; this thread looks
    // while all four live and again once none does, the others waiting for it each time.
    ASSERT_EQ (SynthOscillatorBase::getInstanceCount(), 0);
    constexpr int numThreads = 4, rounds = 50;
    // Five parties, the four workers and this thread, so each wait holds until all of them arrive.
    ThreadBarrier meet (numThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&]
                              {
            for (int round = 0; round < rounds; ++round)
            {
                meet.arriveAndWait(); // start together
                {
                    Synth synth;
                    meet.arriveAndWait(); // all built
                    meet.arriveAndWait(); // looked at
                }
                meet.arriveAndWait(); // all gone
            } });

    for (int round = 0; round < rounds; ++round)
    {
        meet.arriveAndWait();
        meet.arriveAndWait();
        // The two waits above match the workers' start and all-built waits, so exactly four Synths
        // are alive here.
        EXPECT_EQ (SynthOscillatorBase::getInstanceCount(), numThreads) << "round " << round;
        EXPECT_NE (SynthOscillatorBase::inverseFFT, nullptr) << "round " << round;
        // Lets the workers destroy their Synths, then waits until all are gone before checking for
        // zero.
        meet.arriveAndWait();
        meet.arriveAndWait();
        EXPECT_EQ (SynthOscillatorBase::getInstanceCount(), 0) << "round " << round;
        EXPECT_EQ (SynthOscillatorBase::inverseFFT, nullptr) << "round " << round;
    }
    for (auto& t : threads)
        t.join();
}

TEST (SynthOscillatorBase, OscillatorWithoutALiveSynthStaysSilent)
{
    ASSERT_EQ (SynthOscillatorBase::getInstanceCount(), 0);
    {
        Synth earlier; // leaves the shape spectra filled after it releases the FFTs
    }
    ASSERT_EQ (SynthOscillatorBase::inverseFFT, nullptr);

    for (int shape : {SynthWaveform::triangle, SynthWaveform::square, SynthWaveform::sawtooth})
    {
        SynthOscillator osc;
        osc.setShape (shape);
        osc.setFrequency (rate44k, 48, 0.0);
        // For each table shape, both 2 * tableSize samples read from getTable and 1024 played
        // samples must be exactly zero.
        EXPECT_EQ (measure::peak (osc.getTable(), 2 * SynthOscillatorBase::tableSize), 0.0f) << "shape " << shape;
        EXPECT_EQ (measure::peak (play (osc, 1024)), 0.0f) << "shape " << shape;
    }
}
