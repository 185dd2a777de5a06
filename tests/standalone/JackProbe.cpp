// Plays noise into a JACK client's audio inputs and records its audio outputs, then says whether
// the noise came out of every output, how loud and how late (in frames).
//
//   parlotron-jack-probe CLIENT [--min-delay FRAMES] [--max-delay FRAMES] [--latency-slack FRAMES]
//                               [--mode studio|live] [--min-level-db DB]
//
// --latency-slack wants the delay between the plug-in's own reported latency at the server's rate
// (in the --mode given, studio unless told) and that plus FRAMES.
//
// Two clients of its own (a player and a recorder), so that the graph runs player, CLIENT,
// recorder in one cycle and the measured delay is CLIENT's own.

#include "PluginProcessor.h"
#include "SignalAnalysis.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The noise starts this long after arming. At 48 kHz that is 24000 frames, leaving 120000 frames
// of the 144000-frame take for the noise.
constexpr double preRollSeconds = 0.5;
constexpr double recordSeconds = 3.0;
// The level is the RMS over this span from the onset, cut short at the end of the take.
constexpr double levelWindowSeconds = 1.0;
constexpr float noiseAmplitude = 0.25f;
constexpr float onsetThreshold = 1.0e-3f; // -60 dBFS
// main refuses a target with more audio outputs than this.
constexpr int maxOutputs = 8;

struct Options
{
    std::string target;
    long minDelay = 0;
    // 2^30 frames, so without --max-delay or --latency-slack the upper delay check lets any delay
    // pass.
    long maxDelay = 1L << 30;
    // A negative value keeps --min-delay and --max-delay. Zero or more makes main replace both
    // bounds, starting from the processor's reported latency.
    long latencySlack = -1;
    bool live = false;
    double minLevelDb = -40.0;
};

// Shared by main and both process callbacks. The atomics carry the arming handshake and the
// recording progress between threads. The vectors are sized before activation, and the takes are
// read only after deactivation.
struct Probe
{
    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* playerOut = nullptr;
    std::vector<jack_port_t*> recorderIns;

    int preRollFrames = 0;
    int totalFrames = 0;
    std::vector<float> noise;
    std::vector<std::vector<float>> recorded;

    std::atomic<bool> armRequested { false };
    std::atomic<long long> armedFrame { -1 };
    std::atomic<long long> framesRecorded { 0 };
};

int play (jack_nframes_t numFrames, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    auto* out = static_cast<float*> (jack_port_get_buffer (probe.playerOut, numFrames));
    const long long now = jack_last_frame_time (probe.player);

    // Arming happens once. In the first player cycle after armRequested, the player stores its own
    // cycle's start frame, and both clients count from that frame.
    long long armed = probe.armedFrame.load();
    if (armed < 0 && probe.armRequested.load())
    {
        armed = now;
        probe.armedFrame.store (armed);
    }

    for (jack_nframes_t i = 0; i < numFrames; ++i)
    {
        // Frames during the pre-roll and after the noise runs out play silence. For example, armed
        // at 1000 with a 24000-frame pre-roll, frame 25000 plays noise sample 0.
        const long long index = armed < 0 ? -1 : now - armed + (long long) i - probe.preRollFrames;
        out[i] = index >= 0 && index < (long long) probe.noise.size() ? probe.noise[(size_t) index] : 0.0f;
    }
    return 0;
}

int record (jack_nframes_t numFrames, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    // The recorder writes nothing until the player has armed. After that, each frame lands at its
    // offset from the arming frame, so take index preRollFrames is the frame in which the first
    // noise sample left the player.
    const long long armed = probe.armedFrame.load();
    if (armed < 0)
        return 0;

    const long long start = (long long) jack_last_frame_time (probe.recorder) - armed;
    for (size_t c = 0; c < probe.recorderIns.size(); ++c)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (probe.recorderIns[c], numFrames));
        for (jack_nframes_t i = 0; i < numFrames; ++i)
            if (start + i >= 0 && start + i < probe.totalFrames)
                probe.recorded[c][(size_t) (start + i)] = in[i];
    }
    // The end of this cycle relative to arming; main waits until it reaches totalFrames.
    probe.framesRecorded.store (start + numFrames);
    return 0;
}

