// marvokin-render: runs the plug-in's own processor over an audio file.

#include "AudioInput.h"
#include "LoudnessAnalysis.h"
#include "LoudnessMatch.h"
#include "ParameterTable.h"
#include "ParameterSettings.h"
#include "PluginProcessor.h"
#include "RenderOptions.h"
#include "TruePeakLimit.h"
#include "state/FactoryPresets.h"
#include "state/PresetStore.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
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

/** What one render measured, for the closing lines. */
struct Summary
{
    float peakIn = 0.0f, peakOut = 0.0f, mostReduction = 0.0f;
    LoudnessFigures in {}, out {};
    std::optional<double> matchGainDb;
    std::optional<LoudnessFigures> beforeLimit; // the render (matched) before the true-peak limit
    double limitReductionDb = 0.0;
};

// The plug-in's parameter tree registers with the framework's timer thread when it is made and
// unmade; renders on several threads make and unmake their processors one at a time.
std::mutex processorLifetime;

struct LockedDelete
{
    void operator() (MarvokinProcessor* p) const
    {
        const std::scoped_lock lock (processorLifetime);
        delete p;
    }
};

int run (const RenderOptions& options, Summary& summary)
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

    std::unique_ptr<MarvokinProcessor, LockedDelete> owned;
    {
        const std::scoped_lock lock (processorLifetime);
        owned.reset (new MarvokinProcessor());
        if (options.presetName.isNotEmpty() || options.presetFile != juce::File())
        {
            juce::String error;
            const auto preset = chosenPreset (options, error);
            if (! preset)
                return fail (error);
            preset->applyTo (owned->apvts, false,
                             { marvokin::paramId (marvokin::Param::bypass) }); // a preset never bypasses
        }
        for (const auto& id : options.settings.getAllKeys())
        {
            juce::String error, warning;
            if (! applySetting (owned->apvts, id, options.settings[id], error, warning))
                return fail (error);
            if (warning.isNotEmpty() && options.progress)
                std::fprintf (stderr, "marvokin-render: warning: %s\n", warning.toRawUTF8());
        }
    }
    auto& processor = *owned;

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
    Progress progress (options.progress && isatty (STDERR_FILENO) && length > (juce::int64) (10.0 * sampleRate));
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
            std::fprintf (stderr, "marvokin-render: warning: %s: silence has no loudness to match; output not scaled\n",
                          options.input.getFileName().toRawUTF8());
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

    // The true-peak limit comes last: after the loudness match, so that the limit holds in the
    // file written (the loudness then lies a little under the input's where the limit worked).
    juce::TemporaryFile limited (options.output);
    if (options.truePeakLimit)
    {
        const auto limit = writeLimitedCopy (result->getFile(), limited.getFile(), *options.truePeakLimit);
        if (limit.error.isNotEmpty())
            return fail (limit.error);
        summary.beforeLimit = outFigures;
        outFigures = limit.figures;
        summary.limitReductionDb = limit.reductionDb;
        peakOut = limit.samplePeak;
        result = &limited;
    }

    if (! result->overwriteTargetFileWithTemporary())
        return fail ("cannot move the result to " + options.output.getFullPathName());

    summary.peakIn = peakIn;
    summary.peakOut = peakOut;
    summary.mostReduction = mostReduction;
    summary.in = inFigures;
    summary.out = outFigures;
    summary.matchGainDb = matchGainDb;
    return 0;
}

juce::String lufsText (double lufs)
{
    return std::isfinite (lufs) ? juce::String (lufs, 2) + " LUFS" : juce::String ("-inf LUFS");
}

juce::String dbtpText (double dbtp)
{
    return std::isfinite (dbtp) ? juce::String (dbtp, 2) + " dBTP" : juce::String ("-inf dBTP");
}

/** The closing lines of one render. */
void printSummary (const RenderOptions& options, const Summary& s)
{
    std::printf ("peak in %s, peak out %s, largest gain reduction %s\n", dbText (s.peakIn, "dBFS").toRawUTF8(),
                 dbText (s.peakOut, "dBFS").toRawUTF8(), (juce::String (s.mostReduction, 1) + " dB").toRawUTF8());
    std::printf ("loudness in:  %s\n", describe (s.in).toRawUTF8());
    std::printf ("loudness out: %s\n", describe (s.out).toRawUTF8());
    if (s.matchGainDb)
        std::printf ("output scaled by %+.2f dB to match the input's loudness\n", *s.matchGainDb);
    if (s.beforeLimit)
        std::printf ("true peak limited to %.1f dBTP: before %s, %s; after %s, %s (largest reduction %.2f dB)\n",
                     *options.truePeakLimit, dbtpText (s.beforeLimit->truePeakDbtp).toRawUTF8(),
                     lufsText (s.beforeLimit->integratedLufs).toRawUTF8(), dbtpText (s.out.truePeakDbtp).toRawUTF8(),
                     lufsText (s.out.integratedLufs).toRawUTF8(), s.limitReductionDb);
}

