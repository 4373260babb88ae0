#include "dsp/Oversampler.h"
#include "dsp/OversamplerTaps.h"
#include "dsp/TransferCurves.h"

#include "FloatSteps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <vector>

namespace
{
using marvokin::Oversampler;
using marvokin::testsupport::floatStepsApart;

/*  The oversampler written out plainly, one host sample at a time: interpolate with the table
    scaled by L, shape each oversampled sample, keep the decimator's output for the first sample
    of each group. Deliberately naive, as the reference for the fast block path. */
using CurveFunction = float (*) (int curve, float x, double t, double oneMinusT);

/*  The curves spelled out with the C library's exp and tanh, as the chain's sound is defined. */
float libraryCurve (int curve, float x, double t, double oneMinusT)
{
    const double a = std::fabs ((double) x), s = x < 0 ? -1.0 : 1.0, u = (a - t) / oneMinusT;
    if (curve == marvokin::curveHard || a <= t)
        return marvokin::clipSample (curve, x, t, oneMinusT);
    return (float) (curve == marvokin::curveTanh ? s * (t + oneMinusT * std::tanh (u))
                                                 : s * (1.0 - oneMinusT * std::exp (-u)));
}

class ReferenceOversampler
{
public:
    explicit ReferenceOversampler (int factor, CurveFunction curveFunction = marvokin::clipSample) :
        curveFunction (curveFunction),
        l (factor),
        taps (factor == 4 ? std::span<const double> (marvokin::taps::taps4x)
                          : std::span<const double> (marvokin::taps::taps8x)),
        inputs (21, 0.0),
        shaped (taps.size(), 0.0f)
    {
    }

    float run (float x, int curve, double t)
    {
        // inputs[j] is the input of j host samples ago.
        inputs.insert (inputs.begin(), (double) x);
        inputs.pop_back();

        float oversampled[8];
        for (int p = 0; p < l; ++p)
        {
            double sum = 0.0;
            for (int j = 0; j < 21; ++j)
            {
                const size_t k = (size_t) (p + j * l);
                const double phaseTap = k < taps.size() ? taps[k] * l : 0.0;
                sum += phaseTap * inputs[(size_t) j];
            }
            oversampled[p] = curveFunction (curve, (float) sum, t, 1.0 - t);
        }

        // shaped holds the last N oversampled samples, oldest first.
        double sum = 0.0;
        for (int p = 0; p < l; ++p)
        {
            shaped.erase (shaped.begin());
            shaped.push_back (oversampled[p]);
            if (p == 0)
                for (size_t k = 0; k < taps.size(); ++k)
                    sum += taps[k] * (double) shaped[k];
        }
        return (float) sum;
    }

private:
    CurveFunction curveFunction;
    int l;
    std::span<const double> taps;
    std::vector<double> inputs;
    std::vector<float> shaped;
};

constexpr double defaultCeiling = 100.0 / 128.0;

// Same bits, or both not a number (NaN payloads may differ with the operand order the
// compiler picks for a commutative add).
bool sameSample (float a, float b)
{
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b) || (std::isnan (a) && std::isnan (b));
}

std::vector<float> noise (size_t n, float level, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& s : v)
        s = level * dist (rng);
    return v;
}

std::vector<float> processInBlocks (Oversampler& os, const std::vector<float>& in, std::span<const int> blockSizes,
                                    int curve, double t, bool inPlace = false)
{
    std::vector<float> out (in.size());
    if (inPlace)
        out = in;
    size_t pos = 0;
    for (size_t b = 0; pos < in.size(); ++b)
    {
        const int n = std::min (blockSizes[b % blockSizes.size()], (int) (in.size() - pos));
        os.process ((inPlace ? out : in).data() + pos, out.data() + pos, n, curve, t);
        pos += (size_t) n;
    }
    return out;
}

std::vector<float> runPerSample (Oversampler& os, const std::vector<float>& in, int curve, double t)
{
    std::vector<float> out;
    for (float x : in)
    {
        float oversampled[marvokin::kMaxOsFactor];
        os.upsample (x, oversampled);
        for (int p = 0; p < os.getFactor(); ++p)
            oversampled[p] = marvokin::clipSample (curve, oversampled[p], t, 1.0 - t);
        out.push_back (os.downsample (oversampled));
    }
    return out;
}

std::vector<float> runIdentity (int factor, const std::vector<float>& in)
{
    // Hard clipping with the ceiling near full scale leaves signals well below it untouched.
    Oversampler os (factor);
    std::vector<float> out (in.size());
    os.process (in.data(), out.data(), (int) in.size(), marvokin::curveHard, 127.0 / 128.0);
    return out;
}

