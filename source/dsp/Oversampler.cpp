#include "Oversampler.h"

// The kernel's vector helpers, and the curves and the math they call, are always inlined, so no
// vector crosses a call boundary (the compiler reports this at the end of the file, so it stays
// off for the whole file, headers included).
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "OversamplerTaps.h"
#include "TargetRegion.h"
#include "TransferCurves.h"

#include <algorithm>
#include <cmath>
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

// What one chunk of the block path works on: the coefficients, the scratch, and where the
// samples come from and go to.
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

    #define MARVOKIN_KERNEL_NAMESPACE baseline
    #define MARVOKIN_KERNEL_LANES 4
    #include "OversamplerKernel.inl"
    #undef MARVOKIN_KERNEL_NAMESPACE
    #undef MARVOKIN_KERNEL_LANES

    #if (defined(__x86_64__) || defined(__i386__)) && ! defined(MARVOKIN_OVERSAMPLER_BASELINE_ONLY)
        #define MARVOKIN_OVERSAMPLER_AVX2 1

// The same kernel in 256-bit registers, chosen at run time. Only AVX2 is enabled, not
// FMA, so no multiply and add can be fused even where contraction were allowed.
MARVOKIN_TARGET_PUSH ("avx2")
        #define MARVOKIN_KERNEL_NAMESPACE avx2
        #define MARVOKIN_KERNEL_LANES 4
        #define MARVOKIN_KERNEL_BROADCAST(p) _mm256_broadcast_sd (p)
        #define MARVOKIN_KERNEL_AT_MOST_BITS(a, b)                                                                     \
            _mm256_movemask_pd (_mm256_cmp_pd ((__m256d) (a), (__m256d) (b), _CMP_LE_OQ))
        #define MARVOKIN_KERNEL_FLOAT_AT_MOST_BITS(a, b)                                                               \
            _mm_movemask_ps (_mm_cmp_ps ((__m128) (a), (__m128) (b), _CMP_LE_OQ))
        #include "OversamplerKernel.inl"
        #undef MARVOKIN_KERNEL_NAMESPACE
        #undef MARVOKIN_KERNEL_LANES
        #undef MARVOKIN_KERNEL_BROADCAST
        #undef MARVOKIN_KERNEL_AT_MOST_BITS
        #undef MARVOKIN_KERNEL_FLOAT_AT_MOST_BITS
MARVOKIN_TARGET_POP

        #if ! defined(MARVOKIN_OVERSAMPLER_NO_AVX512)
            #define MARVOKIN_OVERSAMPLER_AVX512 1

// And in 512-bit registers, again without FMA.
MARVOKIN_TARGET_PUSH ("avx512f,avx512dq")
            #define MARVOKIN_KERNEL_NAMESPACE avx512
            #define MARVOKIN_KERNEL_LANES 8
            #define MARVOKIN_KERNEL_BROADCAST(p) _mm512_set1_pd (*(p))
            #define MARVOKIN_KERNEL_WIDEN(f) _mm512_maskz_cvtps_pd ((__mmask8) -1, (__m256) (f))
            #define MARVOKIN_KERNEL_AT_MOST_BITS(a, b)                                                                 \
                (int) _mm512_cmp_pd_mask ((__m512d) (a), (__m512d) (b), _CMP_LE_OQ)
            #define MARVOKIN_KERNEL_FLOAT_AT_MOST_BITS(a, b)                                                           \
                _mm256_movemask_ps (_mm256_cmp_ps ((__m256) (a), (__m256) (b), _CMP_LE_OQ))
            #include "OversamplerKernel.inl"
            #undef MARVOKIN_KERNEL_NAMESPACE
            #undef MARVOKIN_KERNEL_LANES
            #undef MARVOKIN_KERNEL_BROADCAST
            #undef MARVOKIN_KERNEL_WIDEN
            #undef MARVOKIN_KERNEL_AT_MOST_BITS
            #undef MARVOKIN_KERNEL_FLOAT_AT_MOST_BITS
MARVOKIN_TARGET_POP
        #else
            #define MARVOKIN_OVERSAMPLER_AVX512 0
        #endif

        #if MARVOKIN_OVERSAMPLER_AVX512
/*  512-bit vectors only on the processor generations that run them without lowering the core's
    clock much, told apart by AVX512-VBMI2 (Intel's from 2019 on, AMD's from 2022 on). On the
    first generation with AVX-512 the slower clock would eat most of the gain, and slow whatever
    else shares the core; there the AVX2 kernel runs. */
bool detectAvx512() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
        && __builtin_cpu_supports ("avx512vbmi2");
}

const bool useAvx512 = detectAvx512();
        #endif

