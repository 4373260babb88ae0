// The stages of TruePeakDetector over one run of samples. The .cpp includes this file more than
// once on purpose: for the baseline instruction set and inside a region compiled for AVX2, each
// time in its own namespace (MARVOKIN_TP_NAMESPACE) with MARVOKIN_TP_LANES floats per vector.
//
// Lanes hold consecutive positions. Each lane adds its products in the order of the taps with a
// separate multiply and add, exactly as the scalar tail does, so every path gives the same bits.

namespace MARVOKIN_TP_NAMESPACE
{

constexpr int lanes = MARVOKIN_TP_LANES;
typedef float Floats __attribute__ ((vector_size (lanes * sizeof (float))));
typedef unsigned Bits __attribute__ ((vector_size (lanes * sizeof (unsigned))));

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

[[gnu::always_inline]] inline void store (float* p, const Floats& v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

[[gnu::always_inline]] inline void store (float* p, float v) noexcept
{
    *p = v;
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

/*  The stages at one position j (V = float) or at `lanes` positions from j (V = Floats), for U
    such runs one after the other. Gap g lies between x[g] and x[g + 1]; half[g] is its halfway
    point, quarter1[g] and quarter3[g] the points a quarter and three quarters in.

    The halfway weights are symmetric: each pair of samples the same distance either side of the
    gap is added first, then weighted once, and each weight serves U runs. */
template <class V, int U>
[[gnu::always_inline]] inline void halfwayAt (int j, const float* x, const float* c1, float* half) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float));
    V sum[U] {};
    for (int k = 0; k < 16; ++k)
    {
        const float c = c1[k];
        for (int u = 0; u < U; ++u)
        {
            const float* const w = x + j + u * width - 15;
            sum[u] = sum[u] + c * (load (w + k, V {}) + load (w + 31 - k, V {}));
        }
    }
    for (int u = 0; u < U; ++u)
        store (half + j + u * width, sum[u]);
}

// The point a quarter (First) or three quarters into gap j, from the 8 nearest points of the 2x
// sequence of samples and halfway points.
template <bool First, class V>
[[gnu::always_inline]] inline void quarterAt (int j, const float* x, const float* c2, const float* half,
                                              float* quarter) noexcept
{
    const float* const s = x + j - 1;
    const float* const h = half + j - (First ? 2 : 1);
    // In sequence order: a quarter in starts with a halfway point, three quarters with a sample.
    const V a0 = load (First ? h : s, V {}), a1 = load (First ? s : h, V {}), a2 = load ((First ? h : s) + 1, V {}),
            a3 = load ((First ? s : h) + 1, V {}), a4 = load ((First ? h : s) + 2, V {}),
            a5 = load ((First ? s : h) + 2, V {}), a6 = load ((First ? h : s) + 3, V {}),
            a7 = load ((First ? s : h) + 3, V {});
    V sum {};
    sum = sum + c2[0] * a0, sum = sum + c2[1] * a1, sum = sum + c2[2] * a2, sum = sum + c2[3] * a3;
    sum = sum + c2[4] * a4, sum = sum + c2[5] * a5, sum = sum + c2[6] * a6, sum = sum + c2[7] * a7;
    store (quarter + j, sum);
}

