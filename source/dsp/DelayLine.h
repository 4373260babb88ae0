#pragma once

#include "Constants.h"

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
