#include "Oversampler.h"

#include "OversamplerTaps.h"
#include "TransferCurves.h"

#include <cstring>

namespace marvokin
{

namespace
{
constexpr int numTaps4x = (int) (sizeof (taps::taps4x) / sizeof (double));
constexpr int numTaps8x = (int) (sizeof (taps::taps8x) / sizeof (double));

static_assert (numTaps4x == 20 * 4 + 1 && numTaps8x == 20 * 8 + 1,
               "each table spans 20 host samples plus its centre, so the pair delays by kLatencySamples");

#if (defined(__GNUC__) || defined(__clang__))
    #define MARVOKIN_OVERSAMPLER_SIMD 1
#else
    #define MARVOKIN_OVERSAMPLER_SIMD 0
#endif

#if MARVOKIN_OVERSAMPLER_SIMD

    // The vector helpers are always inlined, so no vector ever crosses a call boundary.
    #pragma GCC diagnostic ignored "-Wpsabi"

// Lanes hold consecutive host samples. Their sums are independent of each other, and each lane
// adds its products in exactly the order of the per-sample code (separate multiply and add, no
// fused multiply-add), so the block path gives the same bits as upsample and downsample.
typedef double Doubles __attribute__ ((vector_size (32)));
typedef float Floats __attribute__ ((vector_size (16)));
typedef long long DoubleMask __attribute__ ((vector_size (32)));
constexpr int lanes = (int) (sizeof (Doubles) / sizeof (double));

[[gnu::always_inline]] inline Doubles splat (double v) noexcept
{
    return Doubles { v, v, v, v };
}

[[gnu::always_inline]] inline Doubles loadDoubles (const double* p) noexcept
{
    Doubles v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline void storeDoubles (double* p, Doubles v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

[[gnu::always_inline]] inline void storeFloats (float* p, Floats v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

// The sum rounded to float, as upsample returns it, then shaped by the curve exactly as
// clipSample would shape each lane; returned widened to double (exact) for the decimator.
[[gnu::always_inline]] inline Doubles shapeLanes (Doubles sum, int curve, double t, double oneMinusT) noexcept
{
    const Floats rounded = __builtin_convertvector (sum, Floats);
    const Doubles x = __builtin_convertvector (rounded, Doubles);
    const Doubles top = splat (t);
    const Doubles bottom = splat (-t);

    if (curve == curveHard)
    {
        // Same comparisons as clipSample: below -t gives -t, else the smaller of x and t
        // (a NaN compares false both times and gives t).
        const Doubles hi = splat ((double) (float) t);
        const Doubles lo = splat ((double) (float) -t);
        const Doubles upper = x < top ? x : hi;
        return x < bottom ? lo : upper;
    }

    // Inside the ceiling the soft curves are the identity; exp and tanh run only for the lanes
    // above it (or not a number).
    const DoubleMask inside = (x <= top) & (x >= bottom);
    if (inside[0] & inside[1] & inside[2] & inside[3])
        return x;

    Doubles shaped = x;
    for (int q = 0; q < lanes; ++q)
        if (! inside[q])
            shaped[q] = (double) clipSample (curve, rounded[q], t, oneMinusT);
    return shaped;
}

/*  One chunk of Chunk host samples through interpolator, curve and decimator.
    input[0 .. Window - 1] and shaped[p][0 .. Window - 1] hold the Window host samples before
    the chunk (oldest first); the chunk's own samples go after them. */
template <int L, int Chunk, int Window, int Span>
[[gnu::always_inline]] inline void runChunk (const double (*phases)[Window + 1], const double* taps, double* input,
                                             double (*shaped)[Span], const float* driven, float* wet, int curve,
                                             double t, double oneMinusT) noexcept
{
    constexpr int numTaps = Window * L + 1;
    static_assert (Chunk % lanes == 0 && Span == Window + Chunk, "chunk layout");

    for (int i = 0; i < Chunk; ++i)
        input[Window + i] = (double) driven[i];

    // Interpolator: phase p of host sample i is the sum over j of phases[p][j] times the input
    // of j host samples before i. Enough lane groups at once to keep eight sums in flight.
    constexpr int upGroups = L >= 8 ? 1 : 8 / L;
    static_assert (Chunk % (lanes * upGroups) == 0, "chunk must split into interpolator groups");
    for (int base = 0; base < Chunk; base += lanes * upGroups)
    {
        Doubles sums[L][upGroups] = {};
        for (int j = 0; j <= Window; ++j)
        {
            Doubles x[upGroups];
            for (int g = 0; g < upGroups; ++g)
                x[g] = loadDoubles (input + Window + base + g * lanes - j);

            for (int p = 0; p < L; ++p)
            {
                const Doubles c = splat (phases[p][j]);
                for (int g = 0; g < upGroups; ++g)
                    sums[p][g] = sums[p][g] + c * x[g];
            }
        }

        for (int p = 0; p < L; ++p)
            for (int g = 0; g < upGroups; ++g)
                storeDoubles (shaped[p] + Window + base + g * lanes, shapeLanes (sums[p][g], curve, t, oneMinusT));
    }

    // Decimator: output i is the sum over k of taps[k] times oversampled sample i * L + k of the
    // window, which is phase k % L of host sample i + k / L in the split layout.
    constexpr int downGroups = Chunk / lanes;
    Doubles sums[downGroups] = {};
    for (int k = 0; k < numTaps; ++k)
    {
        const Doubles c = splat (taps[k]);
        const double* row = shaped[k % L] + k / L;
        for (int g = 0; g < downGroups; ++g)
            sums[g] = sums[g] + c * loadDoubles (row + g * lanes);
    }

    for (int g = 0; g < downGroups; ++g)
        storeFloats (wet + g * lanes, __builtin_convertvector (sums[g], Floats));
}

template <int L, int Chunk, int Window, int Span>
void runChunkGeneric (const double (*phases)[Window + 1], const double* taps, double* input, double (*shaped)[Span],
                      const float* driven, float* wet, int curve, double t, double oneMinusT) noexcept
{
    runChunk<L, Chunk, Window, Span> (phases, taps, input, shaped, driven, wet, curve, t, oneMinusT);
}

    #if (defined(__x86_64__) || defined(__i386__)) && ! defined(MARVOKIN_OVERSAMPLER_BASELINE_ONLY)
        #define MARVOKIN_OVERSAMPLER_AVX2 1

// The same code with 256-bit registers. Only AVX2 is enabled, not FMA, so the compiler cannot
// fuse a multiply and an add even where contraction were allowed.
template <int L, int Chunk, int Window, int Span>
__attribute__ ((target ("avx2"))) void runChunkAvx2 (const double (*phases)[Window + 1], const double* taps,
                                                    double* input, double (*shaped)[Span], const float* driven,
                                                    float* wet, int curve, double t, double oneMinusT) noexcept
{
    runChunk<L, Chunk, Window, Span> (phases, taps, input, shaped, driven, wet, curve, t, oneMinusT);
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
void runChunkBest (const double (*phases)[Window + 1], const double* taps, double* input, double (*shaped)[Span],
                   const float* driven, float* wet, int curve, double t, double oneMinusT) noexcept
{
    #if MARVOKIN_OVERSAMPLER_AVX2
    if (useAvx2)
        return runChunkAvx2<L, Chunk, Window, Span> (phases, taps, input, shaped, driven, wet, curve, t, oneMinusT);
    #endif
    runChunkGeneric<L, Chunk, Window, Span> (phases, taps, input, shaped, driven, wet, curve, t, oneMinusT);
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
    if (numSamples >= kChunk)
    {
        loadChunkWindows();

        for (;;)
        {
            if (factor == 4)
                runChunkBest<4, kChunk, kWindow, kChunkSpan> (phases, taps, chunkInput, chunkShaped, driven + done,
                                                              wet + done, curve, t, oneMinusT);
            else
                runChunkBest<8, kChunk, kWindow, kChunkSpan> (phases, taps, chunkInput, chunkShaped, driven + done,
                                                              wet + done, curve, t, oneMinusT);
            done += kChunk;

            if (numSamples - done < kChunk)
                break;

            // The last kWindow host samples become the window of the next chunk.
            std::memmove (chunkInput, chunkInput + kChunk, sizeof (double) * kWindow);
            for (int p = 0; p < factor; ++p)
                std::memmove (chunkShaped[p], chunkShaped[p] + kChunk, sizeof (double) * kWindow);
        }

        storeChunkHistories (done);
    }
#endif

    // The rest, shorter than a chunk, one host sample at a time.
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
    for (int m = 0; m < kWindow; ++m)
        for (int p = 0; p < factor; ++p)
            chunkShaped[p][m] = (double) downHistory[downPos + 1 + m * factor + p];
}

void Oversampler::storeChunkHistories (int hostSamplesDone) noexcept
{
    // Leaves both histories and positions exactly as hostSamplesDone calls of upsample and
    // downsample would have; the scratch holds the last chunk after its window.
    const int newest = kWindow + kChunk - 1;

    upPos = ((upPos - hostSamplesDone % kPhaseTaps) % kPhaseTaps + kPhaseTaps) % kPhaseTaps;
    for (int j = 0; j < kPhaseTaps; ++j)
    {
        const int slot = (upPos + j) % kPhaseTaps;
        upHistory[slot] = upHistory[slot + kPhaseTaps] = chunkInput[newest - j];
    }

    downPos = (downPos + factor * (hostSamplesDone % numTaps)) % numTaps;
    const int newestShaped = (newest + 1) * factor - 1;
    for (int age = 0; age < numTaps; ++age)
    {
        const int e = newestShaped - age;
        const int slot = (downPos + numTaps - 1 - age) % numTaps;
        downHistory[slot] = downHistory[slot + numTaps] = (float) chunkShaped[e % factor][e / factor];
    }
}

} // namespace marvokin