template <int MeterPoints, int MeterTaps, class V>
[[gnu::always_inline]] inline V peakAt (int g, const float* x, const float* c3, const float* meter, const float* half,
                                        const float* quarter1, const float* quarter3) noexcept
{
    // The 4x sequence around the gap: q3 of the gap before, x, q1, half, q3, x, q1 of the next.
    const V before = load (quarter3 + g - 1, V {}), s0 = load (x + g, V {}), q1 = load (quarter1 + g, V {}),
            h = load (half + g, V {}), q3 = load (quarter3 + g, V {}), s1 = load (x + g + 1, V {}),
            after = load (quarter1 + g + 1, V {});
    V e1 {}, e3 {}, e5 {}, e7 {};
    e1 = e1 + c3[0] * before, e1 = e1 + c3[1] * s0, e1 = e1 + c3[2] * q1, e1 = e1 + c3[3] * h;
    e3 = e3 + c3[0] * s0, e3 = e3 + c3[1] * q1, e3 = e3 + c3[2] * h, e3 = e3 + c3[3] * q3;
    e5 = e5 + c3[0] * q1, e5 = e5 + c3[1] * h, e5 = e5 + c3[2] * q3, e5 = e5 + c3[3] * s1;
    e7 = e7 + c3[0] * h, e7 = e7 + c3[1] * q3, e7 = e7 + c3[2] * s1, e7 = e7 + c3[3] * after;

    V peak = magnitude (s1);
    peak = larger (peak, magnitude (q1));
    peak = larger (peak, magnitude (h));
    peak = larger (peak, magnitude (q3));
    peak = larger (peak, magnitude (e1));
    peak = larger (peak, magnitude (e3));
    peak = larger (peak, magnitude (e5));
    peak = larger (peak, magnitude (e7));

    if constexpr (MeterPoints == 3)
    {
        // A quarter and three quarters in are mirror images; halfway is symmetric.
        const float* const w = x + g - MeterTaps / 2 + 1;
        V first {}, third {}, middle {};
        for (int k = 0; k < MeterTaps; ++k)
        {
            const float c = meter[k];
            first = first + c * load (w + k, V {});
            third = third + c * load (w + MeterTaps - 1 - k, V {});
        }
        for (int k = 0; k < MeterTaps / 2; ++k)
            middle = middle + meter[MeterTaps + k] * (load (w + k, V {}) + load (w + MeterTaps - 1 - k, V {}));
        peak = larger (peak, magnitude (first));
        peak = larger (peak, magnitude (middle));
        peak = larger (peak, magnitude (third));
    }
    else if constexpr (MeterPoints == 1)
    {
        const float* const w = x + g - MeterTaps / 2 + 1;
        V middle {};
        for (int k = 0; k < MeterTaps / 2; ++k)
            middle = middle + meter[k] * (load (w + k, V {}) + load (w + MeterTaps - 1 - k, V {}));
        peak = larger (peak, magnitude (middle));
    }
    return peak;
}

/*  One run of n samples: x holds 35 samples before the run, then the run, then room for two vectors
    (of any values) after it. Output i belongs to
    the gap g = i + 17: perSample[i] gets the largest magnitude of x[g + 1], of the points of
    the three stages in gap g and, with MeterPoints > 0, of the meter's MeterPoints points from its
    MeterTaps samples around the gap; returns the largest. half, quarter1 and quarter3 hold n + 19 positions and room for
    two vectors after them; the halfway
    points run from gap 15 to n + 18, the quarters from 17 (first) and 16 (third) to n + 17 and
    n + 16, as far as the gaps of the outputs reach. */
template <int MeterPoints, int MeterTaps>
float detect (const float* __restrict x, int n, const float* __restrict c1, const float* __restrict c2,
              const float* __restrict c3, const float* __restrict meter, float* __restrict half,
              float* __restrict quarter1, float* __restrict quarter3, float* __restrict perSample) noexcept
{
    // Whole vectors only, past the positions needed into the padding: a position's value does not
    // depend on its neighbours', so the extra ones change nothing and cost less than a scalar tail.
    for (int j = 15; j < n + 19; j += 2 * lanes)
        halfwayAt<Floats, 2> (j, x, c1, half);
    for (int j = 17; j < n + 18; j += lanes)
        quarterAt<true, Floats> (j, x, c2, half, quarter1);
    for (int j = 16; j < n + 17; j += lanes)
        quarterAt<false, Floats> (j, x, c2, half, quarter3);

    Floats most {};
    float peak = 0.0f;
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const Floats p = peakAt<MeterPoints, MeterTaps, Floats> (i + 17, x, c3, meter, half, quarter1, quarter3);
        store (perSample + i, p);
        most = larger (most, p);
    }
    for (; i < n; ++i)
    {
        perSample[i] = peakAt<MeterPoints, MeterTaps, float> (i + 17, x, c3, meter, half, quarter1, quarter3);
        peak = larger (peak, perSample[i]);
    }
    for (int q = 0; q < lanes; ++q)
        peak = larger (peak, most[q]);
    return peak;
}

} // namespace MARVOKIN_TP_NAMESPACE
