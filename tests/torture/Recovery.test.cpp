#include "OutputCheck.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <iostream>
#include <limits>
#include <random>

using namespace marvokin::torture;
using marvokin::testhost::findParameter;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlockSize = 512;

struct Configuration
{
    std::string name;
    float oversampling; // normalised: 0 "Off", 0.5 "4x", 1 "8x"
    float monoLow;      // normalised: 0 off, 0.5 about 89 Hz
    float mix;          // normalised: 1 is 100 %
    float delta;
};

std::vector<Configuration> configurations()
{
    std::vector<Configuration> all;
    const std::pair<const char*, float> factors[] { { "off", 0.0f }, { "4x", 0.5f }, { "8x", 1.0f } };
    const std::pair<const char*, float> monoLows[] { { "mono-low off", 0.0f }, { "mono-low on", 0.5f } };
    const struct
    {
        const char* name;
        float mix, delta;
    } outputs[] { { "wet", 1.0f, 0.0f }, { "half mix", 0.5f, 0.0f }, { "delta", 1.0f, 1.0f } };

    for (const auto& [factorName, factor] : factors)
        for (const auto& [monoName, mono] : monoLows)
            for (const auto& out : outputs)
                all.push_back (
                    { std::string (factorName) + ", " + monoName + ", " + out.name, factor, mono, out.mix, out.delta });
    return all;
}

void set (juce::AudioProcessor& plugin, const char* name, float normalised)
{
    auto* parameter = findParameter (plugin, name);
    ASSERT_NE (parameter, nullptr) << name;
    parameter->setValueNotifyingHost (normalised);
}
} // namespace

// After non-finite input the output must turn finite again within kRecoverySamples, in every
// configuration that holds signal history: each factor, with and without the mono-low stage
// (whose sections are cleared once poisoned), fully wet, half dry (the dry path has its own
// delay) and delta. Bursts start at a block's first sample, which keeps poisoned mono-low
// sections running longest, and elsewhere.
TEST (Recovery, OutputIsFiniteAgainSoonAfterNonFiniteInput)
{
    auto plugin = marvokin::testhost::loadPlugin (marvokin::testhost::builtBundle(), kRate, kBlockSize);
    ASSERT_NE (plugin, nullptr);

    const struct
    {
        int offset, length;
        float value;
    } bursts[] {
        { 0, 1, std::numeric_limits<float>::quiet_NaN() },
        { 0, 1, std::numeric_limits<float>::infinity() },
        { 63, 5, -std::numeric_limits<float>::infinity() },
        { 300, 40, std::numeric_limits<float>::quiet_NaN() },
        { 0, kBlockSize, std::numeric_limits<float>::quiet_NaN() },
    };

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> input (2, kBlockSize), io (2, kBlockSize);
    juce::MidiBuffer midi;
    std::int64_t worst = 0;

    for (const auto& config : configurations())
    {
        SCOPED_TRACE (config.name);
        set (*plugin, "Oversampling", config.oversampling);
        set (*plugin, "Mono Low", config.monoLow);
        set (*plugin, "Mix", config.mix);
        set (*plugin, "Delta", config.delta);
        set (*plugin, "Drive", 0.6f);
        plugin->prepareToPlay (kRate, kBlockSize);

        OutputCheck check;
        const auto processBlock = [&] (bool withBurst, const auto& burst)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlockSize; ++i)
                    input.setSample (c, i,
                                     withBurst && i >= burst.offset && i < burst.offset + burst.length ? burst.value
                                                                                                       : noise (rng));
            io.makeCopyOf (input, true);
            plugin->processBlock (io, midi);
            check.observe (input, io, kBlockSize);
        };

        for (const auto& burst : bursts)
        {
            for (int b = 0; b < 2; ++b)
                processBlock (false, burst);
            processBlock (true, burst);
            for (int b = 0; b < 2; ++b)
                processBlock (false, burst);
        }

        EXPECT_EQ (check.problems(), 0) << check.firstProblem();
        EXPECT_GT (check.worstRecoverySeen(), 0); // the bad input did reach the output
        worst = std::max (worst, check.worstRecoverySeen());
    }

    std::cout << "[ recovery ] the output was finite again at most " << worst
              << " samples after the last non-finite input sample (bound " << kRecoverySamples << ")\n";
}
