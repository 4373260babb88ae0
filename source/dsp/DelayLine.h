#pragma once

#include "Constants.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace marvokin
{

/** A fixed delay of kLatencySamples samples: every pushed sample comes back exactly
    kLatencySamples pushes later. Real-time safe; no allocation. */
class DelayLine
{
public:
    /** Stores x and returns the sample pushed kLatencySamples calls ago. */
    float push (float x) noexcept
    {
        const float y = buffer[(std::size_t) pos];
        buffer[(std::size_t) pos] = x;
        pos = (pos + 1 == kLatencySamples) ? 0 : pos + 1;
        return y;
    }

    /** Pushes in[0..n) and writes what each push returns to out[0..n); the same as n calls of
        push(), as block copies over the ring. `in` and `out` must not overlap. */
    void process (const float* in, float* out, int n) noexcept
    {
        if (n < kLatencySamples)
        {
            for (int i = 0; i < n; ++i)
                out[i] = push (in[i]);
            return;
        }

        // The oldest stored sample sits at pos; the ring then holds the last kLatencySamples inputs.
        float* const oldest = buffer.data() + pos;
        const auto split = std::copy (oldest, buffer.data() + kLatencySamples, out);
        std::copy (buffer.data(), oldest, split);
        std::copy (in, in + n - kLatencySamples, out + kLatencySamples);
        std::copy (in + n - kLatencySamples, in + n, buffer.data());
        pos = 0;
    }

    /** Writes the kLatencySamples samples held, oldest first, to history[0..kLatencySamples):
        what the next kLatencySamples pushes return. */
    void readHistory (float* history) const noexcept
    {
        std::rotate_copy (buffer.begin(), buffer.begin() + pos, buffer.end(), history);
    }

    /** Takes history[0..kLatencySamples), oldest first, as the last kLatencySamples samples
        pushed: for a caller that runs the delay over an array of its own, with the samples held
        in front of the new ones, and hands back what the last of them leave held. */
    void writeHistory (const float* history) noexcept
    {
        std::copy (history, history + kLatencySamples, buffer.begin());
        pos = 0;
    }

    /** Fills the history with `value`, as if it had been pushed kLatencySamples times. */
    void fill (float value) noexcept { buffer.fill (value); }

    /** Calls f (float& x, float& y) on every pair of samples that `a` and `b` hold at the same
        place, and stores what it leaves there; for two lines pushed equally often. */
    template <class F>
    static void mapHistories (DelayLine& a, DelayLine& b, F&& f) noexcept
    {
        for (std::size_t i = 0; i < a.buffer.size(); ++i)
            f (a.buffer[i], b.buffer[i]);
    }

    /** Zeroes the history and the position. */
    void clear() noexcept
    {
        buffer.fill (0.0f);
        pos = 0;
    }

private:
    std::array<float, kLatencySamples> buffer {};
    int pos = 0;
};

} // namespace marvokin
