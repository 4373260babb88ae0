#pragma once

#include "ChainModel.h"
#include "PluginProcessor.h"
#include "SetParameter.h"

#include <random>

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
}

/** Seeded noise plus a sine, peaking near `level`. */
inline std::vector<std::vector<float>> testSignal (int channels, int length, float level, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> ((size_t) length));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            out[(size_t) c][(size_t) i] =
                level * (0.5f * std::sin (0.031f * (float) i * (float) (c + 1)) + noise (rng));
    return out;
}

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