std::vector<std::string> portsOf (jack_client_t* client, const std::string& owner, unsigned long flags)
{
    std::vector<std::string> names;
    // jack_get_ports returns a null-terminated array, or null if nothing matches. Requiring the
    // "owner:" prefix stops another client whose name merely begins with owner from matching.
    if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (const char** p = ports; *p != nullptr; ++p)
            if (std::strncmp (*p, (owner + ":").c_str(), owner.size() + 1) == 0)
                names.emplace_back (*p);
        jack_free (ports);
    }
    return names;
}

bool parse (int argc, char** argv, Options& options)
{
    if (argc < 2)
        return false;

    options.target = argv[1];
    // Options come as name-value pairs after CLIENT. An unknown name, or a --mode other than live
    // or studio, fails.
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const std::string name = argv[i];
        if (name == "--min-delay")
            options.minDelay = std::atol (argv[i + 1]);
        else if (name == "--max-delay")
            options.maxDelay = std::atol (argv[i + 1]);
        else if (name == "--latency-slack")
            options.latencySlack = std::atol (argv[i + 1]);
        else if (name == "--mode" && (std::string (argv[i + 1]) == "live" || std::string (argv[i + 1]) == "studio"))
            options.live = std::string (argv[i + 1]) == "live";
        else if (name == "--min-level-db")
            options.minLevelDb = std::atof (argv[i + 1]);
        else
            return false;
    }
    // An even argc means no option is left without its value, because the loop skips a trailing
    // name that has no value.
    return (argc % 2) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s CLIENT [--min-delay FRAMES] [--max-delay FRAMES] [--latency-slack FRAMES] "
                              "[--mode studio|live] [--min-level-db DB]\n", argv[0]);
        return 2;
    }

    Probe probe;
    // With JackNoStartServer the probe fails if no server is running, rather than starting one.
    probe.player = jack_client_open ("parlotron-probe-player", JackNoStartServer, nullptr);
    probe.recorder = jack_client_open ("parlotron-probe-recorder", JackNoStartServer, nullptr);
    if (probe.player == nullptr || probe.recorder == nullptr)
    {
        std::fprintf (stderr, "probe: no JACK server\n");
        return 2;
    }

    const auto inputs = portsOf (probe.player, options.target, JackPortIsInput);
    const auto outputs = portsOf (probe.player, options.target, JackPortIsOutput);
    // One take is recorded per output, and no more than maxOutputs are accepted.
    if (inputs.empty() || outputs.empty() || outputs.size() > (size_t) maxOutputs)
    {
        std::fprintf (stderr, "probe: '%s' has %zu audio inputs and %zu audio outputs\n", options.target.c_str(),
                      inputs.size(), outputs.size());
        return 1;
    }

    const double sampleRate = jack_get_sample_rate (probe.player);
    // The processor is prepared at the server's rate and period in the requested mode, and its
    // reported latency becomes the lowest allowed delay. For example, a latency of 512 with a
    // slack of 64 allows 512..576.
    if (options.latencySlack >= 0)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        QZParlotronAudioProcessor processor;
        if (auto* live = processor.getParameterTree().getParameter (liveModeID))
            live->setValueNotifyingHost (options.live ? 1.0f : 0.0f);
        processor.prepareToPlay (sampleRate, (int) jack_get_buffer_size (probe.player));
        options.minDelay = processor.getLatencySamples();
        options.maxDelay = options.minDelay + options.latencySlack;
    }
    probe.preRollFrames = (int) (preRollSeconds * sampleRate);
    probe.totalFrames = (int) (recordSeconds * sampleRate);
    probe.noise = measure::whiteNoise (probe.totalFrames - probe.preRollFrames, noiseAmplitude);
    // Zeroed takes, so any frame the recorder never reaches reads as silence.
    probe.recorded.assign (outputs.size(), std::vector<float> ((size_t) probe.totalFrames, 0.0f));

    probe.playerOut = jack_port_register (probe.player, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    for (size_t c = 0; c < outputs.size(); ++c)
        probe.recorderIns.push_back (jack_port_register (probe.recorder, ("in_" + std::to_string (c + 1)).c_str(),
                                                         JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

    jack_set_process_callback (probe.player, play, &probe);
    jack_set_process_callback (probe.recorder, record, &probe);
    if (jack_activate (probe.player) != 0 || jack_activate (probe.recorder) != 0)
    {
        std::fprintf (stderr, "probe: cannot activate\n");
        return 2;
    }

    bool connected = true;
    // The player's output feeds every input of the target, and each target output goes to its own
    // recorder input. After the first failed connection, && skips the rest.
    for (const auto& input : inputs)
        connected = connected && jack_connect (probe.player, jack_port_name (probe.playerOut), input.c_str()) == 0;
    for (size_t c = 0; c < outputs.size(); ++c)
        connected = connected
                    && jack_connect (probe.recorder, outputs[c].c_str(), jack_port_name (probe.recorderIns[c])) == 0;

    // The connections take effect within a cycle or two; start the take after that.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    probe.armRequested.store (true);

    // The wait allows three times the take plus 5 s, which is 14 s for a 3 s take.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (3.0 * recordSeconds + 5.0);
    while (probe.framesRecorded.load() < probe.totalFrames && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    // Completion is read before deactivation stops the callbacks.
    const bool complete = probe.framesRecorded.load() >= probe.totalFrames;
    jack_deactivate (probe.player);
    jack_deactivate (probe.recorder);
    // The period size is read while the client is still open.
    const int period = (int) jack_get_buffer_size (probe.player);
    jack_client_close (probe.player);
    jack_client_close (probe.recorder);

    if (! connected || ! complete)
    {
        std::fprintf (stderr, "probe: %s\n", connected ? "the take did not finish in time" : "cannot connect");
        return 1;
    }

    std::printf ("JACK at %.0f Hz, %d frames a period; noise into %zu input(s) from frame %d\n", sampleRate, period,
                 inputs.size(), probe.preRollFrames);

    bool pass = true;
    for (size_t c = 0; c < outputs.size(); ++c)
    {
        const auto& take = probe.recorded[c];
        // The first frame above -60 dBFS, or negative if the take never crosses it.
        const int onset = measure::firstAbove (take.data(), probe.totalFrames, onsetThreshold);
        // Counted from the frame where the noise started; an onset of 24512 with a 24000-frame
        // pre-roll gives 512 frames.
        const long delay = onset < 0 ? -1 : (long) onset - probe.preRollFrames;
        // max(onset, 0) keeps the level window inside the take when no onset was found.
        const int levelFrames = std::min ((int) (levelWindowSeconds * sampleRate), probe.totalFrames - std::max (onset, 0));
        const double levelDb = onset < 0 ? -200.0 : measure::toDb (measure::rms (take.data() + onset, levelFrames));

        // An onset inside the pre-roll means something other than the noise crossed the threshold,
        // so that output fails whatever the bounds.
        const bool ok = onset >= probe.preRollFrames && delay >= options.minDelay && delay <= options.maxDelay
                        && levelDb >= options.minLevelDb;
        pass = pass && ok;

        std::printf ("%s: delay %ld frames (%.1f ms), level %.1f dBFS  %s\n", outputs[c].c_str(), delay,
                     1000.0 * (double) delay / sampleRate, levelDb, ok ? "ok" : "FAIL");
    }

    std::printf ("wanted: delay %ld..%ld frames, level at least %.1f dBFS\n", options.minDelay, options.maxDelay,
                 options.minLevelDb);
    // Returns 0 only when every output passed. Port, connection and take failures return 1, and
    // usage, server and activation errors return 2.
    return pass ? 0 : 1;
}