double singleFilterGainDb (std::span<const double> taps, int factor, double ofNyquist)
{
    const double w = std::numbers::pi * ofNyquist / factor;
    std::complex<double> h;
    for (size_t n = 0; n < taps.size(); ++n)
        h += taps[n] * std::polar (1.0, -w * (double) n);
    return 20.0 * std::log10 (std::abs (h));
}

const int factors[] { 4, 8 };
} // namespace

TEST (Oversampler, BlockPathMatchesReferenceBitForBit)
{
    struct Level
    {
        float gain;
        double t;
    };
    // Below the ceiling, around it, 12 dB into it, far above it; ceilings exact in float and not.
    const Level levels[] { { 0.5f, defaultCeiling }, { 1.0f, defaultCeiling }, { 4.0f, defaultCeiling }, { 4.0f, 0.3 },
                           { 100.0f, 1.0 / 128.0 },  { 3.0f, 127.0 / 128.0 } };
    const int blockSizes[] { 512, 1, 7, 33, 31, 32, 64, 100, 3, 1000, 63, 65, 2, 4, 40, 128, 5 };

    for (int factor : factors)
        for (int curve : { marvokin::curveDefault, marvokin::curveHard, marvokin::curveTanh })
            for (const auto& level : levels)
            {
                SCOPED_TRACE (testing::Message() << "factor " << factor << " curve " << curve << " gain " << level.gain
                                                 << " t " << level.t);
                const auto in =
                    noise (4000, level.gain, (unsigned) (factor * 100 + curve * 10) + (unsigned) level.gain);

                ReferenceOversampler reference (factor);
                std::vector<float> expected;
                for (float x : in)
                    expected.push_back (reference.run (x, curve, level.t));

                Oversampler blocks (factor);
                const auto viaBlocks = processInBlocks (blocks, in, blockSizes, curve, level.t);
                Oversampler inPlace (factor);
                const auto viaBlocksInPlace = processInBlocks (inPlace, in, blockSizes, curve, level.t, true);
                Oversampler single (factor);
                const auto viaSamples = runPerSample (single, in, curve, level.t);

                // After a reset the same input gives the same output again, whatever the blocking.
                blocks.reset();
                const auto afterReset =
                    processInBlocks (blocks, in, std::span (blockSizes).subspan (5), curve, level.t);

                int mismatches = 0;
                for (size_t i = 0; i < in.size(); ++i)
                {
                    mismatches += sameSample (viaBlocks[i], expected[i]) ? 0 : 1;
                    mismatches += sameSample (viaBlocksInPlace[i], expected[i]) ? 0 : 1;
                    mismatches += sameSample (viaSamples[i], expected[i]) ? 0 : 1;
                    mismatches += sameSample (afterReset[i], expected[i]) ? 0 : 1;
                }
                EXPECT_EQ (mismatches, 0);
            }
}

// The curves' own exp and tanh against the C library's, through the whole oversampler: every
// output sample the same float or one float step away.
TEST (Oversampler, SoftCurvesWithinOneFloatStepOfTheLibraryCurves)
{
    const struct
    {
        float gain;
        double t;
    } levels[] { { 1.0f, defaultCeiling },
                 { 4.0f, defaultCeiling },
                 { 4.0f, 0.3 },
                 { 100.0f, 1.0 / 128.0 },
                 { 3.0f, 127.0 / 128.0 } };
    const int blockSizes[] { 512, 1, 7, 33, 64, 100, 3 };

    for (int factor : factors)
        for (int curve : { marvokin::curveDefault, marvokin::curveTanh })
            for (const auto& level : levels)
            {
                SCOPED_TRACE (testing::Message() << "factor " << factor << " curve " << curve << " gain " << level.gain
                                                 << " t " << level.t);
                const auto in = noise (8000, level.gain, (unsigned) (factor + curve * 10) + (unsigned) level.gain);
                ReferenceOversampler reference (factor, libraryCurve);
                Oversampler os (factor);
                const auto actual = processInBlocks (os, in, blockSizes, curve, level.t);
                for (size_t i = 0; i < in.size(); ++i)
                {
                    const float expected = reference.run (in[i], curve, level.t);
                    ASSERT_LE (floatStepsApart (actual[i], expected), 1)
                        << "sample " << i << ": " << actual[i] << " against " << expected;
                }
            }
}

