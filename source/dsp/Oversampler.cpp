#include "Oversampler.h"

#include "OversamplerTaps.h"
#include "TransferCurves.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
    #include <immintrin.h>
#endif

namespace marvokin
{

namespace
{
constexpr int numTaps4x = (int) (sizeof (taps::taps4x) / sizeof (double));
constexpr int numTaps8x = (int) (sizeof (taps::taps8x) / sizeof (double));

static_assert (numTaps4x == 20 * 4 + 1 && numTaps8x == 20 * 8 + 1,
               "each table spans 20 host samples plus its centre, so the pair delays by kLatencySamples");

#if defined(__GNUC__) || defined(__clang__)
    #define MARVOKIN_OVERSAMPLER_SIMD 1
#else
    #define MARVOKIN_OVERSAMPLER_SIMD 0
#endif

#if MARVOKIN_OVERSAMPLER_SIMD

    // The vector helpers are always inlined, so no vector ever crosses a call boundary.
    #pragma GCC diagnostic ignored "-Wpsabi"

/*  The block path. Lanes hold consecutive host samples: their sums are independent of each
    other, and each lane adds its products in exactly the order of upsample and downsample, with
    a separate multiply and add (no fused multiply-add), so the results are the same bits.

    An Isa names the vector types and how a coefficient reaches all lanes. Left to itself the
    compiler sometimes builds that broadcast from a wider load and a shuffle, which competes with
    the adds for a port; the x86 variants use the plain broadcast load. */
typedef double Doubles4 __attribute__ ((vector_size (32)));
typedef float Floats4 __attribute__ ((vector_size (16)));
typedef long long Mask4 __attribute__ ((vector_size (32)));

struct BaselineIsa
{
    using Doubles = Doubles4;
    using Floats = Floats4;
    using Mask = Mask4;
    static constexpr int lanes = 4;

