#pragma once

#include <array>

namespace marvokin
{

/** Latency of the whole chain in host samples, the same at every oversampling factor. */
inline constexpr int kLatencySamples = 20;

/** Oversampling factor for each index of the "oversampling" choice, and the choice's names. */
inline constexpr std::array<int, 3> osFactorTable { 1, 4, 8 };
inline constexpr std::array<const char*, osFactorTable.size()> osFactorNames { "Off", "4x", "8x" };

/** The largest oversampling factor; sizes the per-sample scratch arrays. */
inline constexpr int kMaxOsFactor = 8;

/** Below this "mono_low" position the mono-low stage is off. */
inline constexpr float kMonoLowOffBelow = 0.03f;

/** The mono-low frequency runs from kMonoLowLowestHz at position 0 to kMonoLowHighestHz at 1,
    exponentially: lowest * (highest / lowest)^position. */
inline constexpr double kMonoLowLowestHz = 20.0;
inline constexpr double kMonoLowHighestHz = 400.0;

/** The ceiling is set in steps of this fraction of full scale. */
inline constexpr int kCeilingStepsPerFullScale = 128;

} // namespace marvokin
