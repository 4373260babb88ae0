#pragma once

#include "TruePeakLimiter.h"

#include <algorithm>
#include <array>

namespace marvokin
{

/** The chain's true-peak ceiling ("true_peak"): with it on, the chain's output before the output
    gain is held at the guard's ceiling in true peak by a TruePeakLimiter, so the plug-in's output
    stays at the ceiling times the output gain. Everything that forms the output waits
    kLookAheadSamples for the limiter's gain: the mix it limits, and beside it the wet and the
    driven signal for the delta (what the clipper and the ceiling removed together) and the dry
    signal for the bypass fade. The look-ahead is the same at every factor and rate.

    The chain hands over each chunk channel by channel (take), then has the output formed
    (render). Fixed size from construction; the calls never allocate or lock. */
class TruePeakCeiling
{
public:
    static constexpr TruePeakLimiterDesign kDesign {};
    static constexpr int kLookAheadSamples = kDesign.lookAheadSamples();
    static_assert (kLookAheadSamples == 48, "the README and the page state this latency");

    /** The longest chunk take() and render() accept. */
    static constexpr int kMaxChunk = 64;

    TruePeakCeiling();

    /** Sets the limiter's release for `sampleRate` (Hz) and clears everything. */
    void prepare (double sampleRate) noexcept;

    /** Forgets the signal: gain 1, every delay silent. */
    void reset() noexcept;

    /** One channel's part of a chunk of n (at most kMaxChunk) samples, as the chain has it after
        its own delays: the clipper's output `wet`, the delayed driven input, the delayed dry
        input, and the mix's wet share per sample. */
    void take (int channel, const float* wet, const float* drivenDelayed, const float* dryDelayed,
               const float* wetShare, int n) noexcept;

    /** Writes the chunk's output into out[c][0 .. n) for the channels given to take(): the mix,
        or with `delta` the driven signal less the wet one, limited at `ceiling`, times the output
        gain `gain`, crossfaded with the dry signal by `fade` (0 processed, 1 bypassed). */
    void render (float* const* out, int numChannels, int n, float ceiling, const float* gain, const float* fade,
                 bool delta) noexcept;

    /** Delays n samples of one channel's dry signal in place by kLookAheadSamples, through the
        same delay as render()'s bypass path; for a chain that passes its input unprocessed. */
    void delayDry (int channel, float* samples, int n) noexcept;

private:
    /** A delay of kLookAheadSamples samples, pushed a block at a time. */
    class Delay
    {
    public:
        void process (const float* in, float* out, int n) noexcept;
        void clear() noexcept;

    private:
        std::array<float, kLookAheadSamples> ring {};
        int pos = 0;
    };

    struct Channel
    {
        float mixed[kMaxChunk] {};
        Delay mixDelay, wetDelay, drivenDelay, dryDelay;
        float wet[kMaxChunk] {}, driven[kMaxChunk] {}, dry[kMaxChunk] {};
    };

    TruePeakLimiter limiter;
    Channel channels[2];
    float gains[kMaxChunk] {};
};

} // namespace marvokin
