#pragma once

// Signals and small transforms shared by the chain's tests, with and without the plug-in wrapper.

#include "ChainModel.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace testsignals
{

using Audio = std::vector<std::vector<float>>;

/** Seeded noise plus a sine, peaking near `level`. */
inline Audio testSignal (int channels, int length, float level, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    Audio out ((size_t) channels, std::vector<float> ((size_t) length));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            out[(size_t) c][(size_t) i] =
                level * (0.5f * std::sin (0.031f * (float) i * (float) (c + 1)) + noise (rng));
    return out;
}

/** Two channels of the same sine: `length` samples at `hz`, peaking at `level`. */
inline Audio sine (double sampleRate, int length, double hz, double level)
{
    Audio out (2, std::vector<float> ((size_t) length));
    for (int i = 0; i < length; ++i)
        out[0][(size_t) i] = out[1][(size_t) i] =
            (float) (level * std::sin (2.0 * std::numbers::pi * hz * (double) i / sampleRate));
    return out;
}

/** `audio` delayed by `samples`, the same length, silence in front. */
inline Audio delayed (const Audio& audio, int samples)
{
    auto out = audio;
    for (auto& ch : out)
    {
        ch.insert (ch.begin(), (size_t) samples, 0.0f);
        ch.resize (audio[0].size());
    }
    return out;
}

/** Default settings with one change applied. */
inline chainmodel::Settings with (const std::function<void (chainmodel::Settings&)>& change)
{
    chainmodel::Settings s;
    change (s);
    return s;
}

} // namespace testsignals
