// Runs the benchmarks, then prints how the plug-in's costs compare with JUCE's oversampler.

#include "BenchSupport.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>

namespace
{
/*  The console output with two columns worked out from each run's CPU time per block:
    "cpu%", the share of one core that stereo audio at 48 kHz needs in real time, and, on x86,
    "cycles", reference cycles of the time-stamp counter per stereo host sample. Keeps the CPU
    times for the ratios printed at the end. */
class AudioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        std::vector<Run> withCounters (runs);
        for (auto& run : withCounters)
        {
            // Single runs, and the mean and median of repeated ones; the median wins the ratios.
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (run.error_occurred || (aggregate && run.aggregate_name != "mean" && run.aggregate_name != "median"))
                continue;

            const double blockCpuSeconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            if (! aggregate || run.aggregate_name == "median")
                cpuTime[run.run_name.str()] = blockCpuSeconds;

            const double blockAudioSeconds = bench::kBlockSize / bench::kSampleRate;
            run.counters["cpu%"] = 100.0 * blockCpuSeconds / blockAudioSeconds;
            if (const double hz = bench::tscHz(); hz > 0.0)
                run.counters["cycles"] = blockCpuSeconds * hz / bench::kBlockSize;
        }
        ConsoleReporter::ReportRuns (withCounters);
    }

    void printRatio (const std::string& subject, const std::string& yardstick) const
    {
        const auto a = cpuTime.find (subject), b = cpuTime.find (yardstick);
        if (a != cpuTime.end() && b != cpuTime.end())
            std::printf ("  %-46s / %-50s = %.2f\n", subject.c_str(), yardstick.c_str(), a->second / b->second);
    }

private:
    std::map<std::string, double> cpuTime;
};
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameter tree expects JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    bench::registerProcessorBenchmarks();
    bench::registerOversamplerBenchmarks();
    bench::registerJuceOversamplingBenchmarks();
    bench::registerLoudnessBenchmarks();

    AudioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    if (const double hz = bench::tscHz(); hz > 0.0)
        std::printf ("\nTime-stamp counter: %.3f GHz\n", hz * 1e-9);
    std::printf ("CPU time ratios (below 1: faster than the yardstick):\n");
    for (int factor : { 4, 8 })
    {
        const int osIndex = factor == 4 ? 1 : 2;
        for (bool maxQuality : { true, false })
        {
            const auto yardstick = bench::juceOversamplingBenchName (factor, maxQuality);
            reporter.printRatio (bench::processorBenchName (osIndex, 1, true, false), yardstick);
            reporter.printRatio (bench::oversamplerBenchName (factor, false), yardstick);
        }
        reporter.printRatio (bench::oversamplerBenchName (factor, false), bench::oversamplerBenchName (factor, true));
    }
    // The share of a block that the input and output loudness meters take.
    for (int osIndex : { 0, 2 })
        reporter.printRatio (bench::loudnessBenchName (2), bench::processorBenchName (osIndex, 1, true, false));

    benchmark::Shutdown();
    return 0;
}
