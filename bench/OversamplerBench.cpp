// The bare oversampler around each curve, stereo: the block path against the per-sample calls.

#include "BenchSupport.h"
#include "dsp/Oversampler.h"
#include "dsp/TransferCurves.h"

#include <string>

namespace bench
{

namespace
{
void oversamplerBench (benchmark::State& state, int factor, int curve, bool perSample)
{
    const double t = marvokin::ceilingForSteps (kThresholdSteps);
    const float peak = 4.0f * (float) t; // 12 dB into the ceiling
    const std::vector<float> in[2] { testSignal (peak, 1), testSignal (peak, 2) };
    marvokin::Oversampler os[2] { marvokin::Oversampler (factor), marvokin::Oversampler (factor) };
    float wet[kBlockSize];

    size_t pos = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
        {
            const float* x = in[c].data() + pos;
            if (perSample)
            {
                for (int i = 0; i < kBlockSize; ++i)
                {
                    float oversampled[marvokin::kMaxOsFactor];
                    os[c].upsample (x[i], oversampled);
                    for (int p = 0; p < factor; ++p)
                        oversampled[p] = marvokin::clipSample (curve, oversampled[p], t, 1.0 - t);
                    wet[i] = os[c].downsample (oversampled);
                }
            }
            else
            {
                os[c].process (x, wet, kBlockSize, curve, t);
            }
            benchmark::DoNotOptimize (wet);
        }
        pos = pos + 2 * kBlockSize <= in[0].size() ? pos + kBlockSize : 0;
    }
}
} // namespace

std::string oversamplerBenchName (int factor, int curve, bool perSample)
{
    const char* const curveNames[] { "Default", "Hard", "Tanh" };
    return "Oversampler/" + std::to_string (factor) + "x/" + curveNames[curve] + "/+12dB/"
        + (perSample ? "perSample" : "process");
}

void registerOversamplerBenchmarks()
{
    for (int factor : { 4, 8 })
        for (int curve : { marvokin::curveDefault, marvokin::curveHard, marvokin::curveTanh })
            for (bool perSample : { false, true })
                benchmark::RegisterBenchmark (oversamplerBenchName (factor, curve, perSample).c_str(), oversamplerBench,
                                              factor, curve, perSample);
}

} // namespace bench
