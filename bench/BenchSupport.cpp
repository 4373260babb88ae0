#include "BenchSupport.h"

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
    #include <x86intrin.h>
#endif

namespace bench
{

std::vector<float> testSignal (float peak, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v ((size_t) kSampleRate);
    for (size_t n = 0; n < v.size(); ++n)
    {
        const float sine = (float) std::sin (2.0 * 3.141592653589793 * 220.0 * (double) n / kSampleRate);
        v[n] = peak * (0.5f * sine + 0.5f * dist (rng));
    }
    return v;
}

// Measured once against the steady clock.
double tscHz()
{
#if defined(__x86_64__) || defined(__i386__)
    static const double hz = []
    {
        const auto t0 = std::chrono::steady_clock::now();
        const auto c0 = __rdtsc();
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        const auto c1 = __rdtsc();
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        return (double) (c1 - c0) / dt.count();
    }();
    return hz;
#else
    return 0.0;
#endif
}

double cyclesPerSample (double blockCpuSeconds)
{
    return blockCpuSeconds * tscHz() / kBlockSize;
}

double percentOfCore (double blockCpuSeconds)
{
    return 100.0 * blockCpuSeconds / (kBlockSize / kSampleRate);
}

} // namespace bench
