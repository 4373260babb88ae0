#include "TruePeakInterpolator.h"

// The kernel's vector helpers are always inlined, so no vector crosses a call boundary (GCC's
// note about the vector ABI comes at the end of the file, so it stays off for the whole file).
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "TargetRegion.h"

#if MARVOKIN_TARGET_REGIONS
    #include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

namespace marvokin
{

namespace
{
// The kernel three times: `baseline` in 128-bit registers (4 lanes), which every x86-64 processor
// runs, and, unless the build holds the kernels to the baseline, in 256-bit registers (8 lanes)
// with fused multiply-adds: `avx2`, and `avx512` for the same 256-bit vectors with AVX-512's 32
// registers, enough to keep every weight in one (512-bit vectors would run as two halves on some
// processors). Both wide kernels give the same bits; one is chosen at run time.
#define MARVOKIN_TP_NAMESPACE baseline
#define MARVOKIN_TP_LANES 4
#define MARVOKIN_TP_FMA 0
#include "TruePeakKernel.inl"
#undef MARVOKIN_TP_NAMESPACE
#undef MARVOKIN_TP_LANES
#undef MARVOKIN_TP_FMA

#if MARVOKIN_TARGET_REGIONS && ! defined(MARVOKIN_TRUE_PEAK_BASELINE_ONLY)
    #define MARVOKIN_TP_WIDE 1
    #define MARVOKIN_TP_LANES 8
    #define MARVOKIN_TP_FMA 1
MARVOKIN_TARGET_PUSH ("avx2,fma")
    #define MARVOKIN_TP_NAMESPACE avx2
    #include "TruePeakKernel.inl"
    #undef MARVOKIN_TP_NAMESPACE
MARVOKIN_TARGET_POP
MARVOKIN_TARGET_PUSH ("avx2,fma,avx512f,avx512vl")
    #define MARVOKIN_TP_NAMESPACE avx512
    #include "TruePeakKernel.inl"
    #undef MARVOKIN_TP_NAMESPACE
MARVOKIN_TARGET_POP
    #undef MARVOKIN_TP_LANES
    #undef MARVOKIN_TP_FMA

enum class Kernel
{
    baseline,
    avx2,
    avx512
};

Kernel detectKernel() noexcept
{
    if (! cpuHasAvx2() || ! __builtin_cpu_supports ("fma"))
        return Kernel::baseline;
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") ? Kernel::avx512 : Kernel::avx2;
}

// Chosen once, when the library is loaded.
const Kernel kernel = detectKernel();
#else
    #define MARVOKIN_TP_WIDE 0
#endif

template <int Phases, int Taps>
TruePeakInterpolator::Peaks runPeaks (const float* x, int n, const float* weights, float* perSample,
                                      TruePeakInterpolator::Peaks peak) noexcept
{
#if MARVOKIN_TP_WIDE
    if (kernel == Kernel::avx512)
        return avx512::peaks<Phases, Taps> (x, n, weights, perSample, peak);
    if (kernel == Kernel::avx2)
        return avx2::peaks<Phases, Taps> (x, n, weights, perSample, peak);
#endif
    return baseline::peaks<Phases, Taps> (x, n, weights, perSample, peak);
}

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64 && term > 1e-17 * sum; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}
} // namespace

bool TruePeakInterpolator::isSupported (const Points& p) noexcept
{
    return (p.factor == 4 && p.taps == 12) || (p.factor == 2 && p.taps == 24);
}

void TruePeakInterpolator::weights (const Points& points, float* out) noexcept
{
    const double half = 0.5 * points.taps;
    for (int p = 1; p < points.factor; ++p)
    {
        double w[32], sum = 0.0;
        for (int k = 0; k < points.taps && k < 32; ++k)
        {
            const double tau = half - 1.0 + (double) p / points.factor - k;
            const double sinc = std::sin (std::numbers::pi * tau) / (std::numbers::pi * tau); // never whole
            const double r = tau / half;
            const double shape = points.window == Window::hann
                ? 0.5 * (1.0 + std::cos (std::numbers::pi * r))
                : besselI0 (points.beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (points.beta);
            w[k] = sinc * shape;
            sum += w[k];
        }
        for (int k = 0; k < points.taps && k < 32; ++k)
            out[(p - 1) * points.taps + k] = (float) (w[k] / sum);
    }
}

void TruePeakInterpolator::design (const Points& points) noexcept
{
    set = isSupported (points) ? points : Points {};
    float w[3 * kMaxTaps] {};
    weights (set, w);
    const int pairs = set.taps / 2;
    std::fill (std::begin (pairWeights), std::end (pairWeights), 0.0f);
    if (set.factor == 2)
        std::copy (w, w + pairs, pairWeights);
    else if (set.factor == 4)
    {
        const float* const quarter = w;
        const float* const halfway = w + set.taps;
        for (int k = 0; k < pairs; ++k)
        {
            const double a = quarter[k], b = quarter[set.taps - 1 - k];
            pairWeights[k] = halfway[k];
            pairWeights[pairs + k] = (float) (0.5 * (a + b));
            pairWeights[2 * pairs + k] = (float) (0.5 * (a - b));
        }
    }
    reset();
}

void TruePeakInterpolator::reset() noexcept
{
    std::fill (std::begin (history), std::end (history), 0.0f);
}

TruePeakInterpolator::Peaks TruePeakInterpolator::process (const float* in, int n, float* perSample) noexcept
{
    if (n <= 0)
        return {};
    const int held = set.taps - 1;
    const auto run = [this] (const float* x, int count, float* out, Peaks peak) noexcept
    {
        if (set.factor == 4)
            return runPeaks<3, 12> (x, count, pairWeights, out, peak);
        if (set.factor == 2)
            return runPeaks<1, 24> (x, count, pairWeights, out, peak);
        return runPeaks<0, 12> (x, count, pairWeights, out, peak);
    };

    // The first `held` windows begin in the history: they read it joined to the block's first
    // samples. The others lie in the block itself, which is read where it is.
    float joined[2 * (kMaxTaps - 1)];
    const int first = std::min (n, held);
    std::copy (history, history + held, joined);
    std::copy (in, in + first, joined + held);
    // Each window's last sample is a sample of the block, each once.
    Peaks peak = run (joined, first, perSample, {});
    if (n > held)
        peak = run (in, n - held, perSample != nullptr ? perSample + held : nullptr, peak);

    const float* const newest = n >= held ? in + n - held : joined + n;
    std::copy (newest, newest + held, history);
    return peak;
}

} // namespace marvokin
