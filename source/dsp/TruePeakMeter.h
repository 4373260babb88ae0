#pragma once

#include "TruePeakInterpolator.h"

namespace marvokin
{

/** The true peak of a mono or stereo signal as ITU-R BS.1770-4 Annex 2 measures it: the largest
    magnitude of the signal interpolated at 4 times its rate below 96 kHz, twice below 192 kHz,
    and the sample peak from there on, with the common design of such meters (libebur128's too):
    Hann-windowed sinc interpolators spanning 12 samples at 4x and 24 at 2x.

    prepare() sets everything up; process() never allocates or locks (audio thread). */
class TruePeakMeter
{
public:
    /** The interpolators for a sample rate in Hz. */
    static constexpr TruePeakInterpolator::Points pointsForRate (double sampleRate) noexcept
    {
        using Window = TruePeakInterpolator::Window;
        if (sampleRate < 96000.0)
            return { 4, 12, Window::hann };
        if (sampleRate < 192000.0)
            return { 2, 24, Window::hann };
        return { 1, 12, Window::hann };
    }

    /** Designs the interpolators for `sampleRate` (Hz) and clears the history. */
    void prepare (double sampleRate) noexcept;

    /** Clears the history: the signal before is silence. */
    void reset() noexcept;

    using Peaks = TruePeakInterpolator::Peaks;

    /** The largest true peak and the largest sample magnitude (linear, full scale 1.0) of
        numSamples samples of `left` and `right`; `right` is null for a mono signal. A true peak
        is found taps / 2 - 1 samples after its sample arrives, so the newest few samples count
        in the next call; the sample peak is of these samples. */
    Peaks process (const float* left, const float* right, int numSamples) noexcept;

private:
    TruePeakInterpolator channels[2];
};

} // namespace marvokin
