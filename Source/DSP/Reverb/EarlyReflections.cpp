/*
 * Turns a stereo input into early reflections plus a delayed dry signal. Each channel's input goes
 * into its own tap line, whose eighteen taps sit at the table delays scaled by sample rate and
 * room size and are summed with the table gains. The other channel's input plus its tap sum
 * crosses over through a short delay and an all-pass. It is mixed with the channel's own taps by
 * wet1 and wet2, then passes a diffusion all-pass, a high-pass and a low-pass. allocateNetwork
 * sizes lines for the largest room, updateNetwork (rerun by every setter) derives tap delays and
 * filters, and processReplace sums taps a run at a time before processRun filters each sample.
 */
#include "EarlyReflections.h"

#include "ReverbSizing.h"

namespace
{
// Moorer's concert-hall reflection pattern: delays in seconds and gains.
constexpr std::array<double, EarlyReflections::numTaps> leftDelays { .0043, .0215, .0225, .0268, .0270, .0298, .0458, .0485, .0572,
                                                                     .0587, .0595, .0612, .0707, .0708, .0726, .0741, .0753, .0797 };
constexpr std::array<float, EarlyReflections::numTaps> leftGains { .841f, .504f, .491f, .379f, .380f, .346f, .289f, .272f, .192f,
                                                                   .193f, .217f, .181f, .180f, .181f, .176f, .142f, .167f, .134f };
constexpr std::array<double, EarlyReflections::numTaps> rightDelays { .0053, .0225, .0235, .0278, .0290, .0288, .0468, .0475, .0582,
                                                                      .0577, .0575, .0622, .0697, .0718, .0736, .0751, .0763, .0817 };
constexpr std::array<float, EarlyReflections::numTaps> rightGains { .842f, .506f, .489f, .382f, .300f, .346f, .290f, .271f, .193f,
                                                                    .192f, .217f, .195f, .192f, .166f, .186f, .131f, .168f, .133f };
// Equals the largest entry of the two delay tables (.0817 s on the right), so a line sized from it
// at maxRoomSizeFactor can hold every tap.
constexpr double longestTapSeconds = 0.0817;
constexpr int tapLinePadding = 10; // samples
constexpr double allpassBandwidthOctaves = 4.0;
} // namespace

EarlyReflections::EarlyReflections()
{
    dry = 0.8f;
    wet = 0.5f;
    width = 0.2f;
    updateWetGains();
}

void EarlyReflections::allocateNetwork()
{
    // At 48 kHz with a factor of 2, 0.0817 * 48000 * 2 = 7843.2 truncates to 7843, and the padding
    // of 10 gives 7853 samples.
    const int tapCapacity = (int) (longestTapSeconds * sampleRate * maxRoomSizeFactor) + tapLinePadding;
    for (auto& c : channels)
    {
        c.input.allocate (tapCapacity);
        c.input.setLength (tapCapacity);
        c.crossDelay.allocate ((int) (sampleRate * maxLeftRightDelayMs / 1000.0) + 1);
    }
}

void EarlyReflections::updateNetwork()
{
    for (int i = 0; i < numTaps; ++i)
    {
        // Delays truncate to whole samples: the first left tap at 48 kHz and room size 1 is .0043
        // * 48000 = 206.4, so 206.
        channels[0].tapDelays[(size_t) i] = (int) (leftDelays[(size_t) i] * sampleRate * roomSize);
        channels[1].tapDelays[(size_t) i] = (int) (rightDelays[(size_t) i] * sampleRate * roomSize);
    }
    for (auto& c : channels)
    {
        // 0.3 ms at 48 kHz is 14.4, truncated to 14 samples; the clamp in setLeftRightDelay keeps
        // this within the length allocated from maxLeftRightDelayMs.
        c.crossDelay.setLength ((int) (sampleRate * leftRightDelayMs / 1000.0));
        c.crossAllpass.setAllPass (crossAllpassHz, allpassBandwidthOctaves, sampleRate);
        c.diffusionAllpass.setAllPass (diffusionAllpassHz, allpassBandwidthOctaves, sampleRate);
        c.lowPass.setLowPass (lowPassHz, sampleRate);
        c.highPass.setHighPass (highPassHz, sampleRate);
    }
}

void EarlyReflections::clearNetwork()
{
    for (auto& c : channels)
    {
        c.input.clear();
        c.crossDelay.clear();
        c.crossAllpass.clear();
        c.diffusionAllpass.clear();
        c.highPass.clear();
        c.lowPass.clear();
    }
}

