#pragma once

namespace marvokin
{

/** The peaks between the samples of one channel, as a true-peak meter reads them (ITU-R BS.1770
    Annex 2): polyphase windowed-sinc interpolators compute factor - 1 points in each gap between
    two samples, each point's weights summing to 1, and every sample gets the largest magnitude of
    itself and the points in the gap before it. A sample's peak is known getDelay() samples after
    the sample arrived.

    Fixed size: design() and process() never allocate or lock; audio thread. Samples and sums are
    floats: a reading, not an audio path. Where the processor has AVX2 and FMA, weighted samples
    are added with fused multiply-adds, so a reading may differ from the baseline's in its last
    bits; on one processor it does not depend on how the signal is cut into blocks. */
class TruePeakInterpolator
{
public:
    enum class Window
    {
        kaiser, // with shape `beta`
        hann    // raised cosine over the taps
    };

    /** A set of interpolators: factor - 1 points per gap, `taps` samples each, centred on the gap.
        A factor of 1 reads sample peaks. */
    struct Points
    {
        int factor = 1;
        int taps = 12;
        Window window = Window::hann;
        double beta = 0.0;
    };

    /** The sets that have a kernel: {4, 12} and {2, 24}; anything else reads sample peaks. */
    static bool isSupported (const Points& points) noexcept;

    /** The weights of `points` (taps of them per point, point after point) into `out`: point p
        lies p / factor after the sample taps / 2 - 1 of its window, taps at most 32. */
    static void weights (const Points& points, float* out) noexcept;

    /** Computes the weights of `points` and clears the history. */
    void design (const Points& points) noexcept;

    /** Forgets the signal: the history is silence. */
    void reset() noexcept;

    /** Samples between a sample's arrival and its peak in process()'s output. */
    int getDelay() const noexcept { return set.taps / 2 - 1; }

    /** The largest values found in a run of samples, linear (0 for none). */
    struct Peaks
    {
        float truePeak = 0.0f;   // of the peaks process() wrote (with their delay)
        float samplePeak = 0.0f; // of the samples' magnitudes (the samples themselves, no delay)
    };

    /** Takes n (0 or more) samples; writes to perSample[i], when that is not null, the peak of
        the sample that arrived getDelay() samples before in[i], and returns the largest of those
        peaks and the largest magnitude of in[0 .. n). A NaN never wins over a number. */
    Peaks process (const float* in, int n, float* perSample) noexcept;

private:
    static constexpr int kMaxTaps = 24;

    Points set;
    // What the kernel weighs the pairs of samples either side of a gap with: taps / 2 halfway
    // weights, then, for 4 points, taps / 2 halves of the sums and taps / 2 halves of the
    // differences of the mirrored quarter weights (TruePeakKernel.inl).
    float pairWeights[3 * kMaxTaps / 2] {};
    float history[kMaxTaps - 1] {}; // the last taps - 1 samples, oldest first
};

} // namespace marvokin
