#pragma once

#include <array>

namespace marvokin
{

/** Latency of the whole chain in host samples, the same at every oversampling factor. */
inline constexpr int kLatencySamples = 20;

/** Oversampling factor for each index of the "oversampling" choice ("Off", "4x", "8x"). */
inline constexpr std::array<int, 3> osFactorTable { 1, 4, 8 };

/** The largest oversampling factor; sizes the per-sample scratch arrays. */
inline constexpr int kMaxOsFactor = 8;

/** Below this "mono_low" position the mono-low stage is off. */
inline constexpr float kMonoLowOffBelow = 0.03f;

} // namespace marvokin