void EarlyReflections::setLeftRightDelay (double ms)
{
    leftRightDelayMs = std::clamp (ms, 0.0, maxLeftRightDelayMs);
    updateNetwork();
}

void EarlyReflections::setCrossAllpass (double hz)
{
    crossAllpassHz = hz;
    updateNetwork();
}

void EarlyReflections::setDiffusionAllpass (double hz)
{
    diffusionAllpassHz = hz;
    updateNetwork();
}

void EarlyReflections::setOutputLowPass (double hz)
{
    lowPassHz = hz;
    updateNetwork();
}

void EarlyReflections::setOutputHighPass (double hz)
{
    highPassHz = hz;
    updateNetwork();
}

// All n inputs are written before any tap is read, so a tap shorter than the run reads samples
// from this same run; the caller keeps n small enough that these writes never reach what the run's
// taps still read.
void EarlyReflections::sumTaps (Channel& channel, const std::array<float, numTaps>& gains, const float* input, float* taps, int n) noexcept
{
    auto& line = channel.input;
    const int firstWrite = line.getWritePosition();
    for (int i = 0; i < n; ++i)
        line.write (input[i]);

    // Tap by tap over the run: each sample still adds its taps in order from zero, as one sample at a
    // time would, and every tap reads a contiguous stretch of the ring (two where it wraps).
    const float* ring = line.getStorage();
    const int size = line.getStorageSize();
    std::fill (taps, taps + n, 0.0f);
    for (int t = 0; t < numTaps; ++t)
    {
        const float g = gains[(size_t) t];
        // The mask wraps indices, which holds only for a power-of-two storage size. With size
        // 8192, firstWrite 100 and delay 206, -106 & 8191 gives 8086.
        const int start = (firstWrite - channel.tapDelays[(size_t) t]) & (size - 1); // sample 0's tap
        for (int i = 0; i < n;)
        {
            const int position = (start + i) & (size - 1);
            // In that example, position 8086 with n = 256 gives a first stretch of 106 samples up
            // to the end of storage, then 150 more from index 0.
            const int length = std::min (n - i, size - position);
            const float* source = ring + position;
            float* sums = taps + i;
            for (int k = 0; k < length; ++k)
                sums[k] += g * source[k];
            i += length;
        }
    }
}

void EarlyReflections::processReplace (const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    auto& left = channels[0];
    auto& right = channels[1];

    // A run's writes must not reach what its first sample's longest tap reads.
    const int run = std::max (1, std::min (maxTapRun, left.input.getStorageSize() - left.input.getCapacity() - 1));
    // run is at least 1 and at most maxTapRun, the size of tapSumsL and tapSumsR; with storage
    // 8192 and capacity 7853 the slack is 338, so runs are 256. Both channels' sums are filled
    // before processRun reads them.
    for (int start = 0; start < numSamples; start += run)
    {
        const int n = std::min (run, numSamples - start);
        sumTaps (left, leftGains, inL + start, tapSumsL.data(), n);
        sumTaps (right, rightGains, inR + start, tapSumsR.data(), n);
        processRun (inL + start, inR + start, outL + start, outR + start, n);
    }
}

void EarlyReflections::processRun (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    auto& left = channels[0];
    auto& right = channels[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = inL[i], xR = inR[i];
        // The tap sums pass through wetDelayL and wetDelayR before any use, so the taps heard
        // directly and those carried by the cross path share that delay.
        const float tapsL = wetDelayL.process (tapSumsL[(size_t) i]);
        const float tapsR = wetDelayR.process (tapSumsR[(size_t) i]);

        // Each cross path carries the other side: left's cross delay and all-pass take the right
        // input plus the right taps.
        const float crossIntoL = left.crossAllpass.process (left.crossDelay.process (xR + tapsR));
        const float crossIntoR = right.crossAllpass.process (right.crossDelay.process (xL + tapsL));

        const float reflectionsL = left.lowPass.process (left.highPass.process (left.diffusionAllpass.process (wet1 * tapsL + wet2 * crossIntoL)));
        const float reflectionsR = right.lowPass.process (right.highPass.process (right.diffusionAllpass.process (wet1 * tapsR + wet2 * crossIntoR)));

        const float directL = dryDelayL.process (xL);
        const float directR = dryDelayR.process (xR);
        // Both outputs are computed before either is stored: the outputs may alias the inputs.
        outL[i] = reflectionsL + dry * directL;
        outR[i] = reflectionsR + dry * directR;
    }
}