TEST (Oversampler, BlockPathMatchesReferenceWithNonFiniteInput)
{
    for (int factor : factors)
        for (int curve : { marvokin::curveDefault, marvokin::curveHard, marvokin::curveTanh })
        {
            SCOPED_TRACE (testing::Message() << "factor " << factor << " curve " << curve);
            auto in = noise (600, 2.0f, 7);
            in[40] = std::numeric_limits<float>::quiet_NaN();
            in[200] = std::numeric_limits<float>::infinity();
            in[201] = -std::numeric_limits<float>::infinity();

            ReferenceOversampler reference (factor);
            Oversampler os (factor);
            const int blockSizes[] { 64, 37 };
            const auto actual = processInBlocks (os, in, blockSizes, curve, defaultCeiling);
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_TRUE (sameSample (actual[i], reference.run (in[i], curve, defaultCeiling))) << "sample " << i;
        }
}

namespace
{
/** A stereo pair through two oversamplers clipped linked: in blocks of the given sizes (repeated),
    or one host sample at a time with upsample, clipLinked and downsample when blockSizes is empty. */
struct LinkedPair
{
    Oversampler left, right;

    explicit LinkedPair (int factor) :
        left (factor),
        right (factor)
    {
    }

    void run (const std::vector<float>& inLeft, const std::vector<float>& inRight, std::vector<float>& outLeft,
              std::vector<float>& outRight, std::span<const int> blockSizes, int curve, double t)
    {
        const size_t begin = outLeft.size();
        outLeft.resize (begin + inLeft.size());
        outRight.resize (begin + inLeft.size());
        if (blockSizes.empty())
        {
            for (size_t i = 0; i < inLeft.size(); ++i)
            {
                float l[marvokin::kMaxOsFactor], r[marvokin::kMaxOsFactor];
                left.upsample (inLeft[i], l);
                right.upsample (inRight[i], r);
                for (int p = 0; p < left.getFactor(); ++p)
                    marvokin::clipLinked (curve, l[p], r[p], t, 1.0 - t);
                outLeft[begin + i] = left.downsample (l);
                outRight[begin + i] = right.downsample (r);
            }
            return;
        }
        size_t pos = 0;
        for (size_t b = 0; pos < inLeft.size(); ++b)
        {
            const int n = std::min (blockSizes[b % blockSizes.size()], (int) (inLeft.size() - pos));
            Oversampler::processLinked (left, right, inLeft.data() + pos, inRight.data() + pos,
                                        outLeft.data() + begin + pos, outRight.data() + begin + pos, n, curve, t);
            pos += (size_t) n;
        }
    }
};

int mismatches (const std::vector<float>& a, const std::vector<float>& b)
{
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        count += sameSample (a[i], b[i]) ? 0 : 1;
    return count;
}
} // namespace

// Linked: the block path against the per-sample calls (upsample of both channels, clipLinked on
// each pair of oversampled samples, downsample of both), bit for bit whatever the blocking, with
// either channel the louder one by turns and with samples that are not finite.
TEST (Oversampler, LinkedBlockPathMatchesPerSampleCallsBitForBit)
{
    const struct
    {
        float gain;
        double t;
    } levels[] { { 0.5f, defaultCeiling }, { 4.0f, defaultCeiling }, { 100.0f, 1.0 / 128.0 }, { 3.0f, 127.0 / 128.0 } };
    const int blockSizes[] { 512, 1, 7, 33, 31, 64, 100, 3, 1000, 63, 65, 2, 4, 40, 128, 5 };

    for (int factor : factors)
        for (int curve : { marvokin::curveDefault, marvokin::curveHard, marvokin::curveTanh })
            for (const auto& level : levels)
                for (bool nonFinite : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << "factor " << factor << " curve " << curve << " gain "
                                                     << level.gain << " t " << level.t << " non-finite " << nonFinite);
                    const auto left = noise (4000, level.gain, 11);
                    auto right = noise (4000, level.gain, 12);
                    for (size_t i = 0; i < right.size(); ++i)
                        right[i] += 0.7f * left[i]; // partly correlated, partly louder
                    if (nonFinite)
                    {
                        right[300] = std::numeric_limits<float>::quiet_NaN();
                        right[1200] = std::numeric_limits<float>::infinity();
                        right[2000] = -std::numeric_limits<float>::infinity();
                        right[2500] = std::numeric_limits<float>::infinity();
                    }

                    std::vector<float> expectedLeft, expectedRight, left1, right1;
                    LinkedPair reference (factor), blocks (factor);
                    reference.run (left, right, expectedLeft, expectedRight, {}, curve, level.t);
                    blocks.run (left, right, left1, right1, blockSizes, curve, level.t);

                    // After a reset the same again, blocked differently.
                    blocks.left.reset();
                    blocks.right.reset();
                    std::vector<float> left2, right2;
                    blocks.run (left, right, left2, right2, std::span (blockSizes).subspan (4), curve, level.t);

                    EXPECT_EQ (mismatches (left1, expectedLeft) + mismatches (right1, expectedRight), 0);
                    EXPECT_EQ (mismatches (left2, expectedLeft) + mismatches (right2, expectedRight), 0);
                }
}

