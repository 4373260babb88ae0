// MarvokinProcessor::processBlock on stereo 48 kHz audio in 512-sample blocks.

#include "BenchSupport.h"
#include "PluginProcessor.h"

#include <string>

namespace bench
{

namespace
{
struct ProcessorCase
{
    int osIndex;           // "oversampling" choice: 0 "Off", 1 "4x", 2 "8x"
    int curve;             // 0 "Default", 1 "Hard", 2 "Tanh"
    bool above;            // driven 12 dB into the ceiling, or peaking at half the ceiling
    bool monoLow;          // "mono_low" at 0.5 (about 89 Hz), or off
    bool guard = false;    // the ceiling guard after the oversampler
    bool truePeak = false; // the true-peak ceiling
    int stereoMode = 0;    // "stereo_mode": 0 "Left/Right", 1 "Linked", 2 "Mid/Side"
};

void setParameter (MarvokinProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void processBlockBench (benchmark::State& state, ProcessorCase c)
{
    MarvokinProcessor processor;
    setParameter (processor, "oversampling", (float) c.osIndex);
    setParameter (processor, "curve", (float) c.curve);
    setParameter (processor, "threshold_steps", (float) kThresholdSteps);
    setParameter (processor, "drive_db", c.above ? 12.0f : 0.0f);
    setParameter (processor, "mono_low", c.monoLow ? 0.5f : 0.0f);
    setParameter (processor, "guard", c.guard ? 1.0f : 0.0f);
    setParameter (processor, "true_peak", c.truePeak ? 1.0f : 0.0f);
    setParameter (processor, "stereo_mode", (float) c.stereoMode);
    processor.setPlayConfigDetails (2, 2, kSampleRate, kBlockSize);
    processor.prepareToPlay (kSampleRate, kBlockSize);

    // Peaks at the ceiling before the drive, or at half of it without drive.
    const float peak = (float) kThresholdSteps / 128.0f * (c.above ? 1.0f : 0.5f);
    const auto left = testSignal (peak, 1);
    const auto right = testSignal (peak, 2);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    size_t pos = 0;
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, left.data() + pos, kBlockSize);
        buffer.copyFrom (1, 0, right.data() + pos, kBlockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        pos = pos + 2 * kBlockSize <= left.size() ? pos + kBlockSize : 0;
    }
}

const char* const osNames[] { "off", "4x", "8x" };
const char* const curveNames[] { "Default", "Hard", "Tanh" };
const char* const stereoModeSuffixes[] { "", "/linked", "/midSide" };
} // namespace

std::string processorBenchName (int osIndex, int curve, bool above, bool monoLow, bool guard, bool truePeak,
                                int stereoMode)
{
    return std::string ("processBlock/") + osNames[osIndex] + "/" + curveNames[curve] + (above ? "/+12dB" : "/below")
        + (monoLow ? "/monoLow" : "") + (guard ? "/guard" : "") + (truePeak ? "/truePeak" : "")
        + stereoModeSuffixes[stereoMode];
}

void registerProcessorBenchmarks()
{
    // Every curve at every factor, driven into the ceiling and below it; mono-low with Hard.
    for (int osIndex = 0; osIndex < 3; ++osIndex)
        for (int curve = 0; curve < 3; ++curve)
            for (bool above : { true, false })
                for (bool monoLow : { false, true })
                    if (! monoLow || curve == 1)
                        benchmark::RegisterBenchmark (
                            processorBenchName (osIndex, curve, above, monoLow, false).c_str(), processBlockBench,
                            ProcessorCase { osIndex, curve, above, monoLow });

    // What the guard costs where it works, beside the same cases without it; at 8x with every curve.
    for (int osIndex : { 1, 2 })
        for (int curve = 0; curve < 3; ++curve)
            if (osIndex == 2 || curve == 1)
                benchmark::RegisterBenchmark (processorBenchName (osIndex, curve, true, false, true).c_str(),
                                              processBlockBench, ProcessorCase { osIndex, curve, true, false, true });

    // What the true-peak ceiling costs, driven into it (the guard on, as with the ceiling in use)
    // and below it, beside the same cases without it.
    for (int osIndex : { 0, 2 })
        for (bool above : { true, false })
        {
            if (osIndex != 2 || ! above) // that one is above
                benchmark::RegisterBenchmark (processorBenchName (osIndex, 1, above, false, true).c_str(),
                                              processBlockBench, ProcessorCase { osIndex, 1, above, false, true });
            benchmark::RegisterBenchmark (processorBenchName (osIndex, 1, above, false, true, true).c_str(),
                                          processBlockBench, ProcessorCase { osIndex, 1, above, false, true, true });
        }

    // Linked and mid/side at every factor and curve, beside left/right above.
    for (int stereoMode : { 1, 2 })
        for (int osIndex = 0; osIndex < 3; ++osIndex)
            for (int curve = 0; curve < 3; ++curve)
                for (bool above : { true, false })
                    benchmark::RegisterBenchmark (
                        processorBenchName (osIndex, curve, above, false, false, false, stereoMode).c_str(), processBlockBench,
                        ProcessorCase { osIndex, curve, above, false, false, false, stereoMode });
}

} // namespace bench
