#include "dsp/MonoLowCrossover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using namespace marvokin;

constexpr double sampleRate = 48000.0;

struct Crossover
{
    CrossoverSections lowPass;
    CrossoverSections highPass;

    explicit Crossover (double f)
    {
        designCrossover (lowPass, highPass, f, sampleRate);
        clearCrossoverState (lowPass, highPass);
    }

    void run (std::vector<float>& left, std::vector<float>& right)
    {
        for (size_t n = 0; n < left.size(); ++n)
            processMonoLow (lowPass, highPass, left[n], right[n]);
    }
};

std::vector<float> tone (double hz, size_t length, float amplitude)
{
    std::vector<float> v (length);
    for (size_t n = 0; n < length; ++n)
        v[n] = amplitude * (float) std::sin (2.0 * std::numbers::pi * hz * (double) n / sampleRate);
    return v;
}

// Level of the last `tail` samples relative to the input's, in dB.
double tailGainDb (const std::vector<float>& out, const std::vector<float>& in, size_t tail)
{
    double eo = 0.0, ei = 0.0;
    for (size_t n = out.size() - tail; n < out.size(); ++n)
    {
        eo += (double) out[n] * out[n];
        ei += (double) in[n] * in[n];
    }
    return 10.0 * std::log10 (eo / ei);
}

bool allFinite (const std::vector<float>& v, size_t from = 0)
{
    for (size_t n = from; n < v.size(); ++n)
        if (! std::isfinite (v[n]))
            return false;
    return true;
}
} // namespace

TEST (MonoLowCrossover, FrequencyFollowsThePosition)
{
    EXPECT_NEAR (monoLowFrequency (0.03f), 21.88, 0.01);
    EXPECT_NEAR (monoLowFrequency (0.5f), 89.44, 0.01);
    EXPECT_NEAR (monoLowFrequency (0.6f), 120.68, 0.01);
    EXPECT_DOUBLE_EQ (monoLowFrequency (1.0f), 400.0);
}

TEST (MonoLowCrossover, IdenticalChannelsPassAllPassAndStayIdentical)
{
    // Low plus high of a Linkwitz-Riley pair is an all-pass: the magnitude is unchanged at every
    // frequency, and the fold of two equal lows is that low again.
    for (double hz : { 20.0, 45.0, 89.44, 180.0, 1000.0, 10000.0 })
    {
        SCOPED_TRACE (hz);
        Crossover x (monoLowFrequency (0.5f));
        const auto in = tone (hz, 48000, 0.5f);
        auto left = in, right = in;
        x.run (left, right);

        EXPECT_NEAR (tailGainDb (left, in, 24000), 0.0, 0.01);
        EXPECT_EQ (std::memcmp (left.data(), right.data(), left.size() * sizeof (float)), 0);
    }
}

