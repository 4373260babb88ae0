// The vector math's lanes are always inlined; no vector crosses a call boundary.
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "dsp/TransferCurves.h"
#include "dsp/VectorMath.h"

#include "FloatSteps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
namespace vmath = marvokin::vmath;
using marvokin::testsupport::floatStepsApart;

typedef double Doubles2 __attribute__ ((vector_size (2 * sizeof (double))));
typedef double Doubles4 __attribute__ ((vector_size (4 * sizeof (double))));

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double quietNan = std::numeric_limits<double>::quiet_NaN();

// Steps between two doubles of the same sign: the distance of their bit patterns.
int64_t stepsApart (double a, double b)
{
    if (a == b)
        return 0;
    const auto x = std::bit_cast<int64_t> (a), y = std::bit_cast<int64_t> (b);
    return x > y ? x - y : y - x;
}

// How far `value` lies from a long double reference, in steps of the doubles around `value`: below
// 1 when `value` is one of the two doubles that bracket the reference.
double stepsFromExact (double value, long double reference)
{
    const double step = std::nextafter (std::fabs (value), infinity) - std::fabs (value);
    return (double) (std::fabs ((long double) value - reference) / step);
}

// Arguments over the whole range that the curves can reach and beyond: an even grid, a dense
// grid where the results change fastest, random values, and every binade down to subnormals.
std::vector<double> denseArguments (double low, double high)
{
    std::vector<double> v;
    constexpr int gridPoints = 1'000'000;
    for (int i = 0; i <= gridPoints; ++i)
        v.push_back (low + (high - low) * i / gridPoints);
    for (int i = 0; i <= gridPoints; ++i)
        v.push_back (-4.0 + 8.0 * i / gridPoints);
    std::mt19937_64 rng (17);
    std::uniform_real_distribution<double> dist (-40.0, 40.0);
    for (int i = 0; i < gridPoints; ++i)
        v.push_back (dist (rng));
    for (int e = -1074; e <= 10; ++e)
        for (int k = 0; k < 16; ++k)
            for (double sign : { 1.0, -1.0 })
                v.push_back (sign * std::ldexp (1.0 + k / 16.0, e));
    return v;
}

struct Worst
{
    double error = 0.0, at = 0.0;
    void take (double e, double x)
    {
        if (e > error)
        {
            error = e;
            at = x;
        }
    }
};