// A change of basis of two oversamplers' histories (mid and side here) in the middle of a run
// leaves the block path and the per-sample calls with the same state: what follows comes out the
// same, whichever path ran before and after it.
TEST (Oversampler, MappedHistoriesGoOnAlikeInEitherPath)
{
    const auto toMidSide = [] (float& a, float& b)
    {
        const float mid = (a + b) * 0.5f;
        b = (a - b) * 0.5f;
        a = mid;
    };
    const auto before = noise (300, 2.0f, 5), after = noise (300, 2.0f, 6);
    const int blocks[] { 64, 37 };
    const std::span<const int> perSample {};

    for (int factor : factors)
        for (bool blocksBefore : { false, true })
            for (bool blocksAfter : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "factor " << factor << " blocks before " << blocksBefore
                                                 << " blocks after " << blocksAfter);
                LinkedPair a (factor), b (factor);
                std::vector<float> outA[2], outB[2];
                // a: per-sample calls throughout; b: the paths chosen.
                for (auto* os : { &a, &b })
                {
                    auto& out = os == &a ? outA : outB;
                    std::vector<float> l, r;
                    for (size_t i = 0; i < before.size(); ++i)
                        l.push_back (before[i]), r.push_back (-0.5f * before[(i * 7) % before.size()]);
                    os->run (l, r, out[0], out[1], os == &b && blocksBefore ? blocks : perSample, marvokin::curveHard,
                             defaultCeiling);
                    Oversampler::mapHistories (os->left, os->right, toMidSide);
                    os->run (after, before, out[0], out[1], os == &b && blocksAfter ? blocks : perSample,
                             marvokin::curveTanh, defaultCeiling);
                }
                EXPECT_EQ (mismatches (outB[0], outA[0]) + mismatches (outB[1], outA[1]), 0);
            }
}

TEST (Oversampler, ResetForgetsAllHistory)
{
    const auto warmUp = noise (300, 3.0f, 1);
    const auto in = noise (200, 0.7f, 2);
    for (int factor : factors)
    {
        SCOPED_TRACE (factor);
        Oversampler fresh (factor);
        std::vector<float> expected (in.size());
        fresh.process (in.data(), expected.data(), (int) in.size(), marvokin::curveTanh, defaultCeiling);

        Oversampler used (factor);
        std::vector<float> scratch (warmUp.size());
        used.process (warmUp.data(), scratch.data(), (int) warmUp.size(), marvokin::curveTanh, defaultCeiling);
        used.reset();
        EXPECT_EQ (used.getUpPos(), 0);
        EXPECT_EQ (used.getDownPos(), 0);

        const auto perSample = runPerSample (used, in, marvokin::curveTanh, defaultCeiling);
        used.reset();
        std::vector<float> block (in.size());
        used.process (in.data(), block.data(), (int) in.size(), marvokin::curveTanh, defaultCeiling);

        EXPECT_EQ (perSample, expected);
        EXPECT_EQ (block, expected);
    }
}

TEST (Oversampler, PositionsStepOncePerHostSample)
{
    for (int factor : factors)
    {
        SCOPED_TRACE (factor);
        const int numTaps = 20 * factor + 1;
        Oversampler os (factor);
        float oversampled[marvokin::kMaxOsFactor] {};
        for (int n = 1; n <= 50; ++n)
        {
            os.upsample (0.1f, oversampled);
            EXPECT_EQ (os.getUpPos(), (21 - n % 21) % 21) << "host sample " << n; // 20, 19, ..., 0, 20
            os.downsample (oversampled);
            EXPECT_EQ (os.getDownPos(), n * factor % numTaps) << "host sample " << n;
        }

        // The block path leaves the positions where the per-sample calls would.
        const auto in = noise (101, 0.5f, 3);
        std::vector<float> out (in.size());
        Oversampler block (factor);
        block.process (in.data(), out.data(), (int) in.size(), marvokin::curveHard, defaultCeiling);
        EXPECT_EQ (block.getUpPos(), (21 - 101 % 21) % 21);
        EXPECT_EQ (block.getDownPos(), 101 * factor % numTaps);
    }
}

