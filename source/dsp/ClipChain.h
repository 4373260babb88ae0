#pragma once

#include "ChannelDsp.h"
#include "LinearRamp.h"
#include "MonoLowCrossover.h"
#include "ParamSnapshot.h"
#include "TruePeakCeiling.h"

namespace marvokin
{

/** What the meters need from one block of the chain. */
struct ChainLevels
{
    float wetPeak = 0.0f;    // largest |clipper output| as it enters the mix, both channels
    float drivenPeak = 0.0f; // largest |driven input| of the clipper, not delayed

    /** Takes in the peaks of a later part of the same block. */
    void include (const ChainLevels& later) noexcept
    {
        wetPeak = wetPeak < later.wetPeak ? later.wetPeak : wetPeak;
        drivenPeak = drivenPeak < later.drivenPeak ? later.drivenPeak : drivenPeak;
    }
};

/** The whole audio path of the plug-in, in plain C++: mono-low fold, drive, the clipping curve
    at the host rate or inside the 4x/8x oversampler (a stereo pair left and right on their own,
    linked, or as mid and side), optional ceiling guard, the time-aligned dry/wet mix or the delta
    signal, the optional true-peak ceiling, output gain and a seamless bypass. The latency is
    kLatencySamples at every factor, plus the ceiling's look-ahead while it is on
    (latencySamples()).

    Call prepare() before playback (and whenever the rate changes), then once per block
    setParameters() with the values in force for it, then process(). All state has a fixed size
    from construction; setParameters() and process() never allocate, lock or wait. */
class ClipChain
{
public:
    /** Rates above this are refused as absurd. */
    static constexpr double kMaxSampleRate = 768000.0;

    ClipChain() noexcept;

    /** Takes `params` as the values in force without ramps, clears every piece of signal
        history and sets the 20 ms ramp length for `sampleRate`. A rate that is not a number,
        not above 0 or above kMaxSampleRate cannot be processed: until a valid one arrives the
        chain passes its input delayed by the latency, and reports no gain reduction. */
    void prepare (double sampleRate, const ParamSnapshot& params) noexcept;

    /** Applies the values for the next block: gain, mix and side drive ramp over 20 ms; curve,
        ceiling, factor, mono-low, delta, guard, stereo mode and the true-peak ceiling switch at
        once (into and out of mid/side without a gap: the signal history is carried across; the
        true-peak ceiling restarts its look-ahead from silence); bypass crossfades over 20 ms. */
    void setParameters (const ParamSnapshot& incoming) noexcept;

    /** Processes channels 0 and 1 (when present) of `input`, numSamples samples each, into the
        same channels of `output`, which may be `input` itself; channels from 2 on are not touched.
        Blocks of any length, including empty ones. Gives the block's peaks. */
    ChainLevels process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

    /** The same in place. */
    ChainLevels process (float* const* channels, int numChannels, int numSamples) noexcept
    {
        return process (channels, channels, numChannels, numSamples);
    }

    /** The gain reduction in dB (-60..0) of a block from its peaks, which may be gathered over
        several calls of process(): 0 while bypassed or unable to process. */
    float gainReductionDb (const ChainLevels& block) const noexcept;

    /** The latency in samples with the true-peak ceiling on or off. */
    static constexpr int latencySamples (bool truePeak) noexcept
    {
        return kLatencySamples + (truePeak ? TruePeakCeiling::kLookAheadSamples : 0);
    }

    /** The latency of the values in force. */
    int latencySamples() const noexcept { return latencySamples (activeParams.truePeak); }

    const ParamSnapshot& getActiveParameters() const noexcept { return activeParams; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool canProcess() const noexcept { return rateIsValid; }

private:
    static constexpr int kChunk = 64;

    ChainLevels processChunks (const float* const* input, float* const* output, int numProcessed,
                               int numSamples) noexcept;
    void passDelayedDry (const float* const* input, float* const* output, int numProcessed, int numSamples) noexcept;
    void changeWetBasis (bool toMidSide, float sideGain) noexcept;
    /** The side gain into the curve and out of it (delayed) for the next n samples of mid/side;
        true when both are 1 throughout, and the matrix needs no gain. */
    bool nextSideGains (float* in, float* out, int n) noexcept;

    ParamSnapshot activeParams;
    double sampleRate = 44100.0;
    bool rateIsValid = true;

    MonoLowCrossover monoLow;
    ChannelDsp channelDsp[2];

    LinearRamp driveSmoother { 1.0f };
    LinearRamp outputSmoother { 1.0f };
    LinearRamp mixSmoother { 1.0f };
    // In mid/side the side's gain into the curve, and the same gain delayed as the wet path is, to
    // take it out again; outside mid/side it follows the parameter without a ramp.
    LinearRamp sideSmoother { 1.0f };
    DelayLine sideGainDelay;
    // Samples of a side gain that holds still still to go into sideGainDelay before it holds
    // nothing else; at 0, and while the gain holds still, the delay's output is that gain.
    int sideGainSettling = 0;
    // 0 = processed, 1 = bypassed (the input delayed by the latency); ramps so toggling is seamless.
    LinearRamp bypassFade { 0.0f };

    TruePeakCeiling truePeakCeiling;
};

} // namespace marvokin
