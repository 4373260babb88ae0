// The oversampler's block path, one chunk of host samples at a time. Oversampler.cpp includes
// this file more than once on purpose: for the baseline instruction set and inside regions
// compiled for wider vectors, each time in its own namespace (MARVOKIN_KERNEL_NAMESPACE) with
// MARVOKIN_KERNEL_LANES doubles per vector. MARVOKIN_KERNEL_BROADCAST, when defined, names the
// intrinsic that broadcasts a coefficient from memory; left to itself the compiler sometimes
// builds a broadcast from a wider load and a shuffle, which competes with the adds for a port.
//
// Lanes hold consecutive host samples. Their sums are independent of each other, and each lane
// adds its products in exactly the order of upsample and downsample, with a separate multiply
// and add (no fused multiply-add), so the results are the same bits.

namespace MARVOKIN_KERNEL_NAMESPACE
{

constexpr int lanes = MARVOKIN_KERNEL_LANES;
// How many vectors the soft curves run side by side (see shapeSoft): four where 32 registers hold
// them (AVX-512), else two.
constexpr int shapeGroup = lanes == 8 ? 4 : 2;
typedef double Doubles __attribute__ ((vector_size (lanes * sizeof (double))));
typedef float Floats __attribute__ ((vector_size (lanes * sizeof (float))));
typedef long long Mask __attribute__ ((vector_size (lanes * sizeof (long long))));
typedef int FloatMask __attribute__ ((vector_size (lanes * sizeof (int))));

[[gnu::always_inline]] inline Doubles splat (double v) noexcept
{
#if MARVOKIN_KERNEL_LANES == 4
    return Doubles { v, v, v, v };
#elif MARVOKIN_KERNEL_LANES == 8
    return Doubles { v, v, v, v, v, v, v, v };
#else
    #error "the kernel has 4 or 8 lanes"
#endif
}

[[gnu::always_inline]] inline Doubles broadcast (const double* p) noexcept
{
#ifdef MARVOKIN_KERNEL_BROADCAST
    return MARVOKIN_KERNEL_BROADCAST (p);
#else
    return splat (*p);
#endif
}

[[gnu::always_inline]] inline Doubles load (const double* p) noexcept
{
    Doubles v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

/*  Floats widened to doubles (exact). MARVOKIN_KERNEL_WIDEN, when defined, names the intrinsic
    that does it in one instruction; GCC builds the 512-bit conversion from two halves. */
[[gnu::always_inline]] inline Doubles widen (const Floats& f) noexcept
{
#ifdef MARVOKIN_KERNEL_WIDEN
    return (Doubles) MARVOKIN_KERNEL_WIDEN (f);
#else
    return __builtin_convertvector(f, Doubles);
#endif
}

/*  Doubles rounded to float and widened back, as a float sample held in a double. */
[[gnu::always_inline]] inline Doubles toFloatPrecision (const Doubles& v) noexcept
{
    return widen (__builtin_convertvector(v, Floats));
}

template <class V, class T>
[[gnu::always_inline]] inline void store (T* p, const V& v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

/*  Whether a <= b in every lane (a lane that is not a number fails), with one test at the end.
    MARVOKIN_KERNEL_AT_MOST_BITS, when defined, names the intrinsics that compare into the bits of
    an integer; else the lanes of the comparison are ANDed. Where lanes are inside the ceiling or
    outside it at random (driven into it), a branch per lane would be taken at random and
    mispredicted every few calls. */
[[gnu::always_inline]] inline bool allAtMost (const Doubles& a, const Doubles& b) noexcept
{
#ifdef MARVOKIN_KERNEL_AT_MOST_BITS
    return MARVOKIN_KERNEL_AT_MOST_BITS (a, b) == (1 << lanes) - 1;
#else
    const Mask atMost = a <= b;
    long long all = atMost[0];
    for (int q = 1; q < lanes; ++q)
        all &= atMost[q];
    return all != 0;
#endif
}

/*  The same for floats, with MARVOKIN_KERNEL_FLOAT_AT_MOST_BITS. */
[[gnu::always_inline]] inline bool allAtMost (const Floats& a, const Floats& b) noexcept
{
#ifdef MARVOKIN_KERNEL_FLOAT_AT_MOST_BITS
    return MARVOKIN_KERNEL_FLOAT_AT_MOST_BITS (a, b) == (1 << lanes) - 1;
#else
    const FloatMask atMost = a <= b;
    int all = atMost[0];
    for (int q = 1; q < lanes; ++q)
        all &= atMost[q];
    return all != 0;
#endif
}

[[gnu::always_inline]] inline Floats splatFloat (float v) noexcept
{
    Floats f;
    for (int q = 0; q < lanes; ++q)
        f[q] = v;
    return f;
}

/*  |x| in every lane: the sign bit cleared. */
[[gnu::always_inline]] inline Doubles magnitude (const Doubles& x) noexcept
{
    return (Doubles) ((Mask) x & ~(Mask) splat (-0.0));
}

/*  An interpolator sum rounded to float, as upsample returns it, then shaped by the curve in
    exactly the way clipSample shapes it; returned widened to double (exact) for the decimator.
    Hard only; the soft curves go through shapeSoft. */
[[gnu::always_inline]] inline Doubles shapeHard (const Doubles& sum, double t) noexcept
{
    const Doubles x = toFloatPrecision (sum);
    // The comparisons of clipSample: below -t gives -t, else the smaller of x and t (a NaN
    // compares false both times and gives t).
    const Doubles upper = x < splat (t) ? x : splat ((double) (float) t);
    return x < splat (-t) ? splat ((double) (float) -t) : upper;
}

#if defined(__clang__)
/*  clang refuses to return a vector wider than 128 bits from code built without AVX to code built
    with it (the curve's templates serve every kernel); 128-bit pieces give the same lanes, bit
    for bit. */
[[gnu::always_inline]] inline Doubles softLanes (int curve, const Doubles& x, double t, double oneMinusT) noexcept
{
    typedef double Pair __attribute__ ((vector_size (2 * sizeof (double))));
    Doubles soft;
    for (int q = 0; q < lanes; q += 2)
    {
        const Pair piece = softCurveAbove (curve, Pair { x[q], x[q + 1] }, t, oneMinusT);
        soft[q] = piece[0];
        soft[q + 1] = piece[1];
    }
    return soft;
}
#else
[[gnu::always_inline]] inline Doubles softLanes (int curve, const Doubles& x, double t, double oneMinusT) noexcept
{
    return softCurveAbove (curve, x, t, oneMinusT);
}
#endif

/*  Vectors of interpolator sums through a soft curve, each lane as clipSample shapes it (see
    shapeHard). Inside the ceiling the soft curves are the identity. When any lane of the group is
    above it (or not a number), the curve runs on all lanes of all of them and the inside ones keep
    x, so the cost does not depend on how many of them clip; the vectors' chains of dependent
    operations then run side by side, each filling the others' waits. */
template <int N>
[[gnu::always_inline]] inline void shapeSoft (Doubles (&v)[N], int curve, double t, double oneMinusT) noexcept
{
    const Doubles top = splat (t);
    Doubles x[N];
    bool allInside = true;
    for (int g = 0; g < N; ++g)
    {
        x[g] = toFloatPrecision (v[g]);
        allInside &= allAtMost (magnitude (x[g]), top);
    }
    if (allInside)
    {
        for (int g = 0; g < N; ++g)
            v[g] = x[g];
        return;
    }

    Doubles soft[N];
    for (int g = 0; g < N; ++g)
        soft[g] = softLanes (curve, x[g], t, oneMinusT);
    for (int g = 0; g < N; ++g)
        v[g] = magnitude (x[g]) <= top ? x[g] : toFloatPrecision (soft[g]);
}

/*  One pass of the decimator over Groups * lanes consecutive host samples from `first`: output i
    is the sum over k of taps[k] times oversampled sample i * L + k of its window, which is phase
    k % L of host sample i + k / L in the scratch's split layout. */
template <int L, int Window, int Groups, int Span>
[[gnu::always_inline]] inline void decimatePass (const double* taps, const double (*shaped)[Span], int first,
                                                 float* out) noexcept
{
    constexpr int numTaps = Window * L + 1;

    Doubles sums[Groups] = {};
    const auto accumulate = [&] (int k, const double* row)
    {
        const Doubles c = broadcast (taps + k);
        for (int g = 0; g < Groups; ++g)
            sums[g] = sums[g] + c * load (row + g * lanes);
    };

    // k = a * L + p, in order; the phase loop unrolls, so every address is a fixed offset.
    for (int a = 0; a < Window; ++a)
        for (int p = 0; p < L; ++p)
            accumulate (a * L + p, shaped[p] + first + a);
    accumulate (numTaps - 1, shaped[0] + first + Window);

    for (int g = 0; g < Groups; ++g)
        store (out + first + g * lanes, __builtin_convertvector(sums[g], Floats));
}

/*  What shapeLinkedPair needs of the curve and its ceiling t, worked out once for a run of pairs.
    A float sample x is at most t exactly when x <= below (the largest float not above t) and
    below t exactly when x < above (the smallest float not below t), so the comparisons of
    clipLinked run on the floats themselves, in vectors half as wide as the doubles'. */
struct LinkedCeiling
{
    int curve;
    double t, oneMinusT;
    Floats below, above, hardTop;
};

inline LinkedCeiling linkedCeiling (int curve, double t, double oneMinusT) noexcept
{
    float below = (float) t, above = below;
    if ((double) below > t)
        below = std::nextafter (below, 0.0f);
    if ((double) above < t)
        above = std::nextafter (above, 1.0f);
    return { curve, t, oneMinusT, splatFloat (below), splatFloat (above), splatFloat ((float) t) };
}

/*  Pairs of float samples at the same instant, one per channel, shaped linked in exactly the way
    clipLinked shapes them: the louder of the two through the curve, the other times
    curve(m) / m, computed in double. */
[[gnu::always_inline]] inline void shapeLinkedPair (Floats& left, Floats& right, const LinkedCeiling& c) noexcept
{
    const FloatMask signBit = (FloatMask) splatFloat (-0.0f);
    const Floats l = (Floats) ((FloatMask) left & ~signBit), r = (Floats) ((FloatMask) right & ~signBit);
    const FloatMask rightLouder = l < r;
    const Floats m = rightLouder ? r : l;

    // Every pair inside the ceiling (the usual case below it) keeps its samples: the gain would be
    // m / m = 1 for each, so skipping the divide gives the same bits. A NaN is never inside.
    if (allAtMost (m, c.below))
        return;

    Floats shaped;
    if (c.curve == curveHard)
        shaped = m < c.above ? m : c.hardTop;
    else
        shaped = m <= c.below ? m : __builtin_convertvector(softLanes (c.curve, widen (m), c.t, c.oneMinusT), Floats);

    // The louder sample of a pair (both when equally loud) takes the curve's output (never
    // negative) with its own sign; the quieter one the gain. Only one of the two is quieter, so
    // one product serves both (where m is not a number both take it, not a number either way).
    const Doubles gain = widen (shaped) / widen (m);
    const Floats scaled = __builtin_convertvector(widen (rightLouder ? left : right) * gain, Floats);
    const auto louderOr = [&] (const Floats& x, const Floats& magnitude)
    { return magnitude >= m ? (Floats) ((FloatMask) shaped | ((FloatMask) x & signBit)) : scaled; };
    left = louderOr (left, l);
    right = louderOr (right, r);
}

/*  The first a.count (1 .. Chunk) host samples of a.driven after the Window host samples before
    the chunk in a.input, which holds them oldest first. */
template <int Chunk, int Window, int Span>
[[gnu::always_inline]] inline void loadChunk (const ChunkArgs<Window, Span>& a) noexcept
{
    for (int i = 0; i < Chunk; ++i)
        a.input[Window + i] = i < a.count ? (double) a.driven[i] : 0.0;
}

/*  Interpolator: phase p of host sample i is the sum over j of phases[p][j] times the input j
    host samples before i, into a.shaped[p] after the Window samples before the chunk; shaped by
    the curve when Shape is set, else left as sums. Enough lane groups at once to keep eight sums
    in flight. */
template <int L, int Window, int Span, bool Shape>
[[gnu::always_inline]] inline void interpolate (const ChunkArgs<Window, Span>& a) noexcept
{
    const auto* phases = a.phases;
    const double* input = a.input;
    double (*shaped)[Span] = a.shaped;

    constexpr int upGroups = L >= 8 ? 1 : 8 / L;
    for (int base = 0; base < a.count; base += lanes * upGroups)
    {
        Doubles sums[L][upGroups] = {};
        for (int j = 0; j <= Window; ++j)
        {
            Doubles x[upGroups];
            for (int g = 0; g < upGroups; ++g)
                x[g] = load (input + Window + base + g * lanes - j);

            for (int p = 0; p < L; ++p)
            {
                const Doubles c = broadcast (&phases[p][j]);
                for (int g = 0; g < upGroups; ++g)
                    sums[p][g] = sums[p][g] + c * x[g];
            }
        }

        for (int p = 0; p < L; ++p)
            for (int g = 0; g < upGroups; ++g)
                store (shaped[p] + Window + base + g * lanes, sums[p][g]);
    }

    // Shaped in a sweep of its own: with the curve's calls in the loop above the compiler keeps
    // the sums in memory and stores them on every step. shapeGroup vectors at a time, up to a
    // whole group; lanes past a.count hold what earlier chunks left there, are shaped like any
    // others and never used.
    if constexpr (Shape)
        for (int p = 0; p < L; ++p)
            for (int i = Window; i < Window + a.count; i += shapeGroup * lanes)
            {
                double* const s = shaped[p] + i;
                Doubles v[shapeGroup];
                for (int g = 0; g < shapeGroup; ++g)
                    v[g] = load (s + g * lanes);
                if (a.curve == curveHard)
                    for (int g = 0; g < shapeGroup; ++g)
                        v[g] = shapeHard (v[g], a.t);
                else
                    shapeSoft (v, a.curve, a.t, a.oneMinusT);
                for (int g = 0; g < shapeGroup; ++g)
                    store (s + g * lanes, v[g]);
            }
}

/*  Decimator over the chunk's shaped samples into a.wet: eight sums in flight while there are
    enough samples, then one group at a time. */
template <int L, int Chunk, int Window, int Span>
[[gnu::always_inline]] inline void decimate (const ChunkArgs<Window, Span>& a) noexcept
{
    float out[Chunk];
    int first = 0;
    for (; first + 8 * lanes <= a.count; first += 8 * lanes)
        decimatePass<L, Window, 8, Span> (a.taps, a.shaped, first, out);
    for (; first < a.count; first += lanes)
        decimatePass<L, Window, 1, Span> (a.taps, a.shaped, first, out);

    std::copy (out, out + a.count, a.wet);
}

/*  The first a.count (1 .. Chunk) host samples of a.driven through interpolator, curve and
    decimator into a.wet. a.input[0 .. Window - 1] and a.shaped[p][0 .. Window - 1] hold the
    Window host samples before the chunk, oldest first; the chunk's own samples go after them.
    A short chunk is computed in whole lane groups; the lanes past a.count are never used. */
template <int L, int Chunk, int Window, int Span>
void runChunk (const ChunkArgs<Window, Span>& a) noexcept
{
    static_assert (Span == Window + Chunk && Chunk % (8 * lanes) == 0 && Chunk % (shapeGroup * lanes) == 0,
                   "chunk layout");
    loadChunk<Chunk> (a);
    interpolate<L, Window, Span, true> (a);
    decimate<L, Chunk> (a);
}

/*  The same for a stereo pair clipped linked: both channels' sums first, then shaped together
    at each oversampled instant, then each decimated. Both carry the same count, curve and t. */
template <int L, int Chunk, int Window, int Span>
void runLinkedChunk (const ChunkArgs<Window, Span>& left, const ChunkArgs<Window, Span>& right) noexcept
{
    static_assert (Span == Window + Chunk && Chunk % (8 * lanes) == 0 && Chunk % (shapeGroup * lanes) == 0,
                   "chunk layout");
    loadChunk<Chunk> (left);
    loadChunk<Chunk> (right);
    interpolate<L, Window, Span, false> (left);
    interpolate<L, Window, Span, false> (right);

    // Copied out of the arguments, which the stores might otherwise overwrite as far as the
    // compiler knows: it would load them again at every step. The sums are rounded to float as
    // upsample returns them, and the shaped floats widened (exact) for the decimator.
    const int end = Window + left.count;
    const LinkedCeiling ceiling = linkedCeiling (left.curve, left.t, left.oneMinusT);
    double (*const shapedLeft)[Span] = left.shaped;
    double (*const shapedRight)[Span] = right.shaped;
    for (int p = 0; p < L; ++p)
        for (int i = Window; i < end; i += lanes)
        {
            Floats l = __builtin_convertvector(load (shapedLeft[p] + i), Floats);
            Floats r = __builtin_convertvector(load (shapedRight[p] + i), Floats);
            shapeLinkedPair (l, r, ceiling);
            store (shapedLeft[p] + i, widen (l));
            store (shapedRight[p] + i, widen (r));
        }

    decimate<L, Chunk> (left);
    decimate<L, Chunk> (right);
}

/*  A soft curve at the host rate over whole groups of shapeGroup vectors from the start of in,
    each lane as clipSample shapes it; gives how many samples it did. The samples are floats
    already, so the comparison with the ceiling runs on them (x <= below, the largest float not
    above t, exactly when x <= t), the curve only on groups with a lane above it, and its result
    is rounded to float once. The vectors' chains of dependent operations run side by side. */
template <int Curve>
inline int shapeSoftRun (const float* in, float* out, int n, double t, double oneMinusT) noexcept
{
    constexpr int step = shapeGroup * lanes;
    const Floats below = linkedCeiling (Curve, t, oneMinusT).below;
    const FloatMask signBit = (FloatMask) splatFloat (-0.0f);
    int i = 0;
    for (; i + step <= n; i += step)
    {
        Floats x[shapeGroup], magnitude[shapeGroup];
        bool allInside = true;
#pragma GCC unroll 4
        for (int g = 0; g < shapeGroup; ++g)
        {
            std::memcpy (&x[g], in + i + g * lanes, sizeof (x[g]));
            magnitude[g] = (Floats) ((FloatMask) x[g] & ~signBit);
            allInside &= allAtMost (magnitude[g], below);
        }
        if (! allInside)
        {
            Floats soft[shapeGroup];
#pragma GCC unroll 4
            for (int g = 0; g < shapeGroup; ++g)
                soft[g] = __builtin_convertvector(softLanes (Curve, widen (x[g]), t, oneMinusT), Floats);
#pragma GCC unroll 4
            for (int g = 0; g < shapeGroup; ++g)
                x[g] = magnitude[g] <= below ? x[g] : soft[g];
        }
#pragma GCC unroll 4
        for (int g = 0; g < shapeGroup; ++g)
            store (out + i + g * lanes, x[g]);
    }
    return i;
}

/*  The curve at the host rate: out[i] = clipSample (curve, in[i], t, oneMinusT) for i < n, in the
    lanes of the block path (a float widened to double rounds back to itself, so the sums'
    rounding changes nothing); the last few one by one. `in` may be `out`. */
inline void shapeRun (const float* in, float* out, int n, int curve, double t, double oneMinusT) noexcept
{
    constexpr int step = shapeGroup * lanes;
    int i = 0;
    if (curve == curveDefault)
        i = shapeSoftRun<curveDefault> (in, out, n, t, oneMinusT);
    else if (curve == curveTanh)
        i = shapeSoftRun<curveTanh> (in, out, n, t, oneMinusT);
    const float top = (float) t;
    if (curve == curveHard && (double) top == t)
    {
        // A ceiling that is a float (every threshold step is) compares with a float sample as
        // exactly as with its double: Hard needs no widening at all.
        Floats upper, lower;
        for (int q = 0; q < lanes; ++q)
            upper[q] = top, lower[q] = -top;
        for (; i + lanes <= n; i += lanes)
        {
            Floats x;
            std::memcpy (&x, in + i, sizeof (x));
            const Floats clipped = x < upper ? x : upper;
            store (out + i, x < lower ? lower : clipped);
        }
    }
    for (; i + step <= n; i += step)
    {
        Doubles v[shapeGroup];
        for (int g = 0; g < shapeGroup; ++g)
        {
            Floats f;
            std::memcpy (&f, in + i + g * lanes, sizeof (f));
            v[g] = widen (f);
        }
        if (curve == curveHard)
            for (int g = 0; g < shapeGroup; ++g)
                v[g] = shapeHard (v[g], t);
        else
            shapeSoft (v, curve, t, oneMinusT);
        for (int g = 0; g < shapeGroup; ++g)
            store (out + i + g * lanes, __builtin_convertvector(v[g], Floats));
    }
    for (; i < n; ++i)
        out[i] = clipSample (curve, in[i], t, oneMinusT);
}

/*  The same for stereo pairs clipped linked: clipLinked on each pair. */
inline void shapeLinkedRun (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n,
                            int curve, double t, double oneMinusT) noexcept
{
    int i = 0;
    const LinkedCeiling ceiling = linkedCeiling (curve, t, oneMinusT);
    for (; i + lanes <= n; i += lanes)
    {
        Floats l, r;
        std::memcpy (&l, inLeft + i, sizeof (l));
        std::memcpy (&r, inRight + i, sizeof (r));
        shapeLinkedPair (l, r, ceiling);
        store (outLeft + i, l);
        store (outRight + i, r);
    }
    for (; i < n; ++i)
    {
        float left = inLeft[i], right = inRight[i];
        clipLinked (curve, left, right, t, oneMinusT);
        outLeft[i] = left;
        outRight[i] = right;
    }
}

} // namespace MARVOKIN_KERNEL_NAMESPACE
