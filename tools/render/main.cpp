// marvokin-render: runs the plug-in's own processor over an audio file.

#include "AudioInput.h"
#include "LoudnessAnalysis.h"
#include "LoudnessMatch.h"
#include "ParameterTable.h"
#include "ParameterSettings.h"
#include "PluginProcessor.h"
#include "RenderOptions.h"
#include "state/FactoryPresets.h"
#include "state/PresetStore.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace
{
using namespace marvokin::render;

int fail (const juce::String& message)
{
    std::fprintf (stderr, "marvokin-render: error: %s\n", message.toRawUTF8());
    return 1;
}

juce::String dbText (float linear, const char* unit)
{
    return linear > 0.0f ? juce::String (juce::Decibels::gainToDecibels (linear), 1) + " " + unit
                         : juce::String ("-inf ") + unit;
}

/** A one-line progress bar on a terminal. */
class Progress
{
public:
    explicit Progress (bool enabled) :
        shown (enabled)
    {
    }

    void update (double fraction)
    {
        const int percent = (int) (fraction * 100.0);
        if (! shown || percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = percent * kWidth / 100;
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (kWidth - filled), '.').c_str(), percent);
        std::fflush (stderr);
    }

    ~Progress()
    {
        if (shown && lastPercent >= 0)
            std::fprintf (stderr, "\n");
    }

private:
    static constexpr int kWidth = 40;
    bool shown;
    int lastPercent = -1;
};

int listPresets()
{
    for (const auto& preset : marvokin::factoryPresets())
        std::printf ("%s\t(factory)\n", preset.name.toRawUTF8());
    for (const auto& entry : marvokin::PresetStore (marvokin::PresetStore::defaultFolder()).list())
        std::printf ("%s\t(user%s)\n", entry.name.toRawUTF8(), entry.damaged ? (", " + entry.problem).toRawUTF8() : "");
    return 0;
}

/** The preset the options name, if any: factory presets first, then the user's. */
std::optional<marvokin::PresetValues> chosenPreset (const RenderOptions& options, juce::String& error)
{
    if (options.presetFile != juce::File())
    {
        auto values = marvokin::PresetStore::loadFile (options.presetFile, error);
        if (! values)
            error = options.presetFile.getFullPathName() + ": " + error;
        return values;
    }
    if (const auto* factory = marvokin::findFactoryPreset (options.presetName))
        return factory->values;

    const marvokin::PresetStore store (marvokin::PresetStore::defaultFolder());
    juce::String problem;
    if (auto values = store.load (options.presetName, problem))
        return values;
    error = "preset '" + options.presetName + "': " + problem + " (see --list-presets)";
    return std::nullopt;
}

