#pragma once

namespace marvokin
{

/** The peaks between the samples of one channel, as a true-peak meter reads them (ITU-R BS.1770
    Annex 2): polyphase windowed-sinc interpolators compute factor - 1 points in each gap between
    two samples, each point's weights summing to 1, and every sample gets the largest magnitude of
    itself and the points in the gap before it. A sample's peak is known getDelay() samples after
    the sample arrived.

    Fixed size: design() and process() never allocate or lock; audio thread. Samples and sums are
    floats: a reading, not an audio path. Every instruction set gives the same bits. */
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

    /** Takes n (0 or more) samples; writes to perSample[i], when that is not null, the peak of
        the sample that arrived getDelay() samples before in[i], and returns the largest of those
        peaks (0 for n = 0). A NaN never wins over a number. */
    float process (const float* in, int n, float* perSample) noexcept;

private:
    static constexpr int kMaxTaps = 24;
    static constexpr int kChunk = 256;

    Points set;
    float coeffs[3 * kMaxTaps] {}; // point p's weights at [p * taps, (p + 1) * taps)
    // The signal: the window of one chunk is taps - 1 samples before it and the chunk, and slides
    // along the buffer from chunk to chunk.
    static constexpr int kWindow = 4 * kChunk;
    float window[kWindow] {};
    int writePos = 11;
};

} // namespace marvokin