// exp or tanh of every argument, computed in vectors of type V (lanes beyond a whole vector
// are left out).
template <class V>
[[gnu::always_inline]] inline void inLanes (bool tanh, const std::vector<double>& in, std::vector<double>& out)
{
    out.resize (in.size());
    for (size_t i = 0; i + sizeof (V) / sizeof (double) <= in.size(); i += sizeof (V) / sizeof (double))
    {
        V v;
        std::memcpy (&v, in.data() + i, sizeof (v));
        v = tanh ? vmath::tanh (v) : vmath::exp (v);
        std::memcpy (out.data() + i, &v, sizeof (v));
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    #define MARVOKIN_TEST_AVX2 1
// The same lanes compiled for AVX2, as the oversampler's kernel uses them on such processors.
[[gnu::target ("avx2")]] void lanesAvx2 (bool tanh, const std::vector<double>& in, std::vector<double>& out)
{
    inLanes<Doubles4> (tanh, in, out);
}
#else
    #define MARVOKIN_TEST_AVX2 0
#endif

bool sameBits (double a, double b)
{
    return std::bit_cast<uint64_t> (a) == std::bit_cast<uint64_t> (b) || (std::isnan (a) && std::isnan (b));
}
} // namespace

TEST (VectorMath, ExpWithinOneStepOfTheCLibrary)
{
    Worst againstLibrary, againstExact;
    for (double x : denseArguments (-750.0, 712.0))
    {
        const double y = vmath::exp (x);
        againstLibrary.take ((double) stepsApart (y, std::exp (x)), x);
        if (std::isnormal (y))
            againstExact.take (stepsFromExact (y, std::exp ((long double) x)), x);
    }
    EXPECT_LE (againstLibrary.error, 1.0) << "at " << againstLibrary.at;
    // Within one step of the exact value: one of the two doubles around it.
    EXPECT_LT (againstExact.error, 1.0) << "at " << againstExact.at;
}

TEST (VectorMath, TanhWithinThreeStepsOfTheCLibraryAndOneOfTheExactValue)
{
    // The C library's own tanh is up to about two steps off, so against it the two may differ
    // by three; against the exact value this one stays within about one (a step and a half).
    Worst againstLibrary, againstExact;
    for (double x : denseArguments (-30.0, 30.0))
    {
        const double y = vmath::tanh (x);
        againstLibrary.take ((double) stepsApart (y, std::tanh (x)), x);
        if (std::isnormal (y))
            againstExact.take (stepsFromExact (y, std::tanh ((long double) x)), x);
    }
    EXPECT_LE (againstLibrary.error, 3.0) << "at " << againstLibrary.at;
    // Closer to the exact value than the C library's own, which is up to two steps off.
    EXPECT_LT (againstExact.error, 2.0) << "at " << againstExact.at;
}

// The Tanh curve's shorter tanh: within a few 1e-16 of the exact value (absolute), in lanes
// as on its own, 1 at the far end, and a NaN stays one.
TEST (VectorMath, TanhOfNonNegativeIsWithinAFewE16OfTheExactValue)
{
    Worst againstExact;
    for (double x : denseArguments (0.0, 30.0))
        if (x >= 0.0)
        {
            const double y = vmath::tanhOfNonNegative (x);
            againstExact.take ((double) std::fabs ((long double) y - std::tanh ((long double) x)), x);
            const Doubles4 in { x, x * 0.5, x * 0.25, x * 2.0 };
            const Doubles4 lanes = vmath::tanhOfNonNegative (in);
            for (int q = 0; q < 4; ++q)
                ASSERT_TRUE (sameBits (lanes[q], vmath::tanhOfNonNegative (in[q]))) << "at " << in[q] << " in a lane";
        }
    EXPECT_LT (againstExact.error, 4e-16) << "at " << againstExact.at;

    for (double x : { 20.0, 40.0, 1e300, infinity })
        EXPECT_EQ (vmath::tanhOfNonNegative (x), 1.0) << "at " << x;
    EXPECT_EQ (vmath::tanhOfNonNegative (0.0), 0.0);
    EXPECT_TRUE (std::isnan (vmath::tanhOfNonNegative (quietNan)));
}

TEST (VectorMath, RangeEndsAndNonFiniteValues)
{
    const double denormalMin = std::numeric_limits<double>::denorm_min();
    const struct
    {
        double x, expected;
    } expCases[] { { 0.0, 1.0 },
                   { -0.0, 1.0 },
                   { -infinity, 0.0 },
                   { infinity, infinity },
                   { -745.2, 0.0 },
                   { -1e300, 0.0 },
                   { 709.8, infinity },
                   { 1e300, infinity },
                   { -745.1, std::exp (-745.1) },
                   { -708.5, std::exp (-708.5) },
                   { 709.7, std::exp (709.7) } },
        tanhCases[] { { 0.0, 0.0 },
                      { -0.0, -0.0 },
                      { infinity, 1.0 },
                      { -infinity, -1.0 },
                      { 20.0, 1.0 },
                      { -1e300, -1.0 },
                      { 1e-300, 1e-300 },
                      { denormalMin, denormalMin },
                      { -denormalMin, -denormalMin } };

    for (const auto& c : expCases)
        EXPECT_TRUE (sameBits (vmath::exp (c.x), c.expected)) << "exp " << c.x << " gives " << vmath::exp (c.x);
    for (const auto& c : tanhCases)
        EXPECT_TRUE (sameBits (vmath::tanh (c.x), c.expected)) << "tanh " << c.x << " gives " << vmath::tanh (c.x);

    EXPECT_TRUE (std::isnan (vmath::exp (quietNan)));
    EXPECT_TRUE (std::isnan (vmath::exp (-quietNan)));
    EXPECT_TRUE (std::isnan (vmath::tanh (quietNan)));
    EXPECT_TRUE (std::isnan (vmath::tanh (-quietNan)));
}

// The Default curve's cheaper e^x: exp's own bits from -40 up to 0, in lanes as on its own;
// e^-40 below, where the curve cannot tell the difference; a NaN stays one.
TEST (VectorMath, ExpOfNonPositiveIsExpDownToMinus40)
{
    for (double x : denseArguments (-40.0, 0.0))
        if (x >= -40.0 && x <= 0.0)
        {
            ASSERT_TRUE (sameBits (vmath::expOfNonPositive (x), vmath::exp (x))) << "at " << x;
            const Doubles4 in { x, x * 0.5, x * 0.25, 0.0 };
            const Doubles4 lanes = vmath::expOfNonPositive (in);
            for (int q = 0; q < 4; ++q)
                ASSERT_TRUE (sameBits (lanes[q], vmath::exp (in[q]))) << "at " << in[q] << " in a lane";
        }
    for (double x : { -40.0000001, -745.0, -1e300, -infinity })
        EXPECT_TRUE (sameBits (vmath::expOfNonPositive (x), vmath::exp (-40.0))) << "at " << x;
    EXPECT_TRUE (std::isnan (vmath::expOfNonPositive (quietNan)));
}

TEST (VectorMath, LanesGiveTheScalarResultsBitForBit)
{
    auto in = denseArguments (-750.0, 712.0);
    for (double x : { quietNan, infinity, -infinity, 0.0, -0.0 })
        in.insert (in.begin() + 1, x);
    in.resize (in.size() / 4 * 4);

    std::vector<double> scalarExp, scalarTanh;
    for (double x : in)
    {
        scalarExp.push_back (vmath::exp (x));
        scalarTanh.push_back (vmath::tanh (x));
    }

    const auto expectSame = [&] (const std::vector<double>& lanes, const std::vector<double>& scalar, const char* what)
    {
        int mismatches = 0;
        for (size_t i = 0; i < in.size(); ++i)
            mismatches += sameBits (lanes[i], scalar[i]) ? 0 : 1;
        EXPECT_EQ (mismatches, 0) << what;
    };

    std::vector<double> lanes;
    inLanes<Doubles2> (false, in, lanes);
    expectSame (lanes, scalarExp, "exp, 2 lanes");
    inLanes<Doubles4> (false, in, lanes);
    expectSame (lanes, scalarExp, "exp, 4 lanes");
    inLanes<Doubles2> (true, in, lanes);
    expectSame (lanes, scalarTanh, "tanh, 2 lanes");
    inLanes<Doubles4> (true, in, lanes);
    expectSame (lanes, scalarTanh, "tanh, 4 lanes");

#if MARVOKIN_TEST_AVX2
    if (__builtin_cpu_supports ("avx2"))
    {
        lanesAvx2 (false, in, lanes);
        expectSame (lanes, scalarExp, "exp, AVX2");
        lanesAvx2 (true, in, lanes);
        expectSame (lanes, scalarTanh, "tanh, AVX2");
    }
#endif
}

// The soft curves against the same formulas with the C library's exp and tanh: every sample the
// same float or one float step away, from just above the ceiling to the largest floats. One step
// is what two correct roundings of one formula may differ by; how many samples land one step off
// depends on the C library's own rounding, so it is not counted.
TEST (VectorMath, SoftCurvesWithinOneFloatStepOfTheCLibrary)
{
    const auto libraryCurve = [] (int curve, float x, double t)
    {
        const double a = std::fabs ((double) x), k = 1.0 - t, s = x < 0 ? -1.0 : 1.0;
        const double u = (a - t) / k;
        return (float) (curve == marvokin::curveTanh ? s * (t + k * std::tanh (u)) : s * (1.0 - k * std::exp (-u)));
    };

    for (int steps : { 1, 64, 100, 127 })
        for (int curve : { marvokin::curveDefault, marvokin::curveTanh })
        {
            SCOPED_TRACE (testing::Message() << "steps " << steps << " curve " << curve);
            const double t = marvokin::ceilingForSteps (steps);
            for (float a = std::nextafter ((float) t, 2.0f); a < 3e38f; a = a < 4.0f ? a + 1.0f / 65536 : a * 1.001f)
                for (float x : { a, -a })
                {
                    const float y = marvokin::clipSample (curve, x, t, 1.0 - t), expected = libraryCurve (curve, x, t);
                    ASSERT_LE (floatStepsApart (y, expected), 1) << "at " << x;
                }

            // The limits at infinity, and a NaN stays one.
            EXPECT_EQ (marvokin::clipSample (curve, std::numeric_limits<float>::infinity(), t, 1.0 - t), 1.0f);
            EXPECT_EQ (marvokin::clipSample (curve, -std::numeric_limits<float>::infinity(), t, 1.0 - t), -1.0f);
            EXPECT_TRUE (
                std::isnan (marvokin::clipSample (curve, std::numeric_limits<float>::quiet_NaN(), t, 1.0 - t)));
        }
}

// The Default curve with its short exp gives the bits it would give with the full exp, on every
// float above the ceiling, at four ceilings. Every positive float is tried up to where the exponent
// passes -40 (the curve is odd, its sign put back afterwards: negative ones are sampled); above
// that the short exp holds e^-40 and the full one less, and both curves are exactly 1.0, as
// (1 - t) e^-40 < 2^-54 rounds away against 1.0: that stretch is sampled, up to the largest float.
TEST (VectorMath, DefaultCurveWithTheShortExpIsBitExactWithTheFullExpAboveTheCeiling)
{
    for (int steps : { 1, 64, 100, 127 })
    {
        SCOPED_TRACE (testing::Message() << "steps " << steps);
        const double t = marvokin::ceilingForSteps (steps), k = 1.0 - t;
        const auto withFullExp = [&] (float x)
        {
            // As softCurveAbove computes it, with the full exp.
            const double u = (std::fabs ((double) x) - t) * (1.0 / k);
            return std::copysign (1.0 - k * vmath::exp (-u), (double) x);
        };
        const auto withShortExp = [&] (float x)
        { return marvokin::softCurveAbove (marvokin::curveDefault, (double) x, t, k); };

        // Positive floats in order are their bit patterns in order.
        const float lastExact = (float) (t + 40.0 * k) * 1.01f;
        const auto first = std::bit_cast<uint32_t> (std::nextafter ((float) t, 2.0f)),
                   last = std::bit_cast<uint32_t> (lastExact);
        for (uint32_t bits = first; bits <= last; ++bits)
        {
            const float x = std::bit_cast<float> (bits);
            if (! sameBits (withShortExp (x), withFullExp (x)))
                FAIL() << "at " << x;
            if (bits % 4096 == 0 && ! sameBits (withShortExp (-x), withFullExp (-x)))
                FAIL() << "at " << -x;
        }
        EXPECT_GT (last - first, 1'000'000u);

        for (float a = lastExact; std::isfinite (a); a = a * 1.001f + 1.0f)
            for (float x : { a, -a })
            {
                ASSERT_TRUE (sameBits (withShortExp (x), withFullExp (x))) << "at " << x;
                ASSERT_EQ (std::fabs (withShortExp (x)), 1.0) << "at " << x;
            }
    }
}
