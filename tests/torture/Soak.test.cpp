#include "TestHost.h"
#include "TortureSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

using namespace marvokin::torture;

namespace
{
constexpr double kSampleRates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
constexpr long kSessionsPerInstance = 8;
constexpr SignalKind kKinds[] { SignalKind::silence, SignalKind::dc, SignalKind::noise, SignalKind::nonFinite,
                                SignalKind::denormals };

/** A number from the environment (scripts/soak sets them), or `fallback`. */
double fromEnvironment (const char* name, double fallback)
{
    const char* text = std::getenv (name);
    return text != nullptr ? std::atof (text) : fallback;
}
} // namespace

// Random sessions at random rates, with random block sizes and a random order of inputs, until
// the soak time is up; at least one session. Most sessions prepare the running instance again at
// their rate, as a host does when its rate changes; every eighth starts a fresh instance.
TEST (Soak, RandomSessionsStayFiniteAndKeepTheirLatency)
{
    // Without a soak time, one session: the suite's own run.
    const auto end = std::chrono::steady_clock::now()
        + std::chrono::duration<double> (fromEnvironment ("MARVOKIN_SOAK_SECONDS", 0.0));
    const auto seed = (unsigned) fromEnvironment ("MARVOKIN_SOAK_SEED", 1.0);
    std::mt19937 rng (seed);
    long sessions = 0, blocks = 0;
    std::int64_t samples = 0, worstRecovery = 0;
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    do
    {
        const double rate = kSampleRates[rng() % std::size (kSampleRates)];
        SessionOptions options;
        const int numSizes = std::uniform_int_distribution<int> (1, 8) (rng);
        const int largest = std::uniform_int_distribution<int> (1, TortureSession::kMaxBlockSize) (rng);
        for (int i = 0; i < numSizes; ++i)
            options.blockSizes.push_back (std::uniform_int_distribution<int> (1, largest) (rng));
        for (int i = 0; i < 12; ++i)
            options.segments.push_back (kKinds[rng() % std::size (kKinds)]);
        options.segmentSamples = std::uniform_int_distribution<int> (256, 8192) (rng);

        SCOPED_TRACE ("session " + std::to_string (sessions) + " at " + std::to_string ((int) rate) + " Hz, seed "
                      + std::to_string (seed));
        if (sessions % kSessionsPerInstance == 0)
            plugin = marvokin::testhost::loadPlugin (marvokin::testhost::builtBundle(), rate, largest);
        else
            plugin->prepareToPlay (rate, largest);
        ASSERT_NE (plugin, nullptr);

        TortureSession session (*plugin, rng);
        session.run (options);

        const auto& check = session.check();
        ASSERT_EQ (check.problems(), 0) << check.firstProblem();
        ASSERT_EQ (session.latencyMismatches(), 0);

        ++sessions;
        blocks += session.blocks();
        samples += check.samples();
        worstRecovery = std::max (worstRecovery, check.worstRecoverySeen());
    } while (std::chrono::steady_clock::now() < end);

    std::cout << "[ soak ] " << sessions << " sessions, " << blocks << " blocks, " << samples
              << " samples; longest non-finite run after bad input: " << worstRecovery << " samples\n";
}
