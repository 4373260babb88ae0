#include "TruePeakDetector.h"

// The kernel's vector helpers are always inlined, so no vector crosses a call boundary (GCC's
// note about the vector ABI comes at the end of the file, so it stays off for the whole file).
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "TargetRegion.h"
#include "TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace marvokin
{

namespace
{
#define MARVOKIN_TP_KERNEL "TruePeakDetectorKernel.inl"
#include "TruePeakVariants.inl"
#undef MARVOKIN_TP_KERNEL

template <int MeterPoints, int MeterTaps>
float runDetect (const float* x, int n, const float* c1, const float* c2, const float* c3, const float* meter,
                 float* half, float* quarter1, float* quarter3, float* perSample) noexcept
{
#if MARVOKIN_TP_AVX2
    if (useAvx2)
        return avx2::detect<MeterPoints, MeterTaps> (x, n, c1, c2, c3, meter, half, quarter1, quarter3, perSample);
#endif
    return baseline::detect<MeterPoints, MeterTaps> (x, n, c1, c2, c3, meter, half, quarter1, quarter3, perSample);
}

/** The weights of a halfway point from `taps` samples around it, Kaiser window `beta`. */
template <size_t Taps>
void designHalfway (float (&out)[Taps], double beta) noexcept
{
    TruePeakInterpolator::Points points { 2, (int) Taps, TruePeakInterpolator::Window::kaiser, beta };
    TruePeakInterpolator::weights (points, out);
}
} // namespace

void TruePeakDetector::prepare (double sampleRate) noexcept
{
    // Flat within a few hundredths of a dB to 0.47 of the rate, stage after stage (the signal
    // before the second stage fills a quarter of its rate, before the third an eighth).
    designHalfway (halfway, 8.0);
    designHalfway (quarter, 5.0);
    designHalfway (eighth, 4.0);
    meterPoints = TruePeakMeter::pointsForRate (sampleRate);
    TruePeakInterpolator::weights (meterPoints, meter);
    reset();
}

void TruePeakDetector::reset() noexcept
{
    std::fill (std::begin (window), std::end (window), 0.0f);
    writePos = kHistory;
}

float TruePeakDetector::process (const float* in, int n, float* perSample) noexcept
{
    float peak = 0.0f;
    for (int start = 0; start < n; start += kChunk)
    {
        const int count = std::min (kChunk, n - start);
        // The window slides along the buffer; only when a chunk would not fit do the last
        // kHistory samples move back to its front.
        if (writePos + count + kPadding > kWindow)
        {
            std::memmove (window, window + writePos - kHistory, sizeof (float) * (size_t) kHistory);
            writePos = kHistory;
        }
        float* const x = window + writePos - kHistory;
        std::copy (in + start, in + start + count, window + writePos);
        writePos += count;

        float* const out = perSample + start;
        float chunkPeak = 0.0f;
        if (meterPoints.factor == 4)
            chunkPeak = runDetect<3, 12> (x, count, halfway, quarter, eighth, meter, half, quarter1, quarter3, out);
        else if (meterPoints.factor == 2)
            chunkPeak = runDetect<1, 24> (x, count, halfway, quarter, eighth, meter, half, quarter1, quarter3, out);
        else
            chunkPeak = runDetect<0, 0> (x, count, halfway, quarter, eighth, meter, half, quarter1, quarter3, out);
        peak = peak < chunkPeak ? chunkPeak : peak;
    }
    return peak;
}

} // namespace marvokin
