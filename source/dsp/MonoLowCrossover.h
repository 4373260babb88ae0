#pragma once

#include "Biquad.h"

namespace marvokin
{

/** The mono-low stage: a fourth-order Linkwitz-Riley split per channel; the two low bands are
    averaged and added back to each channel's high band, so the bass below the crossover is mono.
    Sections are indexed [channel][stage]. All four low-pass sections share coefficients, and so
    do the four high-pass sections. Plain functions over the processor's own section arrays. */
using CrossoverSections = Biquad[2][2];

/** Mono-low frequency in Hz for a control position (0..1): 20 * 20^position. */
double monoLowFrequency (float position) noexcept;

/** Designs the Butterworth (Q = 1/sqrt 2) low- and high-pass sections for frequency f at the
    given sample rate. States are not touched. */
void designCrossover (CrossoverSections& lowPass, CrossoverSections& highPass, double f, double sampleRate) noexcept;

/** Zeroes the state of all eight sections; coefficients are kept. */
void clearCrossoverState (CrossoverSections& lowPass, CrossoverSections& highPass) noexcept;

/** Runs one stereo sample pair through the crossover and the fold, in place. */
void processMonoLow (CrossoverSections& lowPass, CrossoverSections& highPass, float& left, float& right) noexcept;

/** Clears the state of any section whose state is no longer finite, so one NaN or infinity
    cannot silence the stage for the rest of the session. Call once per block. */
void clearNonFiniteCrossoverState (CrossoverSections& lowPass, CrossoverSections& highPass) noexcept;

} // namespace marvokin
