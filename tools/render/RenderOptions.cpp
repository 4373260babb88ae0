#include "RenderOptions.h"

namespace marvokin::render
{

juce::String usage()
{
    return "usage: marvokin-render [options] INPUT OUTPUT\n"
           "       marvokin-render [options] --out-dir DIR INPUT...\n"
           "Runs the plug-in over an audio file (WAV, AIFF or FLAC) and writes a 32-bit float WAV\n"
           "at the input's sample rate, aligned with the input (the plug-in's latency is removed),\n"
           "and prints the peaks, the integrated loudness, loudness range and true peak of both.\n"
           "\n"
           "options:\n"
           "  --set ID=VALUE   set a parameter in its own units: drive_db=6, threshold_steps=90,\n"
           "                   curve=Hard (a choice name or index), oversampling=8x, output_db=-1,\n"
           "                   mono_low=0.5 (0..1), mix=75 (percent), delta=on, bypass=off,\n"
           "                   guard=on, true_peak=on, stereo_mode=Mid/Side, side_drive_db=-6\n"
           "  --preset NAME    start from a factory preset or one of the user's presets\n"
           "                   (~/.config/Marvokin/Presets); --set then changes single values\n"
           "  --preset-file P  start from the preset in file P (.marvokinpreset)\n"
           "  --list-presets   list the factory and user presets and exit\n"
           "  --block N[,N..]  block size, or a pattern of block sizes that repeats (default 512)\n"
           "  --match-loudness scale the output so its integrated loudness equals the input's\n"
           "  --true-peak DBTP hold the output's true peak at or below DBTP (-30 to 0), after\n"
           "                   --match-loudness, with a look-ahead limiter; the output stays aligned\n"
           "  --out-dir DIR    render every INPUT with the same settings into DIR (as NAME.wav),\n"
           "                   several at once; one line per file, a bad file does not stop the rest\n"
           "  --force          overwrite OUTPUT if it exists\n"
           "  --help           show this text\n"
           "  --version        show the version\n";
}

std::optional<RenderOptions> parseArguments (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray files;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto needValue = [&]() -> std::optional<juce::String>
        {
            if (i + 1 < args.size())
                return args[++i];
            error = arg + " needs a value";
            return std::nullopt;
        };

        if (arg == "--help" || arg == "-h")
        {
            options.help = true;
        }
        else if (arg == "--version")
        {
            options.version = true;
        }
        else if (arg == "--force" || arg == "-f")
        {
            options.force = true;
        }
        else if (arg == "--match-loudness")
        {
            options.matchLoudness = true;
        }
        else if (arg == "--true-peak" || arg.startsWith ("--true-peak="))
        {
            const auto value =
                arg == "--true-peak" ? needValue() : std::optional (arg.fromFirstOccurrenceOf ("=", false, false));
            if (! value)
                return std::nullopt;
            const auto text = value->trim();
            const double limit = text.getDoubleValue();
            if (text.isEmpty() || ! text.containsOnly ("+-.0123456789") || ! (limit >= -30.0 && limit <= 0.0))
            {
                error = "--true-peak takes a level from -30 to 0 dBTP, not '" + *value + "'";
                return std::nullopt;
            }
            options.truePeakLimit = limit;
        }
        else if (arg == "--out-dir" || arg.startsWith ("--out-dir="))
        {
            const auto value =
                arg == "--out-dir" ? needValue() : std::optional (arg.fromFirstOccurrenceOf ("=", false, false));
            if (! value)
                return std::nullopt;
            if (value->trim().isEmpty())
            {
                error = "--out-dir needs a folder";
                return std::nullopt;
            }
            options.outDir = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
        }
        else if (arg == "--set" || arg.startsWith ("--set="))
        {
            const auto value =
                arg == "--set" ? needValue() : std::optional (arg.fromFirstOccurrenceOf ("=", false, false));
            if (! value)
                return std::nullopt;
            if (! value->contains ("=") || value->upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            {
                error = "--set takes ID=VALUE, not '" + *value + "'";
                return std::nullopt;
            }
            options.settings.set (value->upToFirstOccurrenceOf ("=", false, false).trim(),
                                  value->fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (arg == "--list-presets")
        {
            options.listPresets = true;
        }
        else if (arg == "--preset" || arg.startsWith ("--preset=") || arg == "--preset-file"
                 || arg.startsWith ("--preset-file="))
        {
            const bool isFile = arg.startsWith ("--preset-file");
            const auto value =
                ! arg.contains ("=") ? needValue() : std::optional (arg.fromFirstOccurrenceOf ("=", false, false));
            if (! value)
                return std::nullopt;
            if (options.presetName.isNotEmpty() || options.presetFile != juce::File())
            {
                error = "give one --preset or --preset-file";
                return std::nullopt;
            }
            if (value->trim().isEmpty())
            {
                error = arg.upToFirstOccurrenceOf ("=", false, false) + " needs a value";
                return std::nullopt;
            }
            if (isFile)
                options.presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
            else
                options.presetName = value->trim();
        }
        else if (arg == "--block" || arg.startsWith ("--block="))
        {
            const auto value =
                arg == "--block" ? needValue() : std::optional (arg.fromFirstOccurrenceOf ("=", false, false));
            if (! value)
                return std::nullopt;
            options.blockSizes.clear();
            for (const auto& token : juce::StringArray::fromTokens (*value, ",", ""))
            {
                const auto size = token.trim().getLargeIntValue();
                if (! token.trim().containsOnly ("0123456789") || size < 1 || size > 65536)
                {
                    error = "block sizes are whole numbers from 1 to 65536, not '" + token + "'";
                    return std::nullopt;
                }
                options.blockSizes.push_back ((int) size);
            }
            if (options.blockSizes.empty())
            {
                error = "--block needs at least one size";
                return std::nullopt;
            }
        }
        else if (arg.startsWith ("-") && arg != "-")
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
        {
            files.add (arg);
        }
    }

    if (options.help || options.version || (options.listPresets && files.isEmpty()))
        return options;

    if (options.outDir != juce::File())
    {
        if (files.isEmpty())
        {
            error = "give at least one INPUT with --out-dir (see --help)";
            return std::nullopt;
        }
        for (const auto& f : files)
            options.inputs.push_back (juce::File::getCurrentWorkingDirectory().getChildFile (f));
        return options;
    }

    if (files.size() != 2)
    {
        error = "give one INPUT and one OUTPUT file (see --help)";
        return std::nullopt;
    }
    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (files[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (files[1]);
    return options;
}

} // namespace marvokin::render
