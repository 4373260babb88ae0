// The inter-sample peak search of TruePeakInterpolator over one run of samples. The .cpp includes
// this file more than once on purpose: for the baseline instruction set and inside regions
// compiled for AVX2 and FMA (and AVX-512), each time in its own namespace (MARVOKIN_TP_NAMESPACE)
// with MARVOKIN_TP_LANES floats per vector; MARVOKIN_TP_FMA says whether a weighted sample is
// added with one fused multiply-add (one rounding) or with a multiply and an add.
//
// Lanes hold consecutive windows, and every window is worked out by a whole vector in the same
// order of operations (the last vector of a run overlaps the one before it rather than leaving
// a scalar tail), so a window's peak does not depend on how the signal is cut into blocks.

namespace MARVOKIN_TP_NAMESPACE
{

constexpr int lanes = MARVOKIN_TP_LANES;
typedef float Floats __attribute__ ((vector_size (lanes * sizeof (float))));
typedef unsigned Bits __attribute__ ((vector_size (lanes * sizeof (unsigned))));
static_assert (! MARVOKIN_TP_FMA || lanes == 8, "the fused kernel is written for 256-bit vectors");

[[gnu::always_inline]] inline Floats load (const float* p) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline Floats magnitude (Floats v) noexcept
{
    Bits bits;
    std::memcpy (&bits, &v, sizeof (bits));
    bits &= 0x7fffffffu;
    std::memcpy (&v, &bits, sizeof (v));
    return v;
}

// The same value, which the compiler must now hold in a register: otherwise it loads the same
// samples again as an operand of a later instruction, and loads are what the loop waits on.
[[gnu::always_inline]] inline Floats inRegister (Floats v) noexcept
{
    asm("" : "+v"(v));
    return v;
}

// The running value first: a NaN candidate never wins, as in a plain running maximum.
template <class V>
[[gnu::always_inline]] inline V larger (V running, V candidate) noexcept
{
    return running < candidate ? candidate : running;
}

// sum + weight * v.
[[gnu::always_inline]] inline Floats addWeighted (Floats sum, float weight, Floats v) noexcept
{
#if MARVOKIN_TP_FMA
    return (Floats) _mm256_fmadd_ps ((__m256) v, _mm256_set1_ps (weight), (__m256) sum);
#else
    return sum + weight * v;
#endif
}

/*  The peaks of `lanes` windows one sample apart, the first being x[0 .. Taps): window i lies
    around the gap between x[i + Taps / 2 - 1] and x[i + Taps / 2], and its peak is the largest
    magnitude of x[i + Taps / 2] and of the Phases points interpolated inside that gap (3: a
    quarter, halfway and three quarters in; 1: halfway; 0: none).

    Each pair of samples the same distance either side of the gap is added (s) and, for 3
    points, subtracted (d) first. The halfway point is symmetric: sum of halfway[k] * s. The
    quarter and three-quarter points are mirror images of each other: with P = sum of
    even[k] * s and Q = sum of odd[k] * d (the halves of the sum and of the difference of the
    mirrored weights) they are P + Q and P - Q, whose larger magnitude is |P| + |Q|.

    Also sets `newest` to the magnitudes of the windows' last samples, x[i + Taps - 1]. */
template <int Phases, int Taps>
[[gnu::always_inline]] inline Floats windowPeaks (const float* __restrict x, const float* __restrict weights,
                                                  Floats& newest) noexcept
{
    static_assert (Phases == 0 || Phases == 1 || Phases == 3, "the meter's sets");
    constexpr int pairs = Taps / 2;
    Floats peak = magnitude (load (x + pairs));
    if constexpr (Phases == 0)
        newest = magnitude (load (x + Taps - 1));
    if constexpr (Phases > 0)
    {
        const float* const halfway = weights;
        const float* const even = weights + pairs;
        const float* const odd = weights + 2 * pairs;
        const Floats outer = load (x), mirrored = load (x + Taps - 1);
        newest = magnitude (mirrored);
        Floats middle = halfway[0] * (outer + mirrored), p {}, q {};
        if constexpr (Phases == 3)
        {
            p = even[0] * (outer + mirrored);
            q = odd[0] * (outer - mirrored);
        }
        for (int k = 1; k < pairs; ++k)
        {
            const Floats a = inRegister (load (x + k)), b = inRegister (load (x + Taps - 1 - k));
            const Floats s = a + b;
            middle = addWeighted (middle, halfway[k], s);
            if constexpr (Phases == 3)
            {
                p = addWeighted (p, even[k], s);
                q = addWeighted (q, odd[k], a - b);
            }
        }
        peak = larger (peak, magnitude (middle));
        if constexpr (Phases == 3)
            peak = larger (peak, magnitude (p) + magnitude (q));
    }
    return peak;
}

/*  For i in [0, n): the peak of the window x[i .. i + Taps), into perSample[i] when that is not
    null. Returns the largest of them and of running.truePeak, and the largest magnitude of
    x[Taps - 1 .. n + Taps - 1) (the windows' last samples) and of running.samplePeak. Reads
    x[0 .. n + Taps - 1) and nothing else. */
template <int Phases, int Taps>
TruePeakInterpolator::Peaks peaks (const float* __restrict x, int n, const float* __restrict weights,
                                   float* __restrict perSample, TruePeakInterpolator::Peaks running) noexcept
{
    if (n <= 0)
        return running;
    if (n < lanes)
    {
        // Too few windows for a vector: they go through one from a copy, the rest of which is
        // silence whose peaks are left out.
        float padded[lanes + Taps - 1] {};
        std::memcpy (padded, x, sizeof (float) * (size_t) (n + Taps - 1));
        Floats newest;
        const Floats p = windowPeaks<Phases, Taps> (padded, weights, newest);
        for (int q = 0; q < n; ++q)
        {
            if (perSample != nullptr)
                perSample[q] = p[q];
            running.truePeak = larger (running.truePeak, p[q]);
            running.samplePeak = larger (running.samplePeak, newest[q]);
        }
        return running;
    }

    Floats most {}, loudest {};
    int i = 0;
    // Two vectors at a time while they fit, so that the work of one fills the other's waits.
    for (; i + 2 * lanes <= n; i += 2 * lanes)
    {
        Floats newest0, newest1;
        const Floats p0 = windowPeaks<Phases, Taps> (x + i, weights, newest0);
        const Floats p1 = windowPeaks<Phases, Taps> (x + i + lanes, weights, newest1);
        if (perSample != nullptr)
        {
            std::memcpy (perSample + i, &p0, sizeof (p0));
            std::memcpy (perSample + i + lanes, &p1, sizeof (p1));
        }
        most = larger (larger (most, p0), p1);
        loudest = larger (larger (loudest, newest0), newest1);
    }
    for (; i < n; i += lanes)
    {
        // The last vector ends with the last window, overlapping the one before when n is not
        // a multiple of the lanes: a largest value counted twice is still the largest.
        const int at = i + lanes <= n ? i : n - lanes;
        Floats newest;
        const Floats p = windowPeaks<Phases, Taps> (x + at, weights, newest);
        if (perSample != nullptr)
            std::memcpy (perSample + at, &p, sizeof (p));
        most = larger (most, p);
        loudest = larger (loudest, newest);
        if (at + lanes == n)
            break;
    }
    for (int q = 0; q < lanes; ++q)
    {
        running.truePeak = larger (running.truePeak, most[q]);
        running.samplePeak = larger (running.samplePeak, loudest[q]);
    }
    return running;
}

} // namespace MARVOKIN_TP_NAMESPACE
