#pragma once

#include "dsp/KWeighting.h"

#include <array>
#include <atomic>

namespace marvokin
{

/** Momentary (400 ms) and short-term (3 s) loudness in LUFS of a mono or stereo signal, as the
    broadcast loudness standard defines them: K-weighted mean square, channels summed with weight
    1, -0.691 + 10 log10 of the sum.

    The signal's energy is summed in steps of 10 ms, kept in a ring of the last 3 s, so memory is
    fixed at any sample rate and `process` never allocates or locks. Both readings are refreshed
    at the end of every step (100 times a second) and can be read from any thread. Before 3 s have
    passed since `prepare` or `reset`, the missing time counts as silence. */
class LoudnessMeter
{
public:
    static constexpr int kStepsPerSecond = 100;
    static constexpr int kMomentarySteps = 4 * kStepsPerSecond / 10;
    static constexpr int kShortTermSteps = 3 * kStepsPerSecond;
    static_assert (kMomentarySteps == 40 && kShortTermSteps == 300, "400 ms and 3 s in 10 ms steps");

    /** Readings never go below this (silence reads it); also the standard's absolute gate. */
    static constexpr float kFloorLufs = -70.0f;

    /** Designs the filters for `sampleRate` (Hz, positive) and clears everything. */
    void prepare (double sampleRate) noexcept;

    /** Clears the filters and the 3 s of history; both readings go to the floor. */
    void reset() noexcept;

    /** Adds `numSamples` samples. `right` may be null for a mono signal. Audio thread. */
    void process (const float* left, const float* right, int numSamples) noexcept;

    /** Adds `numSamples` samples of one signal to `a` and of another to `b` (the plug-in's input
        and output), with the same readings as a.process and b.process would give, in about half
        the time: the four channels' filters run side by side in one vector. A null right
        channel is a mono signal. Meters prepared for different rates, or reset apart, are fed
        one after the other. Audio thread. */
    static void processPair (LoudnessMeter& a, const float* aLeft, const float* aRight, LoudnessMeter& b,
                             const float* bLeft, const float* bRight, int numSamples) noexcept;

    /** The newest readings in LUFS, at least kFloorLufs. Any thread. */
    float momentaryLufs() const noexcept { return momentary.load (std::memory_order_relaxed); }
    float shortTermLufs() const noexcept { return shortTerm.load (std::memory_order_relaxed); }

    /** What the K-weighting of one channel remembers: its last two inputs, the shelf's last two
        outputs (the high-pass's inputs) and the high-pass's last two outputs. */
    struct ChannelHistory
    {
        double x1 = 0.0, x2 = 0.0, m1 = 0.0, m2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

private:
    void addEnergy (double energy, int numSamples) noexcept;
    void finishStep() noexcept;

    KWeighting filter;
    ChannelHistory history[2];
    int stepLength = 480;
    int stepFill = 0;
    double stepEnergy = 0.0;
    std::array<double, kShortTermSteps> steps {}; // energy of each finished step, oldest overwritten
    int newestStep = 0;

    static_assert (std::atomic<float>::is_always_lock_free, "the readings are handed over without a lock");
    std::atomic<float> momentary { kFloorLufs };
    std::atomic<float> shortTerm { kFloorLufs };
};

} // namespace marvokin
