#pragma once

namespace marvokin::paramIds
{

// The parameters' string IDs. Hosts store automation and projects under numbers derived from
// these, and the page finds its relays by them: they must never change.
inline constexpr const char* driveDb = "drive_db";
inline constexpr const char* thresholdSteps = "threshold_steps";
inline constexpr const char* curve = "curve";
inline constexpr const char* oversampling = "oversampling";
inline constexpr const char* outputDb = "output_db";
inline constexpr const char* monoLow = "mono_low";
inline constexpr const char* mix = "mix";
inline constexpr const char* delta = "delta";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* guard = "guard";

/** Every parameter ID, in creation order (the order hosts list them in). */
inline constexpr const char* all[] {
    driveDb, thresholdSteps, curve, oversampling, outputDb, monoLow, mix, delta, bypass, guard
};

/** Parameters that came after the first nine. A saved state without one of them comes from a
    version that did not have it, so restoring it sets the parameter to its default, the sound
    that project was made with; the first nine keep their value when a state lacks them. */
inline constexpr const char* addedAfterFirstRelease[] { guard };

/** Version hint of every parameter ID. */
inline constexpr int versionHint = 1;

} // namespace marvokin::paramIds
