/*
 * Runs the command-line renderer: argv becomes a StringArray, the options are parsed, and the
 * first matching action runs, in this order: help, preset listing, preset saving, or a render
 * written to a WAV file. Every failure prints a prefixed message on stderr and exits with status
 * 1. Render progress reaches the stderr bar through a callback.
 */
#include "OfflineRenderer.h"
#include "PresetManager.h"

#include <juce_events/juce_events.h>
#include <iostream>
#include <unistd.h>

namespace
{
// A one-line bar on stderr, redrawn only when the shown percentage changes.
class ProgressBar
{
public:
    explicit ProgressBar (bool shown)
        : enabled (shown)
    {
    }

    void update (double fraction)
    {
        const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
        // lastPercent starts at -1, so the first call always draws, even at 0%.
        if (! enabled || percent == lastPercent)
            return;
        lastPercent = percent;
        constexpr int width = 40;
        // At 45%, this gives 18 '#' and 22 '-' across the 40-character bar.
        const int filled = percent * width / 100;
        // The leading carriage return makes each redraw overwrite the same line.
        std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '-')
                  << "] " << percent << "%" << std::flush;
        // Ending the line at 100% keeps later output off the bar.
        if (percent == 100)
            std::cerr << std::endl;
    }

private:
    bool enabled;
    int lastPercent = -1;
};

int fail (const juce::String& message)
{
    std::cerr << "parlotron-render: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    // Starts at 1 to skip the program name.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = RenderOptions::parse (args, error);
    if (! options)
        return fail (error + " (see --help)");

    if (options->showHelp)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    if (options->listPresets)
    {
        for (const auto& name : OfflineRenderer::factoryPresetNames())
            std::cout << name << "\n";
        return 0;
    }

    // JUCE stays initialised until main returns. Help and listing exit before this point.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // A save path takes priority over rendering.
    if (options->savePresetFile != juce::File())
    {
        if (! OfflineRenderer::savePreset (*options, error))
            return fail (error);
        std::cout << "wrote " << PresetManager::withPresetExtension (options->savePresetFile).getFullPathName() << std::endl;
        return 0;
    }

    OfflineRenderer::Input input;
    if (! OfflineRenderer::loadInput (*options, input, error))
        return fail (error);

    // Drawn only when stderr is a terminal, so redirected logs get no carriage-return redraws.
    ProgressBar bar (isatty (STDERR_FILENO) != 0);
    juce::AudioBuffer<float> output;
    if (! OfflineRenderer::render (*options, input, output, error, [&bar] (double f)
                                   { bar.update (f); }))
        return fail (error);

    if (! OfflineRenderer::writeWav (options->outputFile, output, input.sampleRate, error))
        return fail (error);

    std::cout << "wrote " << options->outputFile.getFullPathName() << " (" << output.getNumChannels() << " channels, "
              << input.sampleRate << " Hz, " << juce::String (output.getNumSamples() / input.sampleRate, 2) << " s)" << std::endl;
    return 0;
}
