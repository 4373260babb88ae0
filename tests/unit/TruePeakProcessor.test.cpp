// The true-peak ceiling and meters in the processor: the latency the host is told and when, the
// output's alignment, and the meter values the editor takes.

#include "MessageLoop.h"
#include "ProcessorHarness.h"

#include "dsp/ClipChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
using harness::setParameter;
constexpr double kRate = 48000.0;

/** Records the latencies the processor announces and whether each came on the message thread. */
struct LatencyListener final : juce::AudioProcessorListener
{
    std::vector<int> announced;
    bool allOnMessageThread = true;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;
        announced.push_back (p->getLatencySamples());
        allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
};

int peakPosition (const std::vector<float>& channel)
{
    int at = 0;
    for (int i = 1; i < (int) channel.size(); ++i)
        if (std::abs (channel[(size_t) i]) > std::abs (channel[(size_t) at]))
            at = i;
    return at;
}
} // namespace

// Switching the ceiling changes the latency the host is told, through the framework's
// latency-change notice, from the message thread only (never from processBlock); the audio path
// switches its look-ahead at the next block, and an impulse comes out that late.
TEST (TruePeakProcessor, LatencyFollowsTheSwitchThroughTheFrameworksNotice)
{
    const int on = marvokin::ClipChain::latencySamples (true), off = marvokin::ClipChain::latencySamples (false);
    ASSERT_GT (on, off);

    MarvokinProcessor p;
    LatencyListener listener;
    p.addListener (&listener);
    p.prepareToPlay (kRate, 512);
    EXPECT_EQ (p.getLatencySamples(), off);

    for (const bool truePeak : { true, false })
    {
        SCOPED_TRACE (truePeak);
        const int expected = truePeak ? on : off;
        setParameter (p.apvts, "true_peak", truePeak ? 1.0f : 0.0f);

        auto audio = testsignals::testSignal (2, 2048, 0.0f);
        audio[0][300] = audio[1][300] = 0.5f;
        harness::run (p, audio, { 512 });
        EXPECT_EQ (peakPosition (audio[0]), 300 + expected);

        EXPECT_TRUE (marvokin::e2e::runUntil ([&] { return p.getLatencySamples() == expected; }, 10000));
        ASSERT_FALSE (listener.announced.empty());
        EXPECT_EQ (listener.announced.back(), expected);
    }
    EXPECT_TRUE (listener.allOnMessageThread);

    // Prepared with the ceiling on, the latency is reported at once.
    setParameter (p.apvts, "true_peak", 1.0f);
    p.prepareToPlay (kRate, 512);
    EXPECT_EQ (p.getLatencySamples(), on);
    p.removeListener (&listener);
}

// The editor's true-peak values: a tone at a quarter of the rate whose crests fall halfway between
// the samples reads its amplitude, 3 dB above its sample peak; with the ceiling on, the output's
// true peak stays at the ceiling.
TEST (TruePeakProcessor, MetersHandTheTruePeaksToTheEditor)
{
    MarvokinProcessor p;
    setParameter (p.apvts, "curve", 1.0f);
    setParameter (p.apvts, "threshold_steps", 64.0f); // -6.0 dBFS
    setParameter (p.apvts, "drive_db", 12.0f);
    setParameter (p.apvts, "true_peak", 1.0f);
    p.prepareToPlay (kRate, 512);

    // The tone's sudden start rings between the samples; the values of the second half count
    // (9600 samples are whole periods, so the halves join).
    for (int half = 0; half < 2; ++half)
    {
        std::vector<std::vector<float>> audio (2, std::vector<float> (9600));
        for (size_t i = 0; i < audio[0].size(); ++i)
            audio[0][i] = audio[1][i] =
                (float) (0.25 * std::sin (std::numbers::pi / 2.0 * (double) i + std::numbers::pi / 4.0));
        harness::run (p, audio, { 512 });
        if (half == 0)
            for (auto* peak : { &p.inPeak, &p.outPeak, &p.inTruePeak, &p.outTruePeak })
                peak->store (0.0f);
    }

    EXPECT_NEAR (p.inPeak.exchange (0.0f), 0.25f / std::sqrt (2.0f), 1e-4f);
    EXPECT_NEAR (20.0f * std::log10 (p.inTruePeak.exchange (0.0f) / 0.25f), 0.0f, 0.05f);
    const float outTruePeak = p.outTruePeak.exchange (0.0f);
    EXPECT_GT (outTruePeak, 0.4f);
    EXPECT_LE (20.0f * std::log10 (outTruePeak / 0.5f), 0.0f);
    EXPECT_EQ (p.inTruePeak.load(), 0.0f) << "taken by the exchange";
}
