#pragma once

#include <cmath>

namespace marvokin
{

/** Index of the "curve" choice. */
enum Curve : int
{
    curveDefault = 0,
    curveHard = 1,
    curveTanh = 2
};

/** Ceiling of the transfer curves for a threshold in 128ths of full scale. */
constexpr double ceilingForSteps (int thresholdSteps) noexcept
{
    return thresholdSteps / 128.0;
}

/** One sample through the transfer curve `curve` with ceiling t (0 < t < 1) and oneMinusT = 1 - t.
    Odd, and the identity up to the ceiling; the expensive functions run only above it.
    Computes in double precision. */
inline float clipSample (int curve, float x, double t, double oneMinusT) noexcept
{
    if (curve == curveHard)
        return (double) x < -t ? (float) -t : ((double) x < t ? x : (float) t);

    const double a = std::fabs ((double) x);
    if (a <= t)
        return x;

    const double s = x < 0.0f ? -1.0 : 1.0;
    const double u = (a - t) / oneMinusT;

    if (curve == curveTanh)
        return (float) (s * (t + oneMinusT * std::tanh (u)));

    return (float) (s * (1.0 - oneMinusT * std::exp (-u)));
}

} // namespace marvokin
