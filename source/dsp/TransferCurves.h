#pragma once

#include "Constants.h"
#include "VectorMath.h"

#include <array>
#include <cmath>

namespace marvokin
{

/** Index of the "curve" choice. New curves go at the end: saved projects store the index. */
enum Curve : int
{
    curveDefault = 0,
    curveHard = 1,
    curveTanh = 2,
    numCurves
};

/** The name of each curve, as hosts show the "curve" choice. */
inline constexpr std::array<const char*, numCurves> curveNames { "Default", "Hard", "Tanh" };

/** Ceiling of the transfer curves for a threshold in steps of full scale. */
constexpr double ceilingForSteps (int thresholdSteps) noexcept
{
    return thresholdSteps / (double) kCeilingStepsPerFullScale;
}

/** The soft curve `curve` (Default or Tanh) above the ceiling t (0 < t < 1, oneMinusT = 1 - t),
    for a double or a vector of doubles holding float samples with |x| > t (or not a number):
    Default 1 - (1 - t) e^(-u), Tanh t + (1 - t) tanh u, with u = (|x| - t) * (1 / (1 - t)), carrying
    the sign of x. The per-sample path and the oversampler's lanes both come here, so they agree
    bit for bit. */
template <class D>
[[gnu::always_inline]] inline D softCurveAbove (int curve, const D& x, double t, double oneMinusT) noexcept
{
    const vmath::Bits<D> bits = vmath::toBits (x);
    const vmath::Bits<D> sign = bits & vmath::detail::signBit;
    // A multiply by the reciprocal (hoisted out of loops) in place of a divide per sample.
    const D u = (vmath::fromBits<D> (bits ^ sign) - t) * (1.0 / oneMinusT);
    // u >= 0 and oneMinusT < 1: below e^-40 the Default curve is 1.0 whatever e^(-u) is, and a
    // few 1e-16 of tanh u are far below a float's step at t and above.
    const D magnitude = curve == curveTanh ? t + oneMinusT * vmath::tanhOfNonNegative (u)
                                           : 1.0 - oneMinusT * vmath::expOfNonPositive (-u);
    return vmath::fromBits<D> (vmath::toBits (magnitude) | sign);
}

/** One sample through the transfer curve `curve` with ceiling t (0 < t < 1) and oneMinusT = 1 - t.
    Odd, and the identity up to the ceiling; the expensive functions run only above it.
    Computes in double precision. */
inline float clipSample (int curve, float x, double t, double oneMinusT) noexcept
{
    if (curve == curveHard)
        return (double) x < -t ? (float) -t : ((double) x < t ? x : (float) t);

    if (std::fabs ((double) x) <= t)
        return x;

    return (float) softCurveAbove (curve, (double) x, t, oneMinusT);
}

/** A stereo pair of samples through the curve linked: the louder of the two (or both, when equally
    loud) comes out as clipSample gives it, the other is multiplied by the same gain, curve(m) / m
    for the larger magnitude m, so the image does not move and neither passes the ceiling. Computes
    in double precision; the oversampler's lanes do the same operations and give the same bits. */
inline void clipLinked (int curve, float& left, float& right, double t, double oneMinusT) noexcept
{
    const double l = std::fabs ((double) left), r = std::fabs ((double) right);
    const double m = l < r ? r : l;
    if (m <= t)
        return; // both inside the ceiling: the gain is 1 (what follows would give the same bits)

    // The curve's output for m, rounded to float as clipSample rounds it; m itself up to the
    // ceiling, where the gain is 1.
    double shaped;
    if (curve == curveHard)
        shaped = m < t ? m : (double) (float) t;
    else
        shaped = m <= t ? m : (double) (float) softCurveAbove (curve, m, t, oneMinusT);

    // A sample that is not a number fails the comparison and stays one, as it does where the
    // oversampler's lanes skip the curve because all of them are inside the ceiling.
    const double gain = shaped / m;
    const auto apply = [&] (float& x, double magnitude)
    { x = magnitude >= m ? (float) std::copysign (shaped, (double) x) : (float) ((double) x * gain); };
    apply (left, l);
    apply (right, r);
}

} // namespace marvokin
