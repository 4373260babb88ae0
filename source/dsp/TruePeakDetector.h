#pragma once

#include "TruePeakInterpolator.h"

namespace marvokin
{

/** The peaks between the samples of one channel, for a limiter that must hold a true-peak ceiling
    by the readings of different meters: every sample gets the largest magnitude of itself and of
    two kinds of points in the gap before it.

    - 8 points per gap that follow the ideal band-limited reconstruction, as resampling meters
      (ffmpeg's) read it, up to 0.47 of the rate: three stages that each double the rate with a
      Kaiser-windowed sinc, 32 samples long at the first (the halfway points), then 8 and 4.
    - The points of the rate's BS.1770 meter (TruePeakMeter::pointsForRate): its short
      interpolators let some of a signal's mirror image above Nyquist through, which reads some
      signals (high, dense ones) above their reconstruction.

    A sample's peak is known kDelay samples after the sample arrived. Fixed size; prepare() sets
    it up, process() never allocates or locks (audio thread). Every instruction set gives the same
    bits. */
class TruePeakDetector
{
public:
    static constexpr int kDelay = 17;

    /** Designs the meter's points for `sampleRate` (Hz) and clears the history. */
    void prepare (double sampleRate) noexcept;

    /** Forgets the signal: the history is silence. */
    void reset() noexcept;

    /** Takes n (0 or more) samples; writes to perSample[i] the peak of the sample that arrived
        kDelay samples before in[i], and returns the largest of them (0 for n = 0). A NaN never
        wins over a number. */
    float process (const float* in, int n, float* perSample) noexcept;

private:
    static constexpr int kHistory = 35;
    static constexpr int kChunk = 256;
    static constexpr int kMaxMeterTaps = 24;
    static constexpr int kPadding = 16; // two of the kernel's widest vectors, which may run past the end

    float halfway[32] {}, quarter[8] {}, eighth[4] {};
    TruePeakInterpolator::Points meterPoints;
    float meter[3 * kMaxMeterTaps] {};

    // The signal: the window of one run is kHistory samples, the run and kPadding samples, and
    // slides along the buffer from run to run.
    static constexpr int kWindow = 4 * kChunk;
    float window[kWindow] {};
    int writePos = kHistory;
    float half[kChunk + 19 + kPadding] {}, quarter1[kChunk + 19 + kPadding] {}, quarter3[kChunk + 19 + kPadding] {};
};

} // namespace marvokin
