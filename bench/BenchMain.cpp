// Runs the benchmarks, then prints a table of the block callback's cost for every curve and
// factor, and how the plug-in's costs compare with JUCE's oversampler.

#include "BenchSupport.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>

namespace
{
/*  The console output with two columns worked out from each run's CPU time per block:
    "cpu%", the share of one core that stereo audio at 48 kHz needs in real time, and, on x86,
    "cycles", reference cycles of the time-stamp counter per stereo host sample. Keeps the CPU
    times for the table and the ratios printed at the end. */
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

            run.counters["cpu%"] = bench::percentOfCore (blockCpuSeconds);
            if (bench::tscHz() > 0.0)
                run.counters["cycles"] = bench::cyclesPerSample (blockCpuSeconds);
        }
        ConsoleReporter::ReportRuns (withCounters);
    }

    /** CPU seconds per block of a benchmark that ran, or 0. */
    double cpuSeconds (const std::string& name) const
    {
        const auto it = cpuTime.find (name);
        return it != cpuTime.end() ? it->second : 0.0;
    }

    void printRatio (const std::string& subject, const std::string& yardstick) const
    {
        const double a = cpuSeconds (subject), b = cpuSeconds (yardstick);
        if (a > 0.0 && b > 0.0)
            std::printf ("  %-46s / %-50s = %.2f\n", subject.c_str(), yardstick.c_str(), a / b);
    }

private:
    std::map<std::string, double> cpuTime;
};

// processBlock for every curve and factor: cycles per stereo sample and share of one core.
void printCurveTable (const AudioReporter& reporter)
{
    const char* const osNames[] { "Off", "4x", "8x" };
    const char* const curveNames[] { "Default", "Hard", "Tanh" };
    std::printf ("\nprocessBlock, cycles per stereo sample / %% of one core at 48 kHz:\n");
    std::printf ("  %-7s %-8s %22s %22s\n", "factor", "curve", "+12 dB into ceiling", "below ceiling");
    for (int osIndex = 0; osIndex < 3; ++osIndex)
        for (int curve = 0; curve < 3; ++curve)
        {
            std::printf ("  %-7s %-8s", osNames[osIndex], curveNames[curve]);
            for (bool above : { true, false })
            {
                const double s = reporter.cpuSeconds (bench::processorBenchName (osIndex, curve, above, false));
                if (s > 0.0)
                    std::printf (" %11.0f / %6.3f %%", bench::cyclesPerSample (s), bench::percentOfCore (s));
                else
                    std::printf (" %22s", "-");
            }
            std::printf ("\n");
        }
}
// The true-peak meters' and ceiling's own cost as a share of one core: the meters measured apart,
// the ceiling as the difference between the guarded block with and without it.
void printTruePeakCosts (const AudioReporter& reporter)
{
    std::printf ("\nTrue peak, cycles per stereo sample / %% of one core at 48 kHz:\n");
    if (const double s = reporter.cpuSeconds (bench::truePeakMeterBenchName()); s > 0.0)
        std::printf ("  %-44s %6.1f / %6.3f %%\n", "meters, input and output", bench::cyclesPerSample (s),
                     bench::percentOfCore (s));
    for (int osIndex : { 0, 2 })
        for (bool above : { true, false })
        {
            const double with = reporter.cpuSeconds (bench::processorBenchName (osIndex, 1, above, false, true, true));
            const double without = reporter.cpuSeconds (bench::processorBenchName (osIndex, 1, above, false, true));
            if (with > 0.0 && without > 0.0)
                std::printf ("  ceiling at %-4s Hard %-23s %6.1f / %6.3f %%\n", osIndex == 0 ? "Off" : "8x",
                             above ? "+12 dB into the ceiling" : "below the ceiling",
                             bench::cyclesPerSample (with - without), bench::percentOfCore (with - without));
        }
}

