// The yardstick: juce::dsp::Oversampling (half-band equiripple FIR stages) around a hard clip
// at the same ceiling, stereo, on the same signal.

#include "BenchSupport.h"
#include "dsp/TransferCurves.h"

#include <juce_dsp/juce_dsp.h>

#include <string>

namespace bench
{

namespace
{
void juceOversamplingBench (benchmark::State& state, int factor, bool maxQuality)
{
    const size_t stages = factor == 4 ? 2 : 3;
    juce::dsp::Oversampling<float> os (2, stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                       maxQuality, false);
    os.initProcessing (kBlockSize);

    const float t = (float) marvokin::ceilingForSteps (kThresholdSteps);
    const std::vector<float> in[2] { testSignal (4.0f * t, 1), testSignal (4.0f * t, 2) };
    juce::AudioBuffer<float> buffer (2, kBlockSize);

    size_t pos = 0;
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, in[0].data() + pos, kBlockSize);
        buffer.copyFrom (1, 0, in[1].data() + pos, kBlockSize);

        juce::dsp::AudioBlock<float> block (buffer);
        auto up = os.processSamplesUp (block);
        for (size_t c = 0; c < up.getNumChannels(); ++c)
        {
            float* s = up.getChannelPointer (c);
            for (size_t i = 0; i < up.getNumSamples(); ++i)
                s[i] = juce::jlimit (-t, t, s[i]);
        }
        os.processSamplesDown (block);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        pos = pos + 2 * kBlockSize <= in[0].size() ? pos + kBlockSize : 0;
    }
}
} // namespace

std::string juceOversamplingBenchName (int factor, bool maxQuality)
{
    return "juce::dsp::Oversampling/" + std::to_string (factor) + "x/" + (maxQuality ? "maxQuality" : "standard")
        + "/Hard/+12dB";
}

void registerJuceOversamplingBenchmarks()
{
    for (int factor : { 4, 8 })
        for (bool maxQuality : { true, false })
            benchmark::RegisterBenchmark (juceOversamplingBenchName (factor, maxQuality).c_str(), juceOversamplingBench,
                                          factor, maxQuality);
}

} // namespace bench
