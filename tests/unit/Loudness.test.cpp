#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Seconds of a stereo 1 kHz sine at `dbfs` peak level. */
testsignals::Audio sine (double sampleRate, double seconds, double dbfs)
{
    return testsignals::sine (sampleRate, (int) std::lround (seconds * sampleRate), 1000.0,
                              std::pow (10.0, dbfs / 20.0));
}
} // namespace

// The input is measured before the chain and the output after it, output gain included: a
// -23 dBFS tone below the ceiling reads -23 LUFS in and -23 + output gain out, at any block size.
TEST (ProcessorLoudness, InputBeforeAndOutputAfterTheChain)
{
    const struct
    {
        double sampleRate;
        float outputDb;
        std::vector<int> blocks;
    } cases[] {
        { 48000.0, -6.0f, { 512 } },
        { 44100.0, 0.0f, { 64, 7, 1000 } },
        { 96000.0, 4.5f, { 4096 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.sampleRate) + " Hz, output " + std::to_string (c.outputDb) + " dB");
        MarvokinProcessor p;
        harness::setParameter (p.apvts, "output_db", c.outputDb);
        p.prepareToPlay (c.sampleRate, 4096);
        auto audio = sine (c.sampleRate, 4.0, -23.0);
        harness::run (p, audio, c.blocks);

        EXPECT_NEAR (p.inLoudness.shortTermLufs(), -23.0, 0.1);
        EXPECT_NEAR (p.inLoudness.momentaryLufs(), -23.0, 0.1);
        EXPECT_NEAR (p.outLoudness.shortTermLufs(), -23.0 + c.outputDb, 0.1);
        EXPECT_NEAR (p.outLoudness.momentaryLufs(), -23.0 + c.outputDb, 0.1);
    }
}
