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

/** Every parameter ID, in creation order (the order hosts list them in). */
inline constexpr const char* all[] {
    driveDb, thresholdSteps, curve, oversampling, outputDb, monoLow, mix, delta, bypass
};

/** Version hint of every parameter ID. */
inline constexpr int versionHint = 1;

} // namespace marvokin::paramIds
