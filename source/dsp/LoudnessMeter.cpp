#include "dsp/LoudnessMeter.h"

// The filter's vector helpers are always inlined, so no vector crosses a call boundary (GCC's
// note about the vector ABI comes at the end of the file, so it stays off for the whole file).
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marvokin
{
namespace
{
float lufsOf (double energy, int numSamples) noexcept
{
    const double meanSquare = energy / (double) numSamples;
    if (! (meanSquare > 0.0))
        return LoudnessMeter::kFloorLufs;
    return std::max ((float) (-0.691 + 10.0 * std::log10 (meanSquare)), LoudnessMeter::kFloorLufs);
}

typedef double Lanes __attribute__ ((vector_size (4 * sizeof (double))));

// Samples are filtered in runs of at most this many; a missing channel reads this much silence.
constexpr int kRun = 256;
constexpr float silence[kRun] {};

// sum + a * b, with a multiply and an add (two roundings) or fused (one).
struct Separate
{
    [[gnu::always_inline]] static inline Lanes addProduct (Lanes sum, Lanes a, Lanes b) noexcept { return sum + a * b; }
};

struct Fused
{
    // Written lane by lane with the builtin so that it inlines into any function compiled for
    // FMA; the compiler makes it one vector instruction.
    [[gnu::always_inline]] static inline Lanes addProduct (Lanes sum, Lanes a, Lanes b) noexcept
    {
        return Lanes { __builtin_fma (a[0], b[0], sum[0]), __builtin_fma (a[1], b[1], sum[1]),
                       __builtin_fma (a[2], b[2], sum[2]), __builtin_fma (a[3], b[3], sum[3]) };
    }
};

/*  Four channels through the K-weighting side by side, one per lane, for n (at most kRun)
    samples; adds each channel's sum of squared outputs to energy. The filters are recursive,
    so one channel alone would wait on its own previous sample at every step; four in one
    vector do the work of four in the time of one. Each section is in direct form I with the
    older feedback term subtracted first, so that a new output waits only on one multiply and
    one subtract (or one fused multiply-add) after the previous one. The high-pass's numerator
    is 1, -2, 1 (KWeighting), applied without multiplies: the same values as with them. */
template <class Ops>
[[gnu::always_inline]] inline void filterLanesBody (const KWeighting& k, LoudnessMeter::ChannelHistory* const (&h)[4],
                                                    const float* const (&in)[4], int n, double (&energy)[4]) noexcept
{
    const auto& h0 = *h[0];
    const auto& h1 = *h[1];
    const auto& h2 = *h[2];
    const auto& h3 = *h[3];
    Lanes x1 { h0.x1, h1.x1, h2.x1, h3.x1 }, x2 { h0.x2, h1.x2, h2.x2, h3.x2 };
    Lanes m1 { h0.m1, h1.m1, h2.m1, h3.m1 }, m2 { h0.m2, h1.m2, h2.m2, h3.m2 };
    Lanes y1 { h0.y1, h1.y1, h2.y1, h3.y1 }, y2 { h0.y2, h1.y2, h2.y2, h3.y2 };

    // Each coefficient multiplies every lane; the feedback ones are negated, so that every term
    // is added (the same values as subtracting).
    const Lanes sb0 = Lanes {} + k.shelf.b0, sb1 = Lanes {} + k.shelf.b1, sb2 = Lanes {} + k.shelf.b2;
    const Lanes sa1 = Lanes {} - k.shelf.a1, sa2 = Lanes {} - k.shelf.a2;
    const Lanes ha1 = Lanes {} - k.highPass.a1, ha2 = Lanes {} - k.highPass.a2;

    // The inputs side by side first, four samples of each channel at a time, so that the filter
    // loop below, which waits on its own previous step, has only its own work to do.
    typedef float Quad __attribute__ ((vector_size (4 * sizeof (float))));
    Lanes inputs[kRun];
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Lanes c[4];
        for (int ch = 0; ch < 4; ++ch)
        {
            Quad q;
            std::memcpy (&q, in[ch] + i, sizeof (q));
            c[ch] = __builtin_convertvector(q, Lanes);
        }
        for (int k = 0; k < 4; ++k)
            inputs[i + k] = Lanes { c[0][k], c[1][k], c[2][k], c[3][k] };
    }
    for (; i < n; ++i)
        inputs[i] = Lanes { in[0][i], in[1][i], in[2][i], in[3][i] };

    Lanes sum {};
    for (i = 0; i < n; ++i)
    {
        const Lanes x = inputs[i];
        const Lanes f = Ops::addProduct (Ops::addProduct (sb0 * x, sb1, x1), sb2, x2);
        const Lanes m = Ops::addProduct (Ops::addProduct (f, sa2, m2), sa1, m1);
        const Lanes y = Ops::addProduct (Ops::addProduct ((m - (m1 + m1)) + m2, ha2, y2), ha1, y1);
        x2 = x1;
        x1 = x;
        m2 = m1;
        m1 = m;
        y2 = y1;
        y1 = y;
        sum = Ops::addProduct (sum, y, y);
    }

    for (int c = 0; c < 4; ++c)
    {
        *h[c] = { x1[c], x2[c], m1[c], m2[c], y1[c], y2[c] };
        energy[c] += sum[c];
    }
}

/** The sum of n values, in eight partial sums side by side so that each add need not wait for
    the one before (pairs of doubles: what every x86-64 processor's registers hold). */
double sumOf (const double* values, int n) noexcept
{
    typedef double Pair __attribute__ ((vector_size (2 * sizeof (double))));
    Pair partial[4] {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int q = 0; q < 4; ++q)
        {
            Pair v;
            std::memcpy (&v, values + i + 2 * q, sizeof (v));
            partial[q] += v;
        }
    const Pair all = (partial[0] + partial[1]) + (partial[2] + partial[3]);
    double sum = all[0] + all[1];
    for (; i < n; ++i)
        sum += values[i];
    return sum;
}

void filterLanesBaseline (const KWeighting& k, LoudnessMeter::ChannelHistory* const (&h)[4],
                          const float* const (&in)[4], int n, double (&energy)[4]) noexcept
{
    filterLanesBody<Separate> (k, h, in, n, energy);
}

#if (defined(__x86_64__) || defined(__i386__)) && ! defined(MARVOKIN_LOUDNESS_BASELINE_ONLY)
// The same in 256-bit registers with fused multiply-adds where the processor has AVX2 and FMA: a
// fused add waits 4 cycles where a multiply and a subtract wait 6. A build with
// MARVOKIN_LOUDNESS_BASELINE_ONLY leaves it out, so that the tests run the baseline here too.
[[gnu::target ("avx2,fma")]] void filterLanesAvx2 (const KWeighting& k, LoudnessMeter::ChannelHistory* const (&h)[4],
                                                   const float* const (&in)[4], int n, double (&energy)[4]) noexcept
{
    filterLanesBody<Fused> (k, h, in, n, energy);
}

bool detectAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

// Chosen once, when the library is loaded.
const bool useAvx2 = detectAvx2();
#endif

void filterLanes (const KWeighting& k, LoudnessMeter::ChannelHistory* const (&h)[4], const float* const (&in)[4], int n,
                  double (&energy)[4]) noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && ! defined(MARVOKIN_LOUDNESS_BASELINE_ONLY)
    if (useAvx2)
        return filterLanesAvx2 (k, h, in, n, energy);
#endif
    filterLanesBaseline (k, h, in, n, energy);
}
} // namespace

