#pragma once

#include "Biquad.h"
#include "Constants.h"

namespace marvokin
{

/** Sections of the mono-low stage, indexed [channel][stage]. All four low-pass sections share
    coefficients, and so do the four high-pass sections. */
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

/** The mono-low stage: a fourth-order Linkwitz-Riley split per channel; the two low bands are
    averaged and added back to each channel's high band, so the bass below the crossover is mono.
    Owns its eight sections, the frequency they are designed for and the rule that switches the
    stage on, off and to a new frequency at block boundaries. Positions are the "mono_low"
    control (0..1); below kMonoLowOffBelow the stage is off. Audio thread, no allocation. */
class MonoLowCrossover
{
public:
    /** Designs for the rate at construction, so a chain used before its first prepare is sane. */
    MonoLowCrossover() noexcept;

    static bool isOn (float position) noexcept { return position >= kMonoLowOffBelow; }

    /** Designs for the frequency held at the new rate and clears all state; then, if `position`
        is on and asks for another frequency, designs for that. */
    void prepare (double sampleRate, float position) noexcept;

    /** The block-start rule for a control that moves from `active` to `incoming`: off (or not a
        number) keeps everything; switching on clears the state; a new frequency redesigns the
        sections and keeps their state, so a sweep does not click. */
    void update (float incoming, float active) noexcept;

    /** One stereo sample pair through the split and the fold, in place. */
    void process (float& left, float& right) noexcept { processMonoLow (lowPass, highPass, left, right); }

    /** Clears any section whose state is no longer finite; call once per chunk. */
    void clearNonFiniteState() noexcept { clearNonFiniteCrossoverState (lowPass, highPass); }

    /** The crossover frequency in Hz that the sections are designed for. */
    double getFrequency() const noexcept { return monoLowHz; }

private:
    void designFor (double f) noexcept;

    double sampleRate = 44100.0;
    double monoLowHz = 120.0;
    CrossoverSections lowPass;
    CrossoverSections highPass;
};

} // namespace marvokin
