#pragma once

#include "ChainModel.h"
#include "PluginProcessor.h"
#include "SetParameter.h"
#include "TestSignals.h"

namespace harness
{

using marvokin::testsupport::setParameter;

inline void apply (MarvokinProcessor& p, const chainmodel::Settings& s)
{
    setParameter (p.apvts, "curve", (float) s.curve);
    setParameter (p.apvts, "threshold_steps", (float) s.steps);
    setParameter (p.apvts, "drive_db", s.driveDb);
    setParameter (p.apvts, "oversampling", (float) s.osIndex);
    setParameter (p.apvts, "output_db", s.outputDb);
    setParameter (p.apvts, "mono_low", s.monoLow);
    setParameter (p.apvts, "mix", s.mixPercent);
    setParameter (p.apvts, "delta", s.delta ? 1.0f : 0.0f);
    setParameter (p.apvts, "bypass", s.bypass ? 1.0f : 0.0f);
    setParameter (p.apvts, "guard", s.guard ? 1.0f : 0.0f);
    setParameter (p.apvts, "stereo_mode", (float) s.stereoMode);
    setParameter (p.apvts, "side_drive_db", s.sideDriveDb);
}

using testsignals::testSignal;

/** Runs `audio` through the processor in place, one block per entry of `blockSizes` (repeated). */
inline void run (MarvokinProcessor& p, std::vector<std::vector<float>>& audio, const std::vector<int>& blockSizes)
{
    juce::MidiBuffer midi;
    std::vector<float*> pointers;
    for (auto& ch : audio)
        pointers.push_back (ch.data());
    const int length = (int) audio[0].size();
    size_t next = 0;
    for (int start = 0; start < length;)
    {
        const int n = std::min (blockSizes[next++ % blockSizes.size()], length - start);
        juce::AudioBuffer<float> block (pointers.data(), (int) pointers.size(), start, n);
        p.processBlock (block, midi);
        start += n;
    }
}

} // namespace harness
