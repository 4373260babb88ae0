// The bare oversampler around each curve, stereo: the block path against the per-sample calls,
// and the two channels clipped linked.

#include "BenchSupport.h"
#include "dsp/Oversampler.h"
#include "dsp/TransferCurves.h"

#include <string>

namespace bench
{

namespace
{
// Each channel through its own oversampler per sample or in blocks, or the pair linked in blocks.
enum class OversamplerRun
{
    process,
    perSample,
    linked
};

std::string runName (int factor, int curve, OversamplerRun run)
{
    const char* const curveNames[] { "Default", "Hard", "Tanh" };
    const char* const runNames[] { "process", "perSample", "linked" };
    return "Oversampler/" + std::to_string (factor) + "x/" + curveNames[curve] + "/+12dB/" + runNames[(int) run];
}

void oversamplerBench (benchmark::State& state, int factor, int curve, OversamplerRun run)
{
    const double t = marvokin::ceilingForSteps (kThresholdSteps);
    const float peak = 4.0f * (float) t; // 12 dB into the ceiling
    const std::vector<float> in[2] { testSignal (peak, 1), testSignal (peak, 2) };
    marvokin::Oversampler os[2] { marvokin::Oversampler (factor), marvokin::Oversampler (factor) };
    float wet[2][kBlockSize];

    size_t pos = 0;
    for (auto _ : state)
    {
        if (run == OversamplerRun::linked)
        {
            marvokin::Oversampler::processLinked (os[0], os[1], in[0].data() + pos, in[1].data() + pos, wet[0], wet[1],
                                                  kBlockSize, curve, t);
            benchmark::DoNotOptimize (wet);
        }
        for (int c = 0; c < 2 && run != OversamplerRun::linked; ++c)
        {
            const float* x = in[c].data() + pos;
            if (run == OversamplerRun::perSample)
            {
                for (int i = 0; i < kBlockSize; ++i)
                {
                    float oversampled[marvokin::kMaxOsFactor];
                    os[c].upsample (x[i], oversampled);
                    for (int p = 0; p < factor; ++p)
                        oversampled[p] = marvokin::clipSample (curve, oversampled[p], t, 1.0 - t);
                    wet[c][i] = os[c].downsample (oversampled);
                }
            }
            else
            {
                os[c].process (x, wet[c], kBlockSize, curve, t);
            }
            benchmark::DoNotOptimize (wet);
        }
        pos = pos + 2 * kBlockSize <= in[0].size() ? pos + kBlockSize : 0;
    }
}
} // namespace

std::string oversamplerBenchName (int factor, int curve, bool perSample)
{
    return runName (factor, curve, perSample ? OversamplerRun::perSample : OversamplerRun::process);
}

void registerOversamplerBenchmarks()
{
    for (int factor : { 4, 8 })
        for (int curve : { marvokin::curveDefault, marvokin::curveHard, marvokin::curveTanh })
            for (auto run : { OversamplerRun::process, OversamplerRun::perSample, OversamplerRun::linked })
                benchmark::RegisterBenchmark (runName (factor, curve, run).c_str(), oversamplerBench, factor, curve,
                                              run);
}

} // namespace bench