TEST (MonoLowCrossover, OppositePolarityBassCancelsAndTrebleStays)
{
    struct Case
    {
        double hz, minDb, maxDb;
    };
    // At 400 Hz: a decade below, the side signal is folded away; a decade above it is kept.
    const Case cases[] { { 40.0, -200.0, -70.0 }, { 4000.0, -0.05, 0.05 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        Crossover x (monoLowFrequency (1.0f));
        const auto in = tone (c.hz, 48000, 0.5f);
        auto left = in, right = in;
        for (auto& s : right)
            s = -s;
        x.run (left, right);

        const double gain = tailGainDb (left, in, 24000);
        EXPECT_GT (gain, c.minDb);
        EXPECT_LT (gain, c.maxDb);
        for (size_t n = 0; n < left.size(); ++n)
            ASSERT_EQ (left[n], -right[n]) << n;
    }
}

TEST (MonoLowCrossover, SectionsAreCookbookButterworth)
{
    Crossover x (1000.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int stage = 0; stage < 2; ++stage)
        {
            const Biquad& lp = x.lowPass[ch][stage];
            const Biquad& hp = x.highPass[ch][stage];
            // Unity at DC for the low pass, unity at Nyquist for the high pass, a zero opposite.
            EXPECT_NEAR ((lp.b0 + lp.b1 + lp.b2) / (1.0 + lp.a1 + lp.a2), 1.0, 1e-12);
            EXPECT_NEAR (lp.b0 - lp.b1 + lp.b2, 0.0, 1e-15);
            EXPECT_NEAR ((hp.b0 - hp.b1 + hp.b2) / (1.0 - hp.a1 + hp.a2), 1.0, 1e-12);
            EXPECT_NEAR (hp.b0 + hp.b1 + hp.b2, 0.0, 1e-15);
            EXPECT_EQ (lp.a1, hp.a1);
            EXPECT_EQ (lp.a2, hp.a2);
        }

    // At the crossover frequency each Butterworth section is 3 dB down.
    const double w = 2.0 * std::numbers::pi * 1000.0 / sampleRate;
    const auto gainAt = [w] (const Biquad& s)
    {
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
        return std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
    };
    EXPECT_NEAR (gainAt (x.lowPass[0][0]), std::numbers::sqrt2 / 2.0, 1e-12);
    EXPECT_NEAR (gainAt (x.highPass[0][0]), std::numbers::sqrt2 / 2.0, 1e-12);
}

TEST (MonoLowCrossover, RedesignKeepsStateAndClearingKeepsCoefficients)
{
    Crossover x (monoLowFrequency (0.5f));
    auto left = tone (50.0, 300, 0.5f), right = tone (70.0, 300, 0.3f);
    x.run (left, right);

    const Biquad before = x.lowPass[1][1];
    ASSERT_NE (before.s1, 0.0);
    designCrossover (x.lowPass, x.highPass, monoLowFrequency (0.6f), sampleRate);
    EXPECT_EQ (x.lowPass[1][1].s1, before.s1);
    EXPECT_EQ (x.lowPass[1][1].s2, before.s2);
    EXPECT_NE (x.lowPass[1][1].b0, before.b0);

    const Biquad designed = x.highPass[0][0];
    clearCrossoverState (x.lowPass, x.highPass);
    EXPECT_EQ (x.highPass[0][0].s1, 0.0);
    EXPECT_EQ (x.highPass[0][0].s2, 0.0);
    EXPECT_EQ (x.highPass[0][0].b1, designed.b1);
    EXPECT_EQ (x.highPass[0][0].a2, designed.a2);
}

// The chain calls clearNonFiniteCrossoverState once per block. A block that carries NaN or an
// infinity comes out non-finite from that sample to the block's end; the next block is finite
// from its first sample (recovery: 0 samples into the next block). Without the mend the NaN
// would stay in the recursive state for good.
TEST (MonoLowCrossover, NonFiniteBlockRecoversAtTheNextBlockStart)
{
    constexpr size_t block = 64;
    struct Case
    {
        const char* name;
        float left, right;
    };
    const Case cases[] { { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.1f },
                         { "+inf", std::numeric_limits<float>::infinity(), 0.1f },
                         { "-inf right", 0.1f, -std::numeric_limits<float>::infinity() } };

    for (bool mend : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << (mend ? " with" : " without") << " the mend");
            Crossover x (monoLowFrequency (0.8f));
            auto left = tone (60.0, 6 * block, 0.5f), right = tone (3000.0, 6 * block, 0.5f);
            left[2 * block + 10] = c.left;
            right[2 * block + 10] = c.right;

            for (size_t start = 0; start < left.size(); start += block)
            {
                for (size_t n = start; n < start + block; ++n)
                    processMonoLow (x.lowPass, x.highPass, left[n], right[n]);
                if (mend)
                    clearNonFiniteCrossoverState (x.lowPass, x.highPass);
            }

            EXPECT_TRUE (std::isnan (left[2 * block + 11]) || std::isinf (left[2 * block + 11]));
            EXPECT_EQ (allFinite (left, 3 * block) && allFinite (right, 3 * block), mend);
        }
}

TEST (MonoLowCrossover, MendClearsOnlyPoisonedSections)
{
    Crossover x (monoLowFrequency (0.8f));
    auto left = tone (60.0, 100, 0.5f), right = tone (90.0, 100, 0.5f);
    right[99] = std::numeric_limits<float>::quiet_NaN();
    x.run (left, right);

    const Biquad keptLow = x.lowPass[0][1];
    const Biquad keptHigh = x.highPass[0][1];
    clearNonFiniteCrossoverState (x.lowPass, x.highPass);

    // The left channel's sections never saw the NaN and keep their history bit for bit.
    EXPECT_EQ (std::memcmp (&x.lowPass[0][1], &keptLow, sizeof (Biquad)), 0);
    EXPECT_EQ (std::memcmp (&x.highPass[0][1], &keptHigh, sizeof (Biquad)), 0);
    for (int stage = 0; stage < 2; ++stage)
    {
        EXPECT_EQ (x.lowPass[1][stage].s1, 0.0);
        EXPECT_EQ (x.highPass[1][stage].s2, 0.0);
    }
}