// Chosen once, when the library is loaded.
const bool useAvx2 = cpuHasAvx2();
    #else
        #define MARVOKIN_OVERSAMPLER_AVX2 0
    #endif

template <int L, int Chunk, int Window, int Span>
void runChunkBest (const ChunkArgs<Window, Span>& a) noexcept
{
    #if MARVOKIN_OVERSAMPLER_AVX2
        #if MARVOKIN_OVERSAMPLER_AVX512
    if (useAvx512)
        return avx512::runChunk<L, Chunk, Window, Span> (a);
        #endif
    if (useAvx2)
        return avx2::runChunk<L, Chunk, Window, Span> (a);
    #endif
    baseline::runChunk<L, Chunk, Window, Span> (a);
}

template <int L, int Chunk, int Window, int Span>
void runLinkedChunkBest (const ChunkArgs<Window, Span>& left, const ChunkArgs<Window, Span>& right) noexcept
{
    #if MARVOKIN_OVERSAMPLER_AVX2
        #if MARVOKIN_OVERSAMPLER_AVX512
    if (useAvx512)
        return avx512::runLinkedChunk<L, Chunk, Window, Span> (left, right);
        #endif
    if (useAvx2)
        return avx2::runLinkedChunk<L, Chunk, Window, Span> (left, right);
    #endif
    baseline::runLinkedChunk<L, Chunk, Window, Span> (left, right);
}

void shapeRunBest (const float* in, float* out, int n, int curve, double t, double oneMinusT) noexcept
{
    #if MARVOKIN_OVERSAMPLER_AVX2
        #if MARVOKIN_OVERSAMPLER_AVX512
    if (useAvx512)
        return avx512::shapeRun (in, out, n, curve, t, oneMinusT);
        #endif
    if (useAvx2)
        return avx2::shapeRun (in, out, n, curve, t, oneMinusT);
    #endif
    baseline::shapeRun (in, out, n, curve, t, oneMinusT);
}

void shapeLinkedRunBest (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n, int curve,
                         double t, double oneMinusT) noexcept
{
    #if MARVOKIN_OVERSAMPLER_AVX2
        #if MARVOKIN_OVERSAMPLER_AVX512
    if (useAvx512)
        return avx512::shapeLinkedRun (inLeft, inRight, outLeft, outRight, n, curve, t, oneMinusT);
        #endif
    if (useAvx2)
        return avx2::shapeLinkedRun (inLeft, inRight, outLeft, outRight, n, curve, t, oneMinusT);
    #endif
    baseline::shapeLinkedRun (inLeft, inRight, outLeft, outRight, n, curve, t, oneMinusT);
}

// A few host samples are cheaper one by one than through the chunk kernel.
constexpr int minBlockSamples = 4;

#endif // MARVOKIN_OVERSAMPLER_SIMD
} // namespace

Oversampler::Oversampler (int f) noexcept :
    factor (f == 4 ? 4 : 8),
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
    windowsLive = false;
}

void Oversampler::upsample (float x, float* out) noexcept
{
    if (windowsLive)
        storeChunkHistories();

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
    if (windowsLive)
        storeChunkHistories();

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

#if MARVOKIN_OVERSAMPLER_SIMD
    if (numSamples >= minBlockSamples)
    {
        if (! windowsLive)
            loadChunkWindows();

        for (int done = 0; done < numSamples;)
        {
            const int count = std::min (kChunk, numSamples - done);
            const ChunkArgs<kWindow, kChunkSpan> args { phases,     taps,  chunkInput, chunkShaped, driven + done,
                                                        wet + done, count, curve,      t,           oneMinusT };
            if (factor == 4)
                runChunkBest<4, kChunk, kWindow, kChunkSpan> (args);
            else
                runChunkBest<8, kChunk, kWindow, kChunkSpan> (args);
            keepChunkWindows (count);
            done += count;
        }

        finishBlock (numSamples);
        return;
    }
#endif

    float oversampled[kMaxOsFactor];
    for (int i = 0; i < numSamples; ++i)
    {
        upsample (driven[i], oversampled);
        for (int p = 0; p < factor; ++p)
            oversampled[p] = clipSample (curve, oversampled[p], t, oneMinusT);
        wet[i] = downsample (oversampled);
    }
}