TEST (Oversampler, ImpulseComesOutSymmetricAndCentredTwentySamplesLate)
{
    constexpr float height = 0.5f;
    for (int factor : factors)
    {
        SCOPED_TRACE (factor);
        std::vector<float> in (64, 0.0f);
        in[0] = height;
        const auto out = runIdentity (factor, in);

        double sum = 0.0, moment = 0.0;
        for (size_t n = 0; n < out.size(); ++n)
        {
            sum += out[n];
            moment += (double) n * out[n];
        }
        EXPECT_NEAR (sum, height, 1e-6);
        EXPECT_NEAR (moment / sum, 20.0, 1e-6);

        for (int k = 1; k <= 20; ++k)
        {
            EXPECT_LT (std::fabs (out[(size_t) (20 - k)]), std::fabs (out[20])) << k;
            EXPECT_NEAR (out[(size_t) (20 - k)], out[(size_t) (20 + k)], 1e-8) << k;
        }
        for (size_t n = 41; n < out.size(); ++n)
            EXPECT_EQ (out[n], 0.0f) << n;
    }
}

TEST (Oversampler, ConstantInputSettlesToItsValue)
{
    constexpr float level = 0.3f;
    for (int factor : factors)
    {
        SCOPED_TRACE (factor);
        const auto out = runIdentity (factor, std::vector<float> (200, level));
        EXPECT_GT (std::fabs (out[20] - level), 1e-3f) << "the step is still rising while the windows fill";
        for (size_t n = 41; n < out.size(); ++n)
            ASSERT_NEAR (out[n], level, level * 2e-6) << n;
    }
}

TEST (Oversampler, FilterPairResponseAtNamedFrequencies)
{
    struct Point
    {
        double ofNyquist, pairDb, toleranceDb;
    };
    // Each filter halves at the host Nyquist frequency; the pair is the square of one.
    const Point points[] { { 0.25, 0.0, 1e-4 }, { 0.5, 0.0, 1e-3 },    { 0.8, -0.55, 0.01 },
                           { 0.9, -3.5, 0.02 }, { 1.0, -12.04, 0.01 }, { 1.2, -60.0, 1.0 } };

    for (int factor : factors)
    {
        const std::span<const double> taps = factor == 4 ? std::span<const double> (marvokin::taps::taps4x)
                                                         : std::span<const double> (marvokin::taps::taps8x);
        for (const auto& point : points)
        {
            SCOPED_TRACE (testing::Message() << "factor " << factor << " at " << point.ofNyquist << " fN");
            EXPECT_NEAR (2.0 * singleFilterGainDb (taps, factor, point.ofNyquist), point.pairDb, point.toleranceDb);
        }

        // Stop band: about -126 dB per filter from twice the host Nyquist frequency on.
        for (double f = 2.0; f <= factor; f += 0.0625)
            EXPECT_LT (singleFilterGainDb (taps, factor, f), -120.0) << "factor " << factor << " at " << f << " fN";
    }
}

TEST (Oversampler, CosineThroughTheIdentityPathLosesNamedAmounts)
{
    // The decimator folds the interpolator's image at 2 fN - f back onto f, in phase with a
    // cosine that peaks at sample 0, so near fN the loss is less than the pair's response.
    struct Point
    {
        double ofNyquist, lossDb;
    };
    const Point points[] { { 0.25, 0.0 }, { 0.5, 0.0 }, { 0.8, 0.54 }, { 0.9, 3.08 }, { 1.0, 6.02 } };
    constexpr float amplitude = 0.25f;
    constexpr size_t length = 2000, settle = 100;

    for (int factor : factors)
        for (const auto& point : points)
        {
            SCOPED_TRACE (testing::Message() << "factor " << factor << " at " << point.ofNyquist << " fN");
            const double w = std::numbers::pi * point.ofNyquist;
            std::vector<float> in (length);
            for (size_t n = 0; n < length; ++n)
                in[n] = amplitude * (float) std::cos (w * (double) n);

            const auto out = runIdentity (factor, in);
            double outEnergy = 0.0, idealEnergy = 0.0;
            for (size_t n = settle; n < length; ++n)
            {
                const double ideal = amplitude * std::cos (w * (double) (n - 20));
                outEnergy += (double) out[n] * out[n];
                idealEnergy += ideal * ideal;
            }
            EXPECT_NEAR (-10.0 * std::log10 (outEnergy / idealEnergy), point.lossDb, 0.01);
        }
}
