// What a host can do around the blocks: read the latency before it activates the plug-in,
// prepare at a rate of 0 (a host that activates before it sets up processing) or an absurd one,
// process before any prepare, and send blocks of any shape. The output stays finite throughout.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <limits>

using namespace harness;

namespace
{
using testsignals::delayed;

bool allFinite (const std::vector<std::vector<float>>& audio)
{
    for (const auto& ch : audio)
        for (float s : ch)
            if (! std::isfinite (s))
                return false;
    return true;
}

void driveHard (MarvokinProcessor& p)
{
    setParameter (p.apvts, "drive_db", 12.0f);
    setParameter (p.apvts, "oversampling", 2.0f);
    setParameter (p.apvts, "mono_low", 0.5f);
}
} // namespace

TEST (HostInputs, LatencyIsReportedFromConstruction)
{
    MarvokinProcessor p;
    EXPECT_EQ (p.getLatencySamples(), 20);
}

TEST (HostInputs, UnusableRatesPassTheInputDelayedUntilAValidOneArrives)
{
    for (double rate : { 0.0, -48000.0, 1.0e6, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (rate);
        MarvokinProcessor p;
        driveHard (p);
        p.prepareToPlay (rate, 512);

        const auto input = testSignal (2, 3000, 1.0f);
        auto audio = input;
        run (p, audio, { 512, 77 });
        EXPECT_EQ (audio, delayed (input, 20));
        EXPECT_EQ (p.getLatencySamples(), 20);

        p.prepareToPlay (48000.0, 512);
        audio = input;
        run (p, audio, { 512 });
        EXPECT_TRUE (allFinite (audio));
        EXPECT_NE (audio, delayed (input, 20)) << "processing again once the rate is usable";
    }
}

TEST (HostInputs, BlocksOfEveryShape)
{
    const struct
    {
        const char* name;
        int channels, samples, prepared; // prepared 0: processBlock before any prepareToPlay
    } cases[] {
        { "before any prepare", 2, 512, 0 },
        { "no channels", 0, 512, 512 },
        { "no samples", 2, 0, 512 },
        { "mono", 1, 512, 512 },
        { "larger than prepared", 2, 8192, 64 },
        { "three channels", 3, 300, 512 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarvokinProcessor p;
        driveHard (p);
        if (c.prepared > 0)
            p.prepareToPlay (48000.0, c.prepared);

        auto audio = testSignal (std::max (c.channels, 1), std::max (c.samples, 1), 1.0f);
        const auto input = audio;
        std::vector<float*> pointers;
        for (auto& ch : audio)
            pointers.push_back (ch.data());
        juce::AudioBuffer<float> buffer (pointers.data(), c.channels, c.samples);
        juce::MidiBuffer midi;
        for (int block = 0; block < 3; ++block)
            p.processBlock (buffer, midi);

        EXPECT_TRUE (allFinite (audio));
        if (c.channels == 3)
        {
            EXPECT_EQ (audio[2], input[2]) << "channels from the third on pass untouched";
        }
        if (c.channels == 0 || c.samples == 0)
        {
            EXPECT_EQ (audio, input);
        }
        const float gr = p.grDb.load();
        EXPECT_TRUE (gr <= 0.0f && gr >= -60.0f) << gr;
    }
}