int run (const RenderOptions& options)
{
    if (! options.input.existsAsFile())
        return fail ("no such file: " + options.input.getFullPathName());

    const auto resolvedInput = options.input.getLinkedTarget();
    const auto resolvedOutput = options.output.exists() ? options.output.getLinkedTarget() : options.output;
    if (resolvedInput == resolvedOutput)
        return fail ("the output would overwrite the input: " + options.output.getFullPathName());

    auto inputStream = options.input.createInputStream();
    if (inputStream == nullptr)
        return fail ("cannot open " + options.input.getFullPathName());
    juce::String inputError;
    auto input = AudioInput::open (std::move (inputStream), options.input.getFullPathName(), inputError);
    if (input == nullptr)
        return fail (inputError);

    if (options.output.exists() && ! options.force)
        return fail (options.output.getFullPathName() + " exists (use --force to overwrite it)");
    if (options.output.isDirectory())
        return fail (options.output.getFullPathName() + " is a folder");

    MarvokinProcessor processor;
    if (options.presetName.isNotEmpty() || options.presetFile != juce::File())
    {
        juce::String error;
        const auto preset = chosenPreset (options, error);
        if (! preset)
            return fail (error);
        preset->applyTo (processor.apvts, false,
                         { marvokin::paramId (marvokin::Param::bypass) }); // a preset never bypasses
    }
    for (const auto& id : options.settings.getAllKeys())
    {
        juce::String error, warning;
        if (! applySetting (processor.apvts, id, options.settings[id], error, warning))
            return fail (error);
        if (warning.isNotEmpty())
            std::fprintf (stderr, "marvokin-render: warning: %s\n", warning.toRawUTF8());
    }

    const int numChannels = input->numChannels();
    const double sampleRate = input->sampleRate();
    const int maxBlock = *std::max_element (options.blockSizes.begin(), options.blockSizes.end());
    const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { layout }, { layout } }); // channels beyond two pass through unchanged
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor.prepareToPlay (sampleRate, maxBlock);

    // Write next to the output and move it into place only when everything went well.
    juce::TemporaryFile temporary (options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            return fail ("cannot write " + options.output.getFullPathName());
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));
        if (writer == nullptr)
            return fail ("cannot write a WAV file with " + juce::String (numChannels) + " channels");
        stream.release(); // the writer owns it now
    }

    // The input is followed by as many zeros as the latency, and the output's first `latency`
    // samples are dropped, so the result lines up with the input.
    const juce::int64 length = input->lengthInFrames();
    const int latency = processor.getLatencySamples();
    const juce::int64 total = length + latency;

    LoudnessAnalysis inLoudness (numChannels, sampleRate), outLoudness (numChannels, sampleRate);
    juce::AudioBuffer<float> block (numChannels, maxBlock);
    juce::MidiBuffer midi;
    Progress progress (isatty (STDERR_FILENO) && length > (juce::int64) (10.0 * sampleRate));
    float peakIn = 0.0f, peakOut = 0.0f, mostReduction = 0.0f;
    size_t next = 0;

    for (juce::int64 pos = 0; pos < total;)
    {
        const int n = (int) std::min<juce::int64> (options.blockSizes[next++ % options.blockSizes.size()], total - pos);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, 0, n);
        view.clear();
        const int fromFile = (int) juce::jlimit<juce::int64> (0, n, length - pos);
        if (fromFile > 0 && ! input->read (view, fromFile, pos, inputError))
            return fail (inputError);
        inLoudness.add (view, 0, fromFile);

        processor.processBlock (view, midi);
        peakIn = std::max (peakIn, processor.inPeak.exchange (0.0f));
        peakOut = std::max (peakOut, processor.outPeak.exchange (0.0f));
        mostReduction = std::min (mostReduction, processor.grDb.load());

        const int skip = (int) juce::jlimit<juce::int64> (0, n, latency - pos);
        outLoudness.add (view, skip, n - skip);
        if (n > skip && ! writer->writeFromAudioSampleBuffer (view, skip, n - skip))
            return fail ("writing " + options.output.getFullPathName() + " failed");

        pos += n;
        progress.update ((double) pos / (double) total);
    }

    writer.reset();

    // Loudness matching renders, measures, then writes a scaled copy of the render.
    const auto inFigures = inLoudness.figures();
    auto outFigures = outLoudness.figures();
    juce::TemporaryFile matched (options.output);
    auto* result = &temporary;
    std::optional<double> matchGainDb;
    if (options.matchLoudness)
    {
        matchGainDb = loudnessMatchGainDb (inFigures, outFigures);
        if (! matchGainDb)
            std::fprintf (stderr, "marvokin-render: warning: silence has no loudness to match; output not scaled\n");
        else
        {
            LoudnessAnalysis scaled (numChannels, sampleRate);
            if (const auto error = writeScaledCopy (temporary.getFile(), matched.getFile(), *matchGainDb, scaled);
                error.isNotEmpty())
                return fail (error);
            outFigures = scaled.figures();
            peakOut *= (float) std::pow (10.0, *matchGainDb / 20.0); // the peak of the file written
            result = &matched;
        }
    }
    if (! result->overwriteTargetFileWithTemporary())
        return fail ("cannot move the result to " + options.output.getFullPathName());

    std::printf ("peak in %s, peak out %s, largest gain reduction %s\n", dbText (peakIn, "dBFS").toRawUTF8(),
                 dbText (peakOut, "dBFS").toRawUTF8(), (juce::String (mostReduction, 1) + " dB").toRawUTF8());
    std::printf ("loudness in:  %s\n", describe (inFigures).toRawUTF8());
    std::printf ("loudness out: %s\n", describe (outFigures).toRawUTF8());
    if (matchGainDb)
        std::printf ("output scaled by %+.2f dB to match the input's loudness\n", *matchGainDb);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce; // the parameter tree wants a message manager

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = parseArguments (args, error);
    if (! options)
        return fail (error);
    if (options->help)
    {
        std::fputs (usage().toRawUTF8(), stdout);
        return 0;
    }
    if (options->version)
    {
        std::printf ("marvokin-render %s\n", JucePlugin_VersionString); // the plug-in's own version
        return 0;
    }
    if (options->listPresets)
        return listPresets();
    try
    {
        return run (*options);
    }
    catch (const std::exception& e)
    {
        return fail (e.what());
    }
}
