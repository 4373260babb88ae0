#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench
{

inline constexpr double kSampleRate = 48000.0;
inline constexpr int kBlockSize = 512;      // every iteration of every benchmark here is one such block
inline constexpr int kThresholdSteps = 100; // the default ceiling, 100/128 of full scale

/** Seeded noise with a sine under it, peaking at about `peak`; long enough that blocks differ. */
std::vector<float> testSignal (float peak, unsigned seed);

/** Time-stamp counter ticks per second on x86 (measured once), 0 elsewhere. */
double tscHz();

/** CPU time per stereo host sample in time-stamp counter cycles, and as a share of one core at
    kSampleRate in percent, from a benchmark's CPU time per block. */
double cyclesPerSample (double blockCpuSeconds);
double percentOfCore (double blockCpuSeconds);

// Each benchmark file registers its cases; the names let main print ratios between them.
void registerProcessorBenchmarks();
void registerOversamplerBenchmarks();
void registerJuceOversamplingBenchmarks();
void registerLoudnessBenchmarks();
void registerTruePeakBenchmarks();
std::string processorBenchName (int osIndex, int curve, bool above, bool monoLow, bool guard = false,
                                bool truePeak = false, int stereoMode = 0);
std::string oversamplerBenchName (int factor, int curve, bool perSample);
std::string juceOversamplingBenchName (int factor, bool maxQuality);
std::string loudnessBenchName (int meters);
std::string truePeakMeterBenchName();

} // namespace bench