void Oversampler::processLinked (Oversampler& left, Oversampler& right, const float* drivenLeft,
                                 const float* drivenRight, float* wetLeft, float* wetRight, int numSamples, int curve,
                                 double t) noexcept
{
    const double oneMinusT = 1.0 - t;
    const int factor = left.factor;

#if MARVOKIN_OVERSAMPLER_SIMD
    if (numSamples >= minBlockSamples)
    {
        for (auto* os : { &left, &right })
            if (! os->windowsLive)
                os->loadChunkWindows();

        for (int done = 0; done < numSamples;)
        {
            const int count = std::min (kChunk, numSamples - done);
            const ChunkArgs<kWindow, kChunkSpan> l {
                left.phases, left.taps, left.chunkInput, left.chunkShaped, drivenLeft + done, wetLeft + done, count,
                curve,       t,         oneMinusT
            };
            const ChunkArgs<kWindow, kChunkSpan> r { right.phases,
                                                     right.taps,
                                                     right.chunkInput,
                                                     right.chunkShaped,
                                                     drivenRight + done,
                                                     wetRight + done,
                                                     count,
                                                     curve,
                                                     t,
                                                     oneMinusT };
            if (factor == 4)
                runLinkedChunkBest<4, kChunk, kWindow, kChunkSpan> (l, r);
            else
                runLinkedChunkBest<8, kChunk, kWindow, kChunkSpan> (l, r);
            left.keepChunkWindows (count);
            right.keepChunkWindows (count);
            done += count;
        }

        left.finishBlock (numSamples);
        right.finishBlock (numSamples);
        return;
    }
#endif

    float l[kMaxOsFactor], r[kMaxOsFactor];
    for (int i = 0; i < numSamples; ++i)
    {
        left.upsample (drivenLeft[i], l);
        right.upsample (drivenRight[i], r);
        for (int p = 0; p < factor; ++p)
            clipLinked (curve, l[p], r[p], t, oneMinusT);
        wetLeft[i] = left.downsample (l);
        wetRight[i] = right.downsample (r);
    }
}

void Oversampler::shapeBlock (const float* in, float* out, int numSamples, int curve, double t) noexcept
{
#if MARVOKIN_OVERSAMPLER_SIMD
    shapeRunBest (in, out, numSamples, curve, t, 1.0 - t);
#else
    for (int i = 0; i < numSamples; ++i)
        out[i] = clipSample (curve, in[i], t, 1.0 - t);
#endif
}

void Oversampler::shapeLinkedBlock (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                    int numSamples, int curve, double t) noexcept
{
#if MARVOKIN_OVERSAMPLER_SIMD
    shapeLinkedRunBest (inLeft, inRight, outLeft, outRight, numSamples, curve, t, 1.0 - t);
#else
    for (int i = 0; i < numSamples; ++i)
    {
        float left = inLeft[i], right = inRight[i];
        clipLinked (curve, left, right, t, 1.0 - t);
        outLeft[i] = left;
        outRight[i] = right;
    }
#endif
}

void Oversampler::keepChunkWindows (int count) noexcept
{
    // The last kWindow host samples become the window of the next chunk, which may come with the
    // next call. The sample before them fills the one slot of each history that the window leaves
    // out, for storeChunkHistories.
    beforeWindowInput = chunkInput[count - 1];
    beforeWindowShaped = (float) chunkShaped[factor - 1][count - 1];
    std::memmove (chunkInput, chunkInput + count, sizeof (double) * kWindow);
    for (int p = 0; p < factor; ++p)
        std::memmove (chunkShaped[p], chunkShaped[p] + count, sizeof (double) * kWindow);
}

void Oversampler::finishBlock (int numSamples) noexcept
{
    // The positions move on as numSamples calls of upsample and downsample would move them;
    // the histories themselves are written only when a per-sample call needs them.
    upPos = (upPos + kPhaseTaps - numSamples % kPhaseTaps) % kPhaseTaps;
    downPos = (downPos + factor * (numSamples % numTaps)) % numTaps;
    windowsLive = true;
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

    windowsLive = true;
}

void Oversampler::storeChunkHistories() noexcept
{
    // Writes both histories as the per-sample calls would have left them at the present
    // positions: the windows hold the last kWindow host samples, oldest first.
    for (int j = 0, slot = upPos; j < kPhaseTaps; ++j, slot = slot + 1 == kPhaseTaps ? 0 : slot + 1)
        upHistory[slot] = upHistory[slot + kPhaseTaps] = j < kWindow ? chunkInput[kWindow - 1 - j] : beforeWindowInput;

    // The last numTaps oversampled samples, oldest first from downPos.
    int slot = downPos;
    const auto append = [this, &slot] (float v) noexcept
    {
        downHistory[slot] = downHistory[slot + numTaps] = v;
        slot = slot + 1 == numTaps ? 0 : slot + 1;
    };
    append (beforeWindowShaped);
    for (int m = 0; m < kWindow; ++m)
        for (int p = 0; p < factor; ++p)
            append ((float) chunkShaped[p][m]);

    windowsLive = false;
}

} // namespace marvokin
