#pragma once

// Distances between floats counted in representable values: two computations of one formula that
// round differently at one point end one float step apart. No JUCE, so that the DSP tests use it too.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace marvokin::testsupport
{

/** How many floats lie from `a` to `b`: 0 when they are equal (+0 and -0 included), 1 for
    neighbours, counting across zero through +0; a NaN is far from everything but a NaN. */
inline int64_t floatStepsApart (float a, float b) noexcept
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b) ? 0 : std::numeric_limits<int64_t>::max();
    // Sign and magnitude to a line of integers on which neighbouring floats are neighbours.
    const auto onLine = [] (float x)
    {
        const auto bits = std::bit_cast<uint32_t> (x);
        const auto magnitude = (int64_t) (bits & 0x7fffffffu);
        return (bits & 0x80000000u) != 0 ? -magnitude : magnitude;
    };
    const int64_t d = onLine (a) - onLine (b);
    return d < 0 ? -d : d;
}

} // namespace marvokin::testsupport
