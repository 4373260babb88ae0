#include "dsp/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{
using namespace marvokin;

constexpr double sampleRates[] { 44100.0, 48000.0, 96000.0 };
constexpr double tolerance = 0.1; // LU, what the meter-conformance cases allow

/** A piece of a 1 kHz stereo test signal: `seconds` of sine at `dbfs` peak level (or silence). */
struct Segment
{
    double seconds;
    double dbfs; // -INFINITY for silence
};

std::vector<float> toneSequence (double sampleRate, std::initializer_list<Segment> segments)
{
    std::vector<float> v;
    for (const auto& seg : segments)
    {
        const auto length = (size_t) std::lround (seg.seconds * sampleRate);
        const double amplitude = std::isinf (seg.dbfs) ? 0.0 : std::pow (10.0, seg.dbfs / 20.0);
        for (size_t n = 0; n < length; ++n)
        {
            const double t = (double) v.size() / sampleRate;
            v.push_back ((float) (amplitude * std::sin (2.0 * std::numbers::pi * 1000.0 * t)));
        }
    }
    return v;
}

/** Both readings after every step, with the same signal on both channels. */
struct Readings
{
    std::vector<float> momentary, shortTerm;
};

Readings measure (double sampleRate, const std::vector<float>& signal, bool stereo = true)
{
    LoudnessMeter meter;
    meter.prepare (sampleRate);
    const int step = (int) std::lround (sampleRate / LoudnessMeter::kStepsPerSecond);
    Readings r;
    for (size_t at = 0; at + (size_t) step <= signal.size(); at += (size_t) step)
    {
        meter.process (signal.data() + at, stereo ? signal.data() + at : nullptr, step);
        r.momentary.push_back (meter.momentaryLufs());
        r.shortTerm.push_back (meter.shortTermLufs());
    }
    return r;
}

float maxOf (const std::vector<float>& v)
{
    return *std::max_element (v.begin(), v.end());
}