/*  The figures the block callback is held to, each with its goal: every curve at 8x with the guard
    (the loudness and true-peak meters run in every block), the largest at factor Off, and 8x Hard
    against JUCE's oversampler at its maximum quality. At factor Off every curve is shown. */
void printGoals (const AudioReporter& reporter)
{
    constexpr double kGuarded8xGoal = 0.45, kOffGoal = 0.05, kJuceRatioGoal = 0.13;
    const char* const curveNames[] { "Default", "Hard", "Tanh" };
    std::printf ("\nGoals, %% of one core at 48 kHz (meters included):\n");
    for (int curve = 0; curve < 3; ++curve)
        if (const double s = reporter.cpuSeconds (bench::processorBenchName (2, curve, true, false, true)); s > 0.0)
            std::printf ("  8x %-8s +12 dB, guard  %6.3f %%  (goal %.2f %%)\n", curveNames[curve],
                         bench::percentOfCore (s), kGuarded8xGoal);
    for (int curve = 0; curve < 3; ++curve)
        if (const double s = reporter.cpuSeconds (bench::processorBenchName (0, curve, true, false)); s > 0.0)
            std::printf ("  Off %-7s +12 dB         %6.3f %%  (goal %.2f %%)\n", curveNames[curve],
                         bench::percentOfCore (s), kOffGoal);
    const double hard = reporter.cpuSeconds (bench::processorBenchName (2, 1, true, false));
    const double juce = reporter.cpuSeconds (bench::juceOversamplingBenchName (8, true));
    if (hard > 0.0 && juce > 0.0)
        std::printf ("  8x Hard / JUCE's 8x          %6.3f    (goal %.2f)\n", hard / juce, kJuceRatioGoal);
}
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
    bench::registerTruePeakBenchmarks();

    AudioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    if (const double hz = bench::tscHz(); hz > 0.0)
        std::printf ("\nTime-stamp counter: %.3f GHz\n", hz * 1e-9);
    printCurveTable (reporter);

    std::printf ("\nCPU time ratios (below 1: faster than the yardstick):\n");
    for (int factor : { 4, 8 })
    {
        const int osIndex = factor == 4 ? 1 : 2;
        for (bool maxQuality : { true, false })
        {
            const auto yardstick = bench::juceOversamplingBenchName (factor, maxQuality);
            reporter.printRatio (bench::processorBenchName (osIndex, 1, true, false), yardstick);
            reporter.printRatio (bench::oversamplerBenchName (factor, 1, false), yardstick);
        }
        for (int curve = 0; curve < 3; ++curve)
            reporter.printRatio (bench::oversamplerBenchName (factor, curve, false),
                                 bench::oversamplerBenchName (factor, curve, true));
    }
    // The guard's cost: the same hard-clipped block with and without it.
    for (int osIndex : { 1, 2 })
        reporter.printRatio (bench::processorBenchName (osIndex, 1, true, false, true),
                             bench::processorBenchName (osIndex, 1, true, false));
    // The stereo modes' cost: linked and mid/side against left/right, the same block otherwise.
    for (int stereoMode : { 1, 2 })
        for (int osIndex = 0; osIndex < 3; ++osIndex)
            for (int curve = 0; curve < 3; ++curve)
                for (bool above : { true, false })
                    reporter.printRatio (bench::processorBenchName (osIndex, curve, above, false, false, false, stereoMode),
                                         bench::processorBenchName (osIndex, curve, above, false));
    // The share of a block that the input and output loudness meters take.
    for (int osIndex : { 0, 2 })
        reporter.printRatio (bench::loudnessBenchName (2), bench::processorBenchName (osIndex, 1, true, false));
    // The true-peak ceiling's cost: the same guarded block with and without it.
    for (int osIndex : { 0, 2 })
        for (bool above : { true, false })
            reporter.printRatio (bench::processorBenchName (osIndex, 1, above, false, true, true),
                                 bench::processorBenchName (osIndex, 1, above, false, true));
    printTruePeakCosts (reporter);
    printGoals (reporter);

    benchmark::Shutdown();
    return 0;
}
