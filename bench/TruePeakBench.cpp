// The true-peak meters over stereo 512-sample blocks: the processor runs two (input and output)
// in every block, on top of the clipping chain.

#include "BenchSupport.h"
#include "dsp/TruePeakMeter.h"

#include <string>

namespace bench
{

namespace
{
void truePeakMeterBench (benchmark::State& state)
{
    const float peak = (float) kThresholdSteps / 128.0f;
    const auto left = testSignal (peak, 1);
    const auto right = testSignal (peak, 2);
    marvokin::TruePeakMeter in, out;
    in.prepare (kSampleRate);
    out.prepare (kSampleRate);

    size_t pos = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (in.process (left.data() + pos, right.data() + pos, kBlockSize).truePeak);
        benchmark::DoNotOptimize (out.process (right.data() + pos, left.data() + pos, kBlockSize).truePeak);
        pos = pos + 2 * kBlockSize <= left.size() ? pos + kBlockSize : 0;
    }
}
} // namespace

std::string truePeakMeterBenchName()
{
    return "truePeakMeters/stereo/in+out";
}

void registerTruePeakBenchmarks()
{
    benchmark::RegisterBenchmark (truePeakMeterBenchName().c_str(), truePeakMeterBench);
}

} // namespace bench