// The analogue-derived design at 48 kHz against the coefficients published with the standard.
TEST (KWeighting, At48kHzEqualsThePublishedTable)
{
    KWeighting k;
    k.design (48000.0);
    EXPECT_NEAR (k.shelf.b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR (k.shelf.b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR (k.shelf.b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR (k.shelf.a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR (k.shelf.a2, 0.73248077421585, 1e-9);
    EXPECT_EQ (k.highPass.b0, 1.0);
    EXPECT_EQ (k.highPass.b1, -2.0);
    EXPECT_EQ (k.highPass.b2, 1.0);
    EXPECT_NEAR (k.highPass.a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR (k.highPass.a2, 0.99007225036621, 1e-9);
}

double responseDb (const Biquad& b, double hz, double sampleRate)
{
    const auto z = std::polar (1.0, -2.0 * std::numbers::pi * hz / sampleRate); // z^-1
    const auto h = (b.b0 + b.b1 * z + b.b2 * z * z) / (1.0 + b.a1 * z + b.a2 * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

// Designed for the actual rate: the response matches the 48 kHz one over the audible band,
// where reusing the 48 kHz coefficients at 44.1 kHz would move the shelf and the high-pass by 9 %.
TEST (KWeighting, SameResponseAtEveryRate)
{
    KWeighting reference;
    reference.design (48000.0);
    for (double rate : { 44100.0, 88200.0, 96000.0, 192000.0, 768000.0 })
    {
        KWeighting k;
        k.design (rate);
        for (double hz : { 20.0, 38.0, 100.0, 1000.0, 1700.0, 4000.0, 10000.0, 16000.0 })
        {
            const double expected =
                responseDb (reference.shelf, hz, 48000.0) + responseDb (reference.highPass, hz, 48000.0);
            const double got = responseDb (k.shelf, hz, rate) + responseDb (k.highPass, hz, rate);
            // The bilinear transform warps frequencies near Nyquist differently at each rate.
            EXPECT_NEAR (got, expected, hz > 10000.0 ? 0.25 : 0.05) << rate << " Hz rate, " << hz << " Hz";
        }
    }
}

// A stereo 1 kHz sine reads its peak level in LUFS, momentary and short-term alike.
TEST (LoudnessMeter, SteadySineReadsItsLevel)
{
    for (double rate : sampleRates)
        for (double dbfs : { -23.0, -33.0, -6.0, -60.0 })
        {
            const auto r = measure (rate, toneSequence (rate, { { 5.0, dbfs } }));
            EXPECT_NEAR (r.momentary.back(), dbfs, tolerance) << rate << " Hz, " << dbfs << " dBFS";
            EXPECT_NEAR (r.shortTerm.back(), dbfs, tolerance) << rate << " Hz, " << dbfs << " dBFS";
        }
}

// One channel carries half the energy of two.
TEST (LoudnessMeter, MonoIsOneChannel)
{
    const auto r = measure (48000.0, toneSequence (48000.0, { { 4.0, -23.0 } }), false);
    EXPECT_NEAR (r.shortTerm.back(), -23.0 - 10.0 * std::log10 (2.0), tolerance);
}

// Bursts of 1.34 s at -20 dBFS and 1.66 s at -30 dBFS: every 3 s window holds one of each, so
// the short-term reading stays at -23 LUFS once the first window is full.
TEST (LoudnessMeter, ShortTermIsConstantOverAlternatingBursts)
{
    for (double rate : sampleRates)
    {
        std::vector<float> signal;
        for (int i = 0; i < 5; ++i)
        {
            const auto period = toneSequence (rate, { { 1.34, -20.0 }, { 1.66, -30.0 } });
            signal.insert (signal.end(), period.begin(), period.end());
        }
        const auto r = measure (rate, signal);
        for (size_t s = LoudnessMeter::kShortTermSteps; s < r.shortTerm.size(); ++s)
            ASSERT_NEAR (r.shortTerm[s], -23.0, tolerance) << rate << " Hz, step " << s;
    }
}

// A single burst as long as the window, anywhere in time and at any level, peaks at its level:
// 3 s for short-term, 400 ms for momentary. Half as long, it peaks half the energy lower
// (10 log10 2, about 3 LU), which a window shorter than it should be would not show. Offsets
// fall between the meter's 10 ms steps.
TEST (LoudnessMeter, BurstAsLongAsTheWindowPeaksAtItsLevel)
{
    const double halfEnergyDb = 10.0 * std::log10 (0.5);
    for (double rate : sampleRates)
        for (double offset : { 0.0, 0.0137, 1.2345 })
            for (double dbfs : { -38.0, -23.0, -19.0 })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, +" << offset << " s, " << dbfs << " dBFS");
                const auto burst = [&] (double seconds) {
                    return measure (
                        rate, toneSequence (rate, { { offset, -INFINITY }, { seconds, dbfs }, { 0.2, -INFINITY } }));
                };

                EXPECT_NEAR (maxOf (burst (3.0).shortTerm), dbfs, tolerance);
                EXPECT_NEAR (maxOf (burst (1.5).shortTerm), dbfs + halfEnergyDb, tolerance);
                EXPECT_NEAR (maxOf (burst (0.4).momentary), dbfs, tolerance);
                EXPECT_NEAR (maxOf (burst (0.2).momentary), dbfs + halfEnergyDb, tolerance);
            }
}

// Silence reads the floor; a NaN in the input neither sticks nor poisons later readings.
TEST (LoudnessMeter, SilenceAndNonFiniteInput)
{
    auto signal = toneSequence (48000.0, { { 1.0, -INFINITY } });
    EXPECT_EQ (maxOf (measure (48000.0, signal).shortTerm), LoudnessMeter::kFloorLufs);

    signal = toneSequence (48000.0, { { 0.5, -23.0 }, { 4.0, -23.0 } });
    signal[1000] = NAN;
    const auto r = measure (48000.0, signal);
    EXPECT_TRUE (std::all_of (r.momentary.begin(), r.momentary.end(), [] (float v) { return std::isfinite (v); }));
    EXPECT_NEAR (r.shortTerm.back(), -23.0, tolerance);
}

} // namespace

namespace
{
// Two meters fed side by side read exactly what each reads on its own, after every step, over
// blocks that straddle the steps, with stereo and mono signals, and after one of them was reset
// out of step with the other.
TEST (LoudnessMeter, PairReadsWhatEachReadsAlone)
{
    constexpr double rate = 44100.0;
    const auto tone = toneSequence (rate, { { 1.5, -18.0 }, { 0.5, -40.0 } });
    std::vector<float> noise (tone.size());
    unsigned state = 1;
    for (auto& v : noise)
        v = (float) ((state = state * 1664525u + 1013904223u) >> 8) / (float) (1u << 24) - 0.5f;

    for (bool monoSecond : { false, true })
    {
        LoudnessMeter pairA, pairB, aloneA, aloneB;
        for (auto* m : { &pairA, &pairB, &aloneA, &aloneB })
            m->prepare (rate);

        size_t at = 0;
        for (int block = 0; at < tone.size(); ++block)
        {
            if (block == 40) // out of step from here: the pair falls back to one meter at a time
            {
                pairB.reset();
                aloneB.reset();
            }
            const int n = (int) std::min<size_t> (tone.size() - at, (size_t) (1 + (block * 97) % 700));
            const float* bRight = monoSecond ? nullptr : tone.data() + at;
            LoudnessMeter::processPair (pairA, tone.data() + at, noise.data() + at, pairB, noise.data() + at, bRight,
                                        n);
            aloneA.process (tone.data() + at, noise.data() + at, n);
            aloneB.process (noise.data() + at, bRight, n);
            at += (size_t) n;

            ASSERT_EQ (pairA.momentaryLufs(), aloneA.momentaryLufs()) << "block " << block;
            ASSERT_EQ (pairA.shortTermLufs(), aloneA.shortTermLufs()) << "block " << block;
            ASSERT_EQ (pairB.momentaryLufs(), aloneB.momentaryLufs()) << "block " << block;
            ASSERT_EQ (pairB.shortTermLufs(), aloneB.shortTermLufs()) << "block " << block;
        }
        EXPECT_GT (pairB.shortTermLufs(), LoudnessMeter::kFloorLufs);
    }
}
} // namespace
