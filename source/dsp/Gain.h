#pragma once

#include <cmath>

namespace marvokin
{

/** Decibels to linear gain in single precision; -100 dB and below (or NaN) give silence. */
inline float dbToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

} // namespace marvokin
