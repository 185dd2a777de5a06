/*
 * Turns the render tool's command line into RenderOptions, returning nothing with error set at the
 * first bad argument. Flags set booleans, options with values take the following argument through
 * needValue, and numbers pass through parseNumber and then per-option range checks. Any other
 * argument is positional, and there must be none or exactly three: voice, MIDI and output,
 * resolved against the working directory.
 */
#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Accepts only text strtod reads completely into a finite number: "12" gives 12, while "12k" stops
// at 'k' and "1e999" gives infinity, and both are refused.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return {};

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (value))
        return {};
    return value;
}
} // namespace

juce::String RenderOptions::usage()
{
    return "usage: parlotron-render [VOICE MIDI OUT] [options]\n"
           "  Renders a voice recording and a standard MIDI file through the plug-in into a 32-bit float WAV.\n"
           "  With no files it renders the built-in demo into parlotron-demo.wav.\n"
           "options:\n"
           "  --preset NAME|FILE  start from a factory preset (by name) or a .parl preset file\n"
           "  --set ID=VALUE      set a parameter to a raw value (repeatable, after --preset), e.g. --set pitch=12\n"
           "  --sample-rate HZ    processing and output sample rate (default: the voice's)\n"
           "  --block-size N      host block size in samples (default 512)\n"
           "  --tail SECONDS      audio rendered after the voice ends (default: the plug-in's tail)\n"
           "  --keep-latency      write the raw output instead of trimming the reported latency\n"
           "  --list-presets      print the factory preset names, one per line, and exit\n"
           "  --save-preset FILE  save the settings (--preset, then --set) as a .parl preset and exit\n"
           "  --help              show this text\n";
}

std::optional<RenderOptions> RenderOptions::parse (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    // Advances i past the value only when there is one, so the main loop resumes after it; a
    // missing value sets the error.
    auto needValue = [&] (int& i, const juce::String& option) -> std::optional<juce::String>
    {
        if (i + 1 >= args.size())
        {
            error = option + " needs a value";
            return {};
        }
        return args[++i];
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--help" || arg == "-h")
        {
            // Parsing goes on after --help, so a later bad argument is still reported.
            options.showHelp = true;
        }
        else if (arg == "--keep-latency")
        {
            options.keepLatency = true;
        }
        else if (arg == "--list-presets")
        {
            options.listPresets = true;
        }
        else if (arg == "--preset" || arg == "--save-preset")
        {
            const auto value = needValue (i, arg);
            if (! value)
                return {};
            // A value of only spaces is refused as well as an empty one.
            if (value->trim().isEmpty())
            {
                error = arg + " needs a name or a file";
                return {};
            }
            if (arg == "--preset")
                options.preset = *value;
            else
                options.savePresetFile = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
        }
        else if (arg == "--set")
        {
            const auto value = needValue (i, arg);
            if (! value)
                return {};
            if (! value->containsChar ('='))
            {
                error = "--set expects ID=VALUE, got '" + *value + "'";
                return {};
            }
            // Splits at the first '=': "pitch=12" gives pitch and 12, and "a=b=3" gives a and
            // "b=3", which is not a number and is refused.
            const auto id = value->upToFirstOccurrenceOf ("=", false, false).trim();
            const auto number = parseNumber (value->fromFirstOccurrenceOf ("=", false, false));
            if (id.isEmpty() || ! number)
            {
                error = "cannot read a number in --set " + *value;
                return {};
            }
            options.settings.push_back ({ id, (float) *number });
        }
        else if (arg == "--sample-rate" || arg == "--block-size" || arg == "--tail")
        {
            const auto value = needValue (i, arg);
            if (! value)
                return {};
            const auto number = parseNumber (*value);
            if (! number)
            {
                error = "cannot read a number in " + arg + " " + *value;
                return {};
            }

            if (arg == "--sample-rate")
            {
                if (*number < 8000.0 || *number > 384000.0)
                {
                    error = "--sample-rate must lie between 8000 and 384000 Hz";
                    return {};
                }
                options.sampleRate = *number;
            }
            else if (arg == "--block-size")
            {
                // Must be whole: "512.5" is refused, while "1e3" passes as 1000 because strtod
                // reads exponents.
                if (*number < 1.0 || *number > 65536.0 || std::floor (*number) != *number)
                {
                    error = "--block-size must be a whole number from 1 to 65536";
                    return {};
                }
                options.blockSize = (int) *number;
            }
            else
            {
                if (*number < 0.0 || *number > 600.0)
                {
                    error = "--tail must lie between 0 and 600 seconds";
                    return {};
                }
                options.tailSeconds = *number;
            }
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            error = "unknown option " + arg;
            return {};
        }
        else
        {
            positional.add (arg);
        }
    }

    // With no positional arguments the files stay empty, which later selects the built-in demo
    // voice and MIDI.
    if (positional.size() == 3)
    {
        auto resolve = [] (const juce::String& path)
        { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };
        options.voiceFile = resolve (positional[0]);
        options.midiFile = resolve (positional[1]);
        options.outputFile = resolve (positional[2]);
    }
    else if (! positional.isEmpty())
    {
        error = "expected VOICE MIDI OUT or no files at all, got " + juce::String (positional.size()) + " file argument(s)";
        return {};
    }

    return options;
}