    [[gnu::always_inline]] static Doubles broadcast (const double* p) noexcept
    {
        return Doubles { *p, *p, *p, *p };
    }
};

template <class Isa>
[[gnu::always_inline]] inline typename Isa::Doubles splat (double v) noexcept
{
    typename Isa::Doubles d;
    for (int q = 0; q < Isa::lanes; ++q)
        d[q] = v;
    return d;
}

template <class Isa>
[[gnu::always_inline]] inline typename Isa::Doubles load (const double* p) noexcept
{
    typename Isa::Doubles v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <class V, class T>
[[gnu::always_inline]] inline void store (T* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

/*  An interpolator sum rounded to float, as upsample returns it, then shaped by the curve in
    exactly the way clipSample shapes it; returned widened to double (exact) for the decimator. */
template <class Isa>
[[gnu::always_inline]] inline typename Isa::Doubles shapeLanes (typename Isa::Doubles sum, int curve, double t,
                                                                double oneMinusT) noexcept
{
    using Doubles = typename Isa::Doubles;
    using Floats = typename Isa::Floats;
    using Mask = typename Isa::Mask;

    const Floats rounded = __builtin_convertvector (sum, Floats);
    const Doubles x = __builtin_convertvector (rounded, Doubles);
    const Doubles top = splat<Isa> (t);
    const Doubles bottom = splat<Isa> (-t);

    if (curve == curveHard)
    {
        // The comparisons of clipSample: below -t gives -t, else the smaller of x and t (a NaN
        // compares false both times and gives t).
        const Doubles upper = x < top ? x : splat<Isa> ((double) (float) t);
        return x < bottom ? splat<Isa> ((double) (float) -t) : upper;
    }

    // Inside the ceiling the soft curves are the identity; exp and tanh run only for the lanes
    // above it (or not a number).
    const Mask inside = (x <= top) & (x >= bottom);
    bool allInside = true;
    for (int q = 0; q < Isa::lanes; ++q)
        allInside = allInside && inside[q] != 0;
    if (allInside)
        return x;

    Doubles shaped = x;
    for (int q = 0; q < Isa::lanes; ++q)
        if (inside[q] == 0)
            shaped[q] = (double) clipSample (curve, rounded[q], t, oneMinusT);
    return shaped;
}

/*  One pass of the decimator over Groups * lanes consecutive host samples from `first`: output i
    is the sum over k of taps[k] times oversampled sample i * L + k of its window, which is phase
    k % L of host sample i + k / L in the scratch's split layout. */
template <class Isa, int L, int Window, int Groups, int Span>
[[gnu::always_inline]] inline void decimatePass (const double* taps, const double (*shaped)[Span], int first,
                                                 float* out) noexcept
{
    using Doubles = typename Isa::Doubles;
    constexpr int numTaps = Window * L + 1;

    Doubles sums[Groups] = {};
    const auto accumulate = [&] (int k, const double* row)
    {
        const Doubles c = Isa::broadcast (taps + k);
        for (int g = 0; g < Groups; ++g)
            sums[g] = sums[g] + c * load<Isa> (row + g * Isa::lanes);
    };

    // k = a * L + p, in order; the phase loop unrolls, so every address is a fixed offset.
    for (int a = 0; a < Window; ++a)
        for (int p = 0; p < L; ++p)
            accumulate (a * L + p, shaped[p] + first + a);
    accumulate (numTaps - 1, shaped[0] + first + Window);

    for (int g = 0; g < Groups; ++g)
        store (out + first + g * Isa::lanes, __builtin_convertvector (sums[g], typename Isa::Floats));
}

/*  The first `count` (1 .. Chunk) host samples of driven through interpolator, curve and
    decimator into wet. input[0 .. Window - 1] and shaped[p][0 .. Window - 1] hold the Window host
    samples before the chunk, oldest first; the chunk's own samples go after them. A short chunk
    is computed in whole lane groups; the lanes past `count` are never used. */
template <class Isa, int L, int Chunk, int Window, int Span>
[[gnu::always_inline]] inline void runChunk (const double (*phases)[Window + 1], const double* taps, double* input,
                                             double (*shaped)[Span], const float* driven, float* wet, int count,
                                             int curve, double t, double oneMinusT) noexcept
{
    using Doubles = typename Isa::Doubles;
    constexpr int lanes = Isa::lanes;
    static_assert (Span == Window + Chunk && Chunk % (8 * lanes) == 0, "chunk layout");

    for (int i = 0; i < Chunk; ++i)
        input[Window + i] = i < count ? (double) driven[i] : 0.0;

    // Interpolator: phase p of host sample i is the sum over j of phases[p][j] times the input j
    // host samples before i. Enough lane groups at once to keep eight sums in flight.
    constexpr int upGroups = L >= 8 ? 1 : 8 / L;
    for (int base = 0; base < count; base += lanes * upGroups)
    {
        Doubles sums[L][upGroups] = {};
        for (int j = 0; j <= Window; ++j)
        {
            Doubles x[upGroups];
            for (int g = 0; g < upGroups; ++g)
                x[g] = load<Isa> (input + Window + base + g * lanes - j);

            for (int p = 0; p < L; ++p)
            {
                const Doubles c = Isa::broadcast (&phases[p][j]);
                for (int g = 0; g < upGroups; ++g)
                    sums[p][g] = sums[p][g] + c * x[g];
            }
        }

        // Stored first and shaped in a second sweep: with the curve's calls in the same loop the
        // compiler keeps the sums in memory and stores them on every step of the loop above.
        for (int p = 0; p < L; ++p)
            for (int g = 0; g < upGroups; ++g)
                store (shaped[p] + Window + base + g * lanes, sums[p][g]);

        for (int p = 0; p < L; ++p)
            for (int g = 0; g < upGroups; ++g)
            {
                double* s = shaped[p] + Window + base + g * lanes;
                store (s, shapeLanes<Isa> (load<Isa> (s), curve, t, oneMinusT));
            }
    }

    // Decimator: eight sums in flight while there are enough samples, then one group at a time.
    float out[Chunk];
    int first = 0;
    for (; first + 8 * lanes <= count; first += 8 * lanes)
        decimatePass<Isa, L, Window, 8, Span> (taps, shaped, first, out);
    for (; first < count; first += lanes)
        decimatePass<Isa, L, Window, 1, Span> (taps, shaped, first, out);

    std::copy (out, out + count, wet);
}

// What one chunk works on: the coefficients, the scratch, and where the samples come and go.
template <int Window, int Span>
struct ChunkArgs
{
    const double (*phases)[Window + 1];
    const double* taps;
    double* input;
    double (*shaped)[Span];
    const float* driven;
    float* wet;
    int count, curve;
    double t, oneMinusT;
};

template <int L, int Chunk, int Window, int Span>
void runChunkBaseline (const ChunkArgs<Window, Span>& a) noexcept
{
    runChunk<BaselineIsa, L, Chunk, Window, Span> (a.phases, a.taps, a.input, a.shaped, a.driven, a.wet, a.count,
                                                   a.curve, a.t, a.oneMinusT);
}

    #if (defined(__x86_64__) || defined(__i386__)) && ! defined(MARVOKIN_OVERSAMPLER_BASELINE_ONLY)
        #define MARVOKIN_OVERSAMPLER_AVX2 1

// Not forced inline: the kernel calling it is generic code until it lands, flattened, in
// runChunkAvx2, and that is where this gets inlined.
struct Avx2Isa
{
    using Doubles = Doubles4;
    using Floats = Floats4;
    using Mask = Mask4;
    static constexpr int lanes = 4;

    __attribute__ ((target ("avx2"))) static Doubles broadcast (const double* p) noexcept
    {
        return _mm256_broadcast_sd (p);
    }
};

// The same code in 256-bit registers. Only AVX2 is enabled, not FMA, so the compiler cannot fuse
// a multiply and an add even where contraction were allowed.
template <int L, int Chunk, int Window, int Span>
__attribute__ ((target ("avx2"), flatten)) void runChunkAvx2 (const ChunkArgs<Window, Span>& a) noexcept
{
    runChunk<Avx2Isa, L, Chunk, Window, Span> (a.phases, a.taps, a.input, a.shaped, a.driven, a.wet, a.count, a.curve,
                                               a.t, a.oneMinusT);
}

bool detectAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

// Chosen once, when the library is loaded.
const bool useAvx2 = detectAvx2();
    #else
        #define MARVOKIN_OVERSAMPLER_AVX2 0
    #endif

template <int L, int Chunk, int Window, int Span>
void runChunkBest (const ChunkArgs<Window, Span>& a) noexcept
{
    #if MARVOKIN_OVERSAMPLER_AVX2
    if (useAvx2)
        return runChunkAvx2<L, Chunk, Window, Span> (a);
    #endif
    runChunkBaseline<L, Chunk, Window, Span> (a);
}

#endif // MARVOKIN_OVERSAMPLER_SIMD
} // namespace

Oversampler::Oversampler (int f) noexcept
    : factor (f == 4 ? 4 : 8),
      numTaps (factor == 4 ? numTaps4x : numTaps8x),
      taps (factor == 4 ? taps::taps4x : taps::taps8x),
      phases {},
      upHistory {},
      downHistory {},
      upPos (0),
      downPos (0),
      chunkInput {},
      chunkShaped {}
{
    for (int p = 0; p < factor; ++p)
        for (int j = 0; j < kPhaseTaps; ++j)
            if (p + j * factor < numTaps)
                phases[p][j] = taps[p + j * factor] * factor;

    reset();
}

void Oversampler::reset() noexcept
{
    std::memset (upHistory, 0, sizeof (upHistory));
    std::memset (downHistory, 0, sizeof (downHistory));
    upPos = 0;
    downPos = 0;
}

void Oversampler::upsample (float x, float* out) noexcept
{
    upPos = upPos == 0 ? kPhaseTaps - 1 : upPos - 1;
    upHistory[upPos] = (double) x;
    upHistory[upPos + kPhaseTaps] = (double) x;

    const double* window = upHistory + upPos;
    for (int p = 0; p < factor; ++p)
    {
        double sum = 0.0;
        for (int j = 0; j < kPhaseTaps; ++j)
            sum += phases[p][j] * window[j];
        out[p] = (float) sum;
    }
}

float Oversampler::downsample (const float* y) noexcept
{
    const auto append = [this] (float v) noexcept
    {
        downHistory[downPos] = v;
        downHistory[downPos + numTaps] = v;
        downPos = downPos + 1 == numTaps ? 0 : downPos + 1;
    };

    append (y[0]);

    const float* window = downHistory + downPos;
    double sum = 0.0;
    for (int k = 0; k < numTaps; ++k)
        sum += taps[k] * (double) window[k];

    for (int i = 1; i < factor; ++i)
        append (y[i]);

    return (float) sum;
}

void Oversampler::process (const float* driven, float* wet, int numSamples, int curve, double t) noexcept
{
    const double oneMinusT = 1.0 - t;
    int done = 0;

#if MARVOKIN_OVERSAMPLER_SIMD
    // A few host samples are cheaper one by one than through the scratch and back.
    constexpr int minBlockSamples = 4;
    if (numSamples >= minBlockSamples)
    {
        loadChunkWindows();

        for (;;)
        {
            const int count = std::min (kChunk, numSamples - done);
            const ChunkArgs<kWindow, kChunkSpan> args { phases, taps, chunkInput, chunkShaped, driven + done,
                                                        wet + done, count, curve, t, oneMinusT };
            if (factor == 4)
                runChunkBest<4, kChunk, kWindow, kChunkSpan> (args);
            else
                runChunkBest<8, kChunk, kWindow, kChunkSpan> (args);
            done += count;

            if (done == numSamples)
            {
                storeChunkHistories (done, count);
                return;
            }

            // The last kWindow host samples become the window of the next chunk.
            std::memmove (chunkInput, chunkInput + kChunk, sizeof (double) * kWindow);
            for (int p = 0; p < factor; ++p)
                std::memmove (chunkShaped[p], chunkShaped[p] + kChunk, sizeof (double) * kWindow);
        }
    }
#endif

    float oversampled[kMaxOsFactor];
    for (int i = done; i < numSamples; ++i)
    {
        upsample (driven[i], oversampled);
        for (int p = 0; p < factor; ++p)
            oversampled[p] = clipSample (curve, oversampled[p], t, oneMinusT);
        wet[i] = downsample (oversampled);
    }
}

void Oversampler::loadChunkWindows() noexcept
{
    // upHistory[upPos + j] is the input j host samples ago.
    for (int j = 0; j < kWindow; ++j)
        chunkInput[kWindow - 1 - j] = upHistory[upPos + j];

    // The last kWindow * factor oversampled samples, oldest first, split by phase.
    const float* oldest = downHistory + downPos + 1;
    for (int m = 0; m < kWindow; ++m)
        for (int p = 0; p < factor; ++p)
            chunkShaped[p][m] = (double) oldest[m * factor + p];
}

void Oversampler::storeChunkHistories (int hostSamplesDone, int lastCount) noexcept
{
    // Leaves both histories and positions exactly as hostSamplesDone calls of upsample and
    // downsample would have. The scratch holds the last chunk, lastCount host samples long,
    // after its window.
    const int newest = kWindow + lastCount - 1;

    upPos = (upPos + kPhaseTaps - hostSamplesDone % kPhaseTaps) % kPhaseTaps;
    for (int j = 0, slot = upPos; j < kPhaseTaps; ++j, slot = slot + 1 == kPhaseTaps ? 0 : slot + 1)
        upHistory[slot] = upHistory[slot + kPhaseTaps] = chunkInput[newest - j];

    // The last numTaps oversampled samples, oldest first: the last phase of host sample
    // newest - kWindow, then every phase of the kWindow host samples after it.
    downPos = (downPos + factor * (hostSamplesDone % numTaps)) % numTaps;
    int slot = downPos;
    const auto append = [this, &slot] (double v) noexcept
    {
        downHistory[slot] = downHistory[slot + numTaps] = (float) v;
        slot = slot + 1 == numTaps ? 0 : slot + 1;
    };
    append (chunkShaped[factor - 1][newest - kWindow]);
    for (int m = newest - kWindow + 1; m <= newest; ++m)
        for (int p = 0; p < factor; ++p)
            append (chunkShaped[p][m]);
}

} // namespace marvokin
