#include "TestHost.h"
#include "TortureSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace marvokin::torture;

namespace
{
std::vector<std::vector<int>> blockPatterns (std::mt19937& rng)
{
    std::vector<std::vector<int>> patterns { { 1 }, { 7 }, { 64 }, { 512 }, { 4096 } };
    std::uniform_int_distribution<int> size (1, TortureSession::kMaxBlockSize);
    std::vector<int> random;
    for (int i = 0; i < 32; ++i)
        random.push_back (size (rng));
    patterns.push_back (random);
    return patterns;
}

// Every kind after every other that matters: recovery from bad input into silence, DC, noise
// and denormals.
const std::vector<SignalKind> segments {
    SignalKind::silence,   SignalKind::dc,        SignalKind::noise,     SignalKind::nonFinite,
    SignalKind::silence,   SignalKind::denormals, SignalKind::nonFinite, SignalKind::dc,
    SignalKind::nonFinite, SignalKind::denormals, SignalKind::noise,
};

std::string describe (const std::vector<int>& pattern)
{
    return pattern.size() == 1 ? "blocks of " + std::to_string (pattern[0]) : "blocks of random sizes";
}

class Torture : public testing::TestWithParam<double>
{
};
} // namespace

// The built plug-in through the VST3 host at one sample rate: every block-size pattern, every
// kind of input, parameters automated at random before every block and the state restored
// while the stream runs. The output stays finite (after the recovery span that follows bad
// input), never turns subnormal, and the latency stays put.
TEST_P (Torture, SurvivesEveryBlockSizeSignalAndAutomation)
{
    const double rate = GetParam();
    auto plugin =
        marvokin::testhost::loadPlugin (marvokin::testhost::builtBundle(), rate, TortureSession::kMaxBlockSize);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getLatencySamples(), kExpectedLatency);

    std::mt19937 rng ((unsigned) rate);
    TortureSession session (*plugin, rng);
    for (const auto& pattern : blockPatterns (rng))
    {
        SCOPED_TRACE (describe (pattern));
        // A host prepares again whenever its block size changes.
        plugin->prepareToPlay (rate, *std::max_element (pattern.begin(), pattern.end()));
        EXPECT_EQ (plugin->getLatencySamples(), kExpectedLatency);
        session.run ({ pattern, segments, 8192 });
    }

    const auto& check = session.check();
    EXPECT_EQ (check.problems(), 0) << check.firstProblem();
    EXPECT_LE (check.worstRecoverySeen(), kRecoverySamples);
    EXPECT_EQ (session.latencyMismatches(), 0);
    EXPECT_GT (check.samplesChanged(), check.samples() / 4); // the stream was processed, not passed on

    std::cout << "[ rate " << rate << " ] " << session.blocks() << " blocks, " << check.samples() << " samples, "
              << session.stateRestores()
              << " state restores; longest non-finite run after bad input: " << check.worstRecoverySeen()
              << " samples; subnormal inputs passed through by bypass: " << check.subnormalsPassedThrough()
              << "; output samples changed by the plug-in: " << 100 * check.samplesChanged() / (2 * check.samples())
              << " %\n";
}

INSTANTIATE_TEST_SUITE_P (SampleRates, Torture,
                          testing::Values (22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0),
                          [] (const auto& param) { return std::to_string ((int) param.param); });
