#include "TruePeakInterpolator.h"

// The kernel's vector helpers are always inlined, so no vector crosses a call boundary (GCC's
// note about the vector ABI comes at the end of the file, so it stays off for the whole file).
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "TargetRegion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

namespace marvokin
{

namespace
{
#define MARVOKIN_TP_KERNEL "TruePeakKernel.inl"
#include "TruePeakVariants.inl"
#undef MARVOKIN_TP_KERNEL

template <int Phases, int Taps>
float runPeaks (const float* x, int n, const float* coeffs, float* perSample) noexcept
{
#if MARVOKIN_TP_AVX2
    if (useAvx2)
        return avx2::peaks<Phases, Taps> (x, n, coeffs, perSample, 0.0f);
#endif
    return baseline::peaks<Phases, Taps> (x, n, coeffs, perSample, 0.0f);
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
    weights (set, coeffs);
    reset();
}

void TruePeakInterpolator::reset() noexcept
{
    std::fill (std::begin (window), std::end (window), 0.0f);
    writePos = set.taps - 1;
}

float TruePeakInterpolator::process (const float* in, int n, float* perSample) noexcept
{
    const int history = set.taps - 1;
    float peak = 0.0f;
    for (int start = 0; start < n; start += kChunk)
    {
        const int count = std::min (kChunk, n - start);
        // The window slides along the buffer; only when a chunk would not fit do the last
        // history samples move back to its front.
        if (writePos + count > kWindow)
        {
            std::memmove (window, window + writePos - history, sizeof (float) * (size_t) history);
            writePos = history;
        }
        const float* const x = window + writePos - history;
        std::copy (in + start, in + start + count, window + writePos);
        writePos += count;

        float* const out = perSample != nullptr ? perSample + start : nullptr;
        float chunkPeak = 0.0f;
        if (set.factor == 4)
            chunkPeak = runPeaks<3, 12> (x, count, coeffs, out);
        else if (set.factor == 2)
            chunkPeak = runPeaks<1, 24> (x, count, coeffs, out);
        else
            chunkPeak = runPeaks<0, 12> (x, count, coeffs, out);
        peak = chunkPeak > peak ? chunkPeak : peak;
    }
    return peak;
}

} // namespace marvokin
