#pragma once

#include <array>

namespace marvokin
{

/** How the clipper treats a stereo pair: index of the "stereo_mode" choice. New modes go at the
    end: saved projects store the index. A mono buffer is clipped on its own in every mode. */
enum StereoMode : int
{
    stereoLeftRight = 0, // each channel through the curve on its own
    stereoLinked = 1,    // both channels take the gain the curve gives the louder one
    stereoMidSide = 2,   // mid and side through the curve, then back to left and right
    numStereoModes
};

/** The name of each mode, as hosts show the "stereo_mode" choice. */
inline constexpr std::array<const char*, numStereoModes> stereoModeNames { "Left/Right", "Linked", "Mid/Side" };

/** The side drive's range in dB: how much harder (or softer) the side meets the curve than the mid. */
inline constexpr float kSideDriveMinDb = -12.0f;
inline constexpr float kSideDriveMaxDb = 12.0f;

/*  The mid/side matrix, in single precision. The mid is the channels' mean and the side half
    their difference, so a centred source has mid = left = right and no side, and clips exactly as
    it does in left/right. The side is multiplied by the side drive's gain on the way in and divided
    by it on the way out: the width below the ceiling stays as it was. */

/** Left and right (in place) to mid and side, the side times sideGain. */
inline void encodeMidSide (float& left, float& right, float sideGain) noexcept
{
    const float mid = (left + right) * 0.5f;
    const float side = ((left - right) * 0.5f) * sideGain;
    left = mid;
    right = side;
}

/** Mid and side, the side times sideGain (in place), back to left and right. */
inline void decodeMidSide (float& mid, float& side, float sideGain) noexcept
{
    const float s = side / sideGain;
    const float left = mid + s;
    const float right = mid - s;
    mid = left;
    side = right;
}

} // namespace marvokin
