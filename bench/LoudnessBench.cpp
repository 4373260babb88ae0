// The loudness meter over stereo 512-sample blocks: the processor runs two of them (input and
// output) side by side in every block, on top of the clipping chain.

#include "BenchSupport.h"
#include "dsp/LoudnessMeter.h"

#include <string>

namespace bench
{

namespace
{
void loudnessBench (benchmark::State& state, int meters)
{
    const float peak = (float) kThresholdSteps / 128.0f;
    const auto left = testSignal (peak, 1);
    const auto right = testSignal (peak, 2);
    marvokin::LoudnessMeter meter[2];
    for (auto& m : meter)
        m.prepare (kSampleRate);

    size_t pos = 0;
    for (auto _ : state)
    {
        if (meters == 1)
            meter[0].process (left.data() + pos, right.data() + pos, kBlockSize);
        else
            marvokin::LoudnessMeter::processPair (meter[0], left.data() + pos, right.data() + pos, meter[1],
                                                  right.data() + pos, left.data() + pos, kBlockSize);
        benchmark::DoNotOptimize (meter[0].shortTermLufs());
        pos = pos + 2 * kBlockSize <= left.size() ? pos + kBlockSize : 0;
    }
}
} // namespace

std::string loudnessBenchName (int meters)
{
    return meters == 1 ? "loudness/stereo" : "loudness/stereo/in+out";
}

void registerLoudnessBenchmarks()
{
    for (int meters : { 1, 2 })
        benchmark::RegisterBenchmark (loudnessBenchName (meters).c_str(), loudnessBench, meters);
}

} // namespace bench
