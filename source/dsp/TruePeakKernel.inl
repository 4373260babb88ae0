// The inter-sample peak search of TruePeakInterpolator over one run of samples. The .cpp includes
// this file more than once on purpose: for the baseline instruction set and inside a region
// compiled for AVX2, each time in its own namespace (MARVOKIN_TP_NAMESPACE) with MARVOKIN_TP_LANES
// floats per vector.
//
// Lanes hold consecutive samples. Each lane adds its products in the order of the taps with a
// separate multiply and add, exactly as the scalar tail does, so every path gives the same bits.

namespace MARVOKIN_TP_NAMESPACE
{

constexpr int lanes = MARVOKIN_TP_LANES;
typedef float Floats __attribute__ ((vector_size (lanes * sizeof (float))));
typedef unsigned Bits __attribute__ ((vector_size (lanes * sizeof (unsigned))));

// One window's sample (float) or the samples of `lanes` windows side by side (Floats).
[[gnu::always_inline]] inline Floats load (const float* p, Floats) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline float load (const float* p, float) noexcept
{
    return *p;
}

[[gnu::always_inline]] inline Floats magnitude (Floats v) noexcept
{
    Bits bits;
    std::memcpy (&bits, &v, sizeof (bits));
    bits &= 0x7fffffffu;
    std::memcpy (&v, &bits, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline float magnitude (float v) noexcept
{
    return std::abs (v);
}

// The running value first: a NaN candidate never wins, as in a plain running maximum.
template <class V>
[[gnu::always_inline]] inline V larger (V running, V candidate) noexcept
{
    return running < candidate ? candidate : running;
}

/*  The peak of one window: x[0 .. Taps) are the samples around the gap between x[Taps / 2 - 1]
    and x[Taps / 2]; the result is the largest magnitude of x[Taps / 2] and of the Phases points
    interpolated inside that gap (3: a quarter, halfway and three quarters in; 1: halfway; 0:
    none). V is a float or a vector of windows one sample apart.

    The points a quarter and three quarters in are mirror images, the halfway one is symmetric:
    a weight serves both mirrored points, and a pair of samples the same distance either side
    of the gap is added before its weight is applied. */
template <int Phases, int Taps, class V>
[[gnu::always_inline]] inline V windowPeak (const float* __restrict x, const float* __restrict coeffs) noexcept
{
    static_assert (Phases == 0 || Phases == 1 || Phases == 3, "the meter's sets");
    V peak = magnitude (load (x + Taps / 2, V {}));
    if constexpr (Phases > 0)
    {
        const float* const halfway = coeffs + (Phases == 3 ? Taps : 0);
        V middle {};
        for (int k = 0; k < Taps / 2; ++k)
            middle = middle + halfway[k] * (load (x + k, V {}) + load (x + Taps - 1 - k, V {}));
        peak = larger (peak, magnitude (middle));
    }
    if constexpr (Phases == 3)
    {
        V first {}, third {};
        for (int k = 0; k < Taps; ++k)
        {
            const float c = coeffs[k];
            first = first + c * load (x + k, V {});
            third = third + c * load (x + Taps - 1 - k, V {});
        }
        peak = larger (peak, magnitude (first));
        peak = larger (peak, magnitude (third));
    }
    return peak;
}

/*  For i in [0, n): the peak of the window x[i .. i + Taps), into perSample[i] when that is not
    null. Returns the largest of them and `peak`. x holds n + Taps - 1 samples. */
template <int Phases, int Taps>
float peaks (const float* __restrict x, int n, const float* __restrict coeffs, float* __restrict perSample,
             float peak) noexcept
{
    Floats most {};
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const Floats p = windowPeak<Phases, Taps, Floats> (x + i, coeffs);
        if (perSample != nullptr)
            std::memcpy (perSample + i, &p, sizeof (p));
        most = larger (most, p);
    }
    for (; i < n; ++i)
    {
        const float p = windowPeak<Phases, Taps, float> (x + i, coeffs);
        if (perSample != nullptr)
            perSample[i] = p;
        peak = larger (peak, p);
    }
    for (int q = 0; q < lanes; ++q)
        peak = larger (peak, most[q]);
    return peak;
}

} // namespace MARVOKIN_TP_NAMESPACE
