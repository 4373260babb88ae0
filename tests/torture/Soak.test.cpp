#include "TestHost.h"
#include "TortureSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

using namespace marvokin::torture;

namespace
{
constexpr double kSampleRates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
constexpr SignalKind kKinds[] { SignalKind::silence, SignalKind::dc, SignalKind::noise, SignalKind::nonFinite, SignalKind::denormals };

/** Seconds to soak for, from MARVOKIN_SOAK_SECONDS (set by scripts/soak); 0 runs one session. */
double soakSeconds()
{
    const char* text = std::getenv ("MARVOKIN_SOAK_SECONDS");
    return text != nullptr ? std::atof (text) : 0.0;
}
} // namespace

// Random sessions, each a fresh instance at a random rate with random block sizes and a random
// order of inputs, until the soak time is up; at least one session.
TEST (Soak, RandomSessionsStayFiniteAndKeepTheirLatency)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (soakSeconds());
    const unsigned seed = std::getenv ("MARVOKIN_SOAK_SEED") != nullptr ? (unsigned) std::atoi (std::getenv ("MARVOKIN_SOAK_SEED"))
                                                                        : 1u;
    std::mt19937 rng (seed);
    long sessions = 0, blocks = 0;
    std::int64_t samples = 0, worstRecovery = 0;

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
        auto plugin = marvokin::testhost::loadPlugin (marvokin::testhost::builtBundle(), rate, largest);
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
