#pragma once

#include "dsp/Biquad.h"

namespace marvokin
{

/** The coefficients of the two sections of the K-weighting filter that loudness meters put in
    front of their mean square: a high shelf of about +4 dB above 2 kHz (the head's effect) and a
    second-order high-pass at 38 Hz. Designed by the bilinear transform from the analogue
    prototypes behind the 48 kHz coefficients of the broadcast loudness standard, so any sample
    rate gets the same response (at 48 kHz the result equals the published table to nine digits).
    The meter runs them itself, several channels side by side, and relies on the high-pass's
    numerator being 1, -2, 1 at every rate. */
struct KWeighting
{
    Biquad shelf;
    Biquad highPass;

    /** Sets the coefficients for `sampleRate` (Hz). */
    void design (double sampleRate) noexcept;
};

} // namespace marvokin
