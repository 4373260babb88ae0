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

    /** The same for a stereo pair clipped linked (clipLinked on each pair of oversampled samples
        at the same instant), through `left` and `right`, two oversamplers of the same factor that
        have run the same number of samples since their reset. Bit for bit the per-sample calls:
        upsample of both, clipLinked on each pair, downsample of both. */
    static void processLinked (Oversampler& left, Oversampler& right, const float* drivenLeft, const float* drivenRight,
                               float* wetLeft, float* wetRight, int numSamples, int curve, double t) noexcept;

    /** The curve at the host rate, in the block path's lanes: out[i] = clipSample (curve, in[i], t,
        1 - t) for numSamples samples, bit for bit; `out` may be `in`. */
    static void shapeBlock (const float* in, float* out, int numSamples, int curve, double t) noexcept;

    /** The same for stereo pairs clipped linked: clipLinked on each pair, bit for bit; each output
        may be its input. */
    static void shapeLinkedBlock (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                  int numSamples, int curve, double t) noexcept;

    /** Calls f (float& a, float& b) on every pair of samples that `a` and `b` hold at the same place
        in their histories, inputs and shaped samples alike, and stores what it leaves there; for
        two oversamplers of the same factor that have run the same number of samples since their
        reset. A linear f (the mid/side matrix) carries the signals across a change of basis: the
        output goes on as if the earlier samples had come in the new basis. */
    template <class F>
    static void mapHistories (Oversampler& a, Oversampler& b, F&& f) noexcept
    {
        const auto mapDoubles = [&f] (double& x, double& y)
        {
            float u = (float) x, v = (float) y;
            f (u, v);
            x = u;
            y = v;
        };
        for (int i = 0; i < 2 * kPhaseTaps; ++i)
            mapDoubles (a.upHistory[i], b.upHistory[i]);
        for (int i = 0; i < 2 * kMaxTaps; ++i)
            f (a.downHistory[i], b.downHistory[i]);
        for (int i = 0; i < kChunkSpan; ++i)
        {
            mapDoubles (a.chunkInput[i], b.chunkInput[i]);
            for (int p = 0; p < kMaxOsFactor; ++p)
                mapDoubles (a.chunkShaped[p][i], b.chunkShaped[p][i]);
        }
        mapDoubles (a.beforeWindowInput, b.beforeWindowInput);
        f (a.beforeWindowShaped, b.beforeWindowShaped);
    }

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
    /** After the block path ran `count` host samples: the last kWindow become the next window. */
    void keepChunkWindows (int count) noexcept;
    /** After the block path ran numSamples host samples: the positions per-sample calls would reach. */
    void finishBlock (int numSamples) noexcept;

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
