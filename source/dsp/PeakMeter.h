#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

namespace marvokin
{

/** Raises `peak` to `magnitude` if that is larger. Lock-free: the audio thread only ever raises
    the value, the reader takes it with an exchange, so no peak is lost between the two. */
inline void raisePeak (std::atomic<float>& peak, float magnitude) noexcept
{
    float seen = peak.load (std::memory_order_relaxed);
    while (magnitude > seen && ! peak.compare_exchange_weak (seen, magnitude, std::memory_order_relaxed))
    {
    }
}

/** Gain reduction of a block in dB (-60..0) from the clipper's output and input peaks. */
inline float gainReductionDb (float wetPeak, float drivenPeak) noexcept
{
    if (! (drivenPeak > 0.00001f))
        return 0.0f;

    const float ratio = wetPeak / drivenPeak;
    const float g = ratio > 0.0f ? std::max (20.0f * std::log10 (ratio), -60.0f) : -60.0f;
    return std::min (g, 0.0f);
}

} // namespace marvokin