/** One line for one of several renders. */
juce::String summaryLine (const RenderOptions& options, const Summary& s)
{
    const auto written = options.output.getRelativePathFrom (juce::File::getCurrentWorkingDirectory());
    auto line = options.input.getFileName() + " -> " + written + ": true peak " + dbtpText (s.in.truePeakDbtp) + " -> "
        + dbtpText (s.out.truePeakDbtp) + ", loudness " + lufsText (s.in.integratedLufs) + " -> "
        + lufsText (s.out.integratedLufs);
    if (s.beforeLimit)
        line << " (before the limit " << dbtpText (s.beforeLimit->truePeakDbtp) << ", "
             << lufsText (s.beforeLimit->integratedLufs) << ")";
    return line;
}

/** Renders every input of `options` into its out-dir with the same settings, as many at once as
    there are cores; one line per file as it finishes, one error line per file that fails. */
int runMany (const RenderOptions& options)
{
    if (! options.outDir.isDirectory() && ! options.outDir.createDirectory())
        return fail ("cannot make the folder " + options.outDir.getFullPathName());

    // The settings are the same for every file: a mistake in them is told once, before any render.
    {
        const std::scoped_lock lock (processorLifetime);
        MarvokinProcessor check;
        if (options.presetName.isNotEmpty() || options.presetFile != juce::File())
        {
            juce::String error;
            if (! chosenPreset (options, error))
                return fail (error);
        }
        for (const auto& id : options.settings.getAllKeys())
        {
            juce::String error, warning;
            if (! applySetting (check.apvts, id, options.settings[id], error, warning))
                return fail (error);
            if (warning.isNotEmpty())
                std::fprintf (stderr, "marvokin-render: warning: %s\n", warning.toRawUTF8());
        }
    }

    // Each input to DIR/NAME.wav; two inputs of one name would write one file.
    std::vector<RenderOptions> jobs;
    std::map<juce::String, juce::File> taken;
    int failures = 0;
    for (const auto& input : options.inputs)
    {
        auto job = options;
        job.input = input;
        job.output = options.outDir.getChildFile (input.getFileNameWithoutExtension() + ".wav");
        job.progress = false;
        if (const auto it = taken.find (job.output.getFullPathName()); it != taken.end())
        {
            fail (input.getFullPathName() + ": " + job.output.getFullPathName() + " is already the output of "
                  + it->second.getFullPathName());
            ++failures;
            continue;
        }
        taken[job.output.getFullPathName()] = input;
        jobs.push_back (job);
    }

    std::atomic<size_t> next { 0 };
    std::atomic<int> done { 0 }, failed { failures };
    std::mutex printing;
    const auto work = [&]
    {
        for (size_t i; (i = next++) < jobs.size();)
        {
            Summary summary;
            int status = 1;
            try
            {
                status = run (jobs[i], summary);
            }
            catch (const std::exception& e)
            {
                fail (jobs[i].input.getFullPathName() + ": " + e.what());
            }
            const std::scoped_lock lock (printing);
            const int count = ++done;
            if (status == 0)
                std::printf ("[%d/%d] %s\n", count, (int) jobs.size(), summaryLine (jobs[i], summary).toRawUTF8());
            else
                ++failed;
            std::fflush (stdout);
        }
    };
    const auto cores = (size_t) std::max (1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (size_t w = 1; w < std::min (cores, jobs.size()); ++w)
        workers.emplace_back (work);
    work();
    for (auto& w : workers)
        w.join();

    if (failed > 0)
        std::fprintf (stderr, "marvokin-render: %d of %d files failed\n", failed.load(), (int) options.inputs.size());
    return failed > 0 ? 1 : 0;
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
        if (! options->inputs.empty())
            return runMany (*options);
        Summary summary;
        const int status = run (*options, summary);
        if (status == 0)
            printSummary (*options, summary);
        return status;
    }
    catch (const std::exception& e)
    {
        return fail (e.what());
    }
}