void LoudnessMeter::prepare (double sampleRate) noexcept
{
    filter.design (sampleRate);
    stepLength = std::max (1, (int) std::lround (sampleRate / kStepsPerSecond));
    reset();
}

void LoudnessMeter::reset() noexcept
{
    history[0] = history[1] = {};
    stepFill = 0;
    stepEnergy = 0.0;
    steps.fill (0.0);
    newestStep = 0;
    momentary.store (kFloorLufs, std::memory_order_relaxed);
    shortTerm.store (kFloorLufs, std::memory_order_relaxed);
}

void LoudnessMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    // The other two lanes filter silence that nobody reads.
    ChannelHistory unused[2];
    ChannelHistory* const h[4] { &history[0], &history[1], &unused[0], &unused[1] };
    for (int i = 0; i < numSamples;)
    {
        const int n = std::min ({ numSamples - i, stepLength - stepFill, kRun });
        const float* const in[4] { left + i, right != nullptr ? right + i : silence, silence, silence };
        double energy[4] {};
        filterLanes (filter, h, in, n, energy);
        addEnergy (energy[0] + energy[1], n);
        i += n;
    }
}

void LoudnessMeter::processPair (LoudnessMeter& a, const float* aLeft, const float* aRight, LoudnessMeter& b,
                                 const float* bLeft, const float* bRight, int numSamples) noexcept
{
    const bool inStep = a.stepLength == b.stepLength && a.stepFill == b.stepFill
        && std::memcmp (&a.filter, &b.filter, sizeof (KWeighting)) == 0;
    if (! inStep)
    {
        a.process (aLeft, aRight, numSamples);
        b.process (bLeft, bRight, numSamples);
        return;
    }

    ChannelHistory* const h[4] { &a.history[0], &a.history[1], &b.history[0], &b.history[1] };
    for (int i = 0; i < numSamples;)
    {
        const int n = std::min ({ numSamples - i, a.stepLength - a.stepFill, kRun });
        const float* const in[4] { aLeft + i, aRight != nullptr ? aRight + i : silence, bLeft + i,
                                   bRight != nullptr ? bRight + i : silence };
        double energy[4] {};
        filterLanes (a.filter, h, in, n, energy);
        a.addEnergy (energy[0] + energy[1], n);
        b.addEnergy (energy[2] + energy[3], n);
        i += n;
    }
}

void LoudnessMeter::addEnergy (double energy, int numSamples) noexcept
{
    stepEnergy += energy;
    stepFill += numSamples;
    if (stepFill == stepLength)
        finishStep();
}

void LoudnessMeter::finishStep() noexcept
{
    // A NaN or infinity would stay in the filters for good: drop the step and start them afresh.
    if (! std::isfinite (stepEnergy))
    {
        history[0] = history[1] = {};
        stepEnergy = 0.0;
    }

    newestStep = (newestStep + 1) % kShortTermSteps;
    steps[(size_t) newestStep] = stepEnergy;
    stepEnergy = 0.0;
    stepFill = 0;

    // Summed afresh each step rather than kept as a running sum, which would drift. The
    // momentary window is the newest steps, in one piece or two where it wraps round the ring.
    const double all = sumOf (steps.data(), kShortTermSteps);
    const int oldest = newestStep - kMomentarySteps + 1;
    const double recent = oldest >= 0
        ? sumOf (steps.data() + oldest, kMomentarySteps)
        : sumOf (steps.data(), newestStep + 1) + sumOf (steps.data() + kShortTermSteps + oldest, -oldest);
    momentary.store (lufsOf (recent, kMomentarySteps * stepLength), std::memory_order_relaxed);
    shortTerm.store (lufsOf (all, kShortTermSteps * stepLength), std::memory_order_relaxed);
}

} // namespace marvokin
