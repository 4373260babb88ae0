#pragma once

#include "Constants.h"

namespace marvokin
{

/** Polyphase FIR oversampler for factor 4 or 8: a linear-phase interpolator raises each
    host-rate sample to L samples, the caller shapes them, and a linear-phase decimator returns
    one host-rate sample. The filter pair delays by exactly kLatencySamples host samples at
    both factors. Fixed size, no heap memory, no locks; every call after construction is
    real-time safe and belongs to the audio thread. Samples are floats; the sums are doubles. */
class Oversampler
{
public:
    /** Builds the oversampler for factor 4; any other value selects factor 8. */
    explicit Oversampler (int factor) noexcept;

    /** Clears both histories and positions; the coefficients stay. */
    void reset() noexcept;

    /** One host-rate sample in, getFactor() oversampled samples written to out (up to 8). */
    void upsample (float x, float* out) noexcept;

    /** getFactor() shaped oversampled samples in, one host-rate sample out. */
    float downsample (const float* y) noexcept;

    /** Runs numSamples (0 or more) host-rate samples through upsample, clipSample with `curve`
        and ceiling t (0 < t < 1) on every oversampled sample, and downsample, writing one wet
        sample per driven sample; wet may be the same array as driven. The result is identical,
        bit for bit, to those per-sample calls, and it leaves the same state behind, so the two
        can be mixed freely; it is only faster, computing runs of host samples side by side. */
    void process (const float* driven, float* wet, int numSamples, int curve, double t) noexcept;

    int getFactor() const noexcept { return factor; }

    /** Newest slot of the interpolator's history (0..20); exposed for tests. */
    int getUpPos() const noexcept { return upPos; }

    /** Next write slot of the decimator's history (0..N - 1); exposed for tests. */
    int getDownPos() const noexcept { return downPos; }

private:
    static constexpr int kPhaseTaps = 21;
    static constexpr int kMaxTaps = 161;

    // The block path runs kChunk host samples at a time; each filter needs the kWindow host
    // samples before the chunk besides the chunk itself.
    static constexpr int kChunk = 64;
    static constexpr int kWindow = kPhaseTaps - 1;
    static constexpr int kChunkSpan = kWindow + kChunk;

    void loadChunkWindows() noexcept;
    void storeChunkHistories() noexcept;

    int factor;
    int numTaps;
    const double* taps;
    double phases[kMaxOsFactor][kPhaseTaps];
    double upHistory[2 * kPhaseTaps];
    float downHistory[2 * kMaxTaps];
    int upPos;
    int downPos;

    // Scratch of the block path, in host-sample order: the inputs, and the shaped oversampled
    // samples split by phase (chunkShaped[p][m] is phase p of host sample m), both as doubles
    // and both preceded by the kWindow host samples before the chunk. Between block calls the
    // windows carry the signal history (windowsLive), and upHistory and downHistory are written
    // from them only when a per-sample call comes; the two samples just before the windows fill
    // the one remaining slot of each history.
    double chunkInput[kChunkSpan];
    double chunkShaped[kMaxOsFactor][kChunkSpan];
    double beforeWindowInput = 0.0;
    float beforeWindowShaped = 0.0f;
    bool windowsLive = false;
};

} // namespace marvokin
