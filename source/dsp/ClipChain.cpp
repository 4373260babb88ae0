#include "ClipChain.h"

#include "Gain.h"
#include "PeakMeter.h"
#include "StereoMode.h"
#include "TransferCurves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marvokin
{

namespace
{
constexpr double kRampSeconds = 0.02;

/** The level that the guard holds the oversampled wet signal to: the curve's own ceiling, the
    threshold for "Hard" (which stops there) and full scale for the soft curves (which approach
    it). At the host rate every curve already stays within it. */
float guardCeiling (int curve, double t) noexcept
{
    return curve == curveHard ? (float) t : 1.0f;
}

/** The largest |x| of every sample raised with it, in running maxima over vectors of four that
    are reduced to one number only at the end, not after every chunk; a NaN never wins a
    comparison, here as in a plain running maximum, and the largest of a set is the same in any
    grouping. */
class RunningPeak
{
public:
    void raise (const float* x, int n) noexcept
    {
        int i = 0;
        for (; i + 2 * kLanes <= n; i += 2 * kLanes)
            for (int v = 0; v < 2; ++v)
            {
                Bits bits;
                std::memcpy (&bits, x + i + v * kLanes, sizeof (bits));
                const auto magnitude = (Floats) (bits & kMagnitudeBits);
                lanes[v] = lanes[v] < magnitude ? magnitude : lanes[v];
            }
        for (; i < n; ++i)
            rest = std::max (rest, std::abs (x[i]));
    }

    float result() const noexcept
    {
        float peak = rest;
        for (const auto& v : lanes)
            for (int q = 0; q < kLanes; ++q)
                peak = std::max (peak, v[q]);
        return peak;
    }

private:
    typedef float Floats __attribute__ ((vector_size (16)));
    typedef int Bits __attribute__ ((vector_size (16)));
    static constexpr int kLanes = 4;
    static constexpr Bits kMagnitudeBits { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };

    Floats lanes[2] {};
    float rest = 0.0f;
};
} // namespace

ClipChain::ClipChain() noexcept = default;

void ClipChain::prepare (double newSampleRate, const ParamSnapshot& params) noexcept
{
    activeParams = params;
    rateIsValid = std::isfinite (newSampleRate) && newSampleRate > 0.0 && newSampleRate <= kMaxSampleRate;
    if (rateIsValid)
    {
        sampleRate = newSampleRate;
        monoLow.prepare (sampleRate, activeParams.monoLow);
    }
    truePeakCeiling.prepare (sampleRate);

    for (auto& ch : channelDsp)
    {
        ch.resetWetPath();
        ch.dryDelay.clear();
    }

    const int rampLength = rateIsValid ? (int) std::floor (kRampSeconds * sampleRate) : 0;
    for (auto* ramp : { &driveSmoother, &outputSmoother, &mixSmoother, &sideSmoother, &bypassFade })
        ramp->setRampLength (rampLength);

    driveSmoother.setCurrentAndTarget (dbToGain (activeParams.driveDb));
    outputSmoother.setCurrentAndTarget (dbToGain (activeParams.outputDb));
    mixSmoother.setCurrentAndTarget (activeParams.mix);
    sideSmoother.setCurrentAndTarget (dbToGain (activeParams.sideDriveDb));
    sideGainDelay.fill (sideSmoother.getCurrent());
    sideGainSettling = 0;
    bypassFade.setCurrentAndTarget (activeParams.bypass ? 1.0f : 0.0f);
}

void ClipChain::setParameters (const ParamSnapshot& incoming) noexcept
{
    const bool wasMidSide = activeParams.stereoMode == stereoMidSide;
    const bool midSide = incoming.stereoMode == stereoMidSide;
    const float sideGain = dbToGain (incoming.sideDriveDb);
    if (incoming.osFactor != activeParams.osFactor)
    {
        // The oversamplers and the wet and driven delays restart from silence at a new factor, so
        // no stale history is heard; the dry delay keeps running, and the mix continues without a gap.
        for (auto& ch : channelDsp)
            ch.resetWetPath();
    }
    else if (midSide != wasMidSide)
    {
        // What the wet path holds turns into the other basis, so the clipped signal goes on
        // without a gap; the side is scaled by the gain it is encoded with now or was last.
        changeWetBasis (midSide, midSide ? sideGain : sideSmoother.getCurrent());
    }

    // The side drive ramps only while it is heard.
    if (midSide && wasMidSide)
    {
        if (incoming.sideDriveDb != activeParams.sideDriveDb)
        {
            sideSmoother.setTarget (sideGain);
            sideGainSettling = kLatencySamples;
        }
    }
    else
    {
        sideSmoother.setCurrentAndTarget (sideGain);
        sideGainDelay.fill (sideGain);
        sideGainSettling = 0;
    }

    monoLow.update (incoming.monoLow, activeParams.monoLow);

    // Switched on, the ceiling's look-ahead starts from silence (the latency grows at this point).
    if (incoming.truePeak && ! activeParams.truePeak)
        truePeakCeiling.reset();

    if (incoming.driveDb != activeParams.driveDb)
        driveSmoother.setTarget (dbToGain (incoming.driveDb));
    if (incoming.outputDb != activeParams.outputDb)
        outputSmoother.setTarget (dbToGain (incoming.outputDb));
    if (incoming.mix != activeParams.mix)
        mixSmoother.setTarget (incoming.mix);

    activeParams = incoming;
    bypassFade.setTarget (incoming.bypass ? 1.0f : 0.0f);
}

ChainLevels ClipChain::process (const float* const* input, float* const* output, int numChannels,
                                int numSamples) noexcept
{
    const int numProcessed = std::min (numChannels, 2);
    if (numProcessed <= 0 || numSamples <= 0)
        return {};

    if (! rateIsValid)
    {
        passDelayedDry (input, output, numProcessed, numSamples);
        return {};
    }

    return processChunks (input, output, numProcessed, numSamples);
}

float ClipChain::gainReductionDb (const ChainLevels& block) const noexcept
{
    return activeParams.bypass || ! rateIsValid ? 0.0f : marvokin::gainReductionDb (block.wetPeak, block.drivenPeak);
}

void ClipChain::changeWetBasis (bool toMidSide, float sideGain) noexcept
{
    const auto change = [toMidSide, sideGain] (float& a, float& b) noexcept
    { toMidSide ? encodeMidSide (a, b, sideGain) : decodeMidSide (a, b, sideGain); };

    auto& [left, right] = channelDsp;
    switch (activeParams.osFactor)
    {
        case 1: DelayLine::mapHistories (left.wetDelay, right.wetDelay, change); break;
        case 4: Oversampler::mapHistories (left.os4, right.os4, change); break;
        default: Oversampler::mapHistories (left.os8, right.os8, change); break;
    }
}

bool ClipChain::nextSideGains (float* in, float* out, int n) noexcept
{
    if (! sideSmoother.isRamping() && sideGainSettling == 0)
    {
        const float gain = sideSmoother.getTarget();
        if (gain == 1.0f)
            return true;
        std::fill (in, in + n, gain);
        std::fill (out, out + n, gain);
        return false;
    }

    // A ramp that ends inside these samples is followed by fewer than n steady ones: counted from
    // the next call.
    const bool ramping = sideSmoother.isRamping();
    sideSmoother.fill (in, n);
    sideGainDelay.process (in, out, n);
    sideGainSettling = ramping ? kLatencySamples : std::max (0, sideGainSettling - n);
    return false;
}

void ClipChain::passDelayedDry (const float* const* input, float* const* output, int numProcessed,
                                int numSamples) noexcept
{
    for (int c = 0; c < numProcessed; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
            output[c][i] = channelDsp[c].dryDelay.push (input[c][i]);
        if (activeParams.truePeak)
            truePeakCeiling.delayDry (c, output[c], numSamples);
    }
}

ChainLevels ClipChain::processChunks (const float* const* input, float* const* output, int numProcessed,
                                      int numSamples) noexcept
{
    // Samples go through the chain in chunks, stage by stage; each stage still sees every sample
    // in order, so the result equals a sample-by-sample loop while the oversampler gets runs of
    // samples it can compute side by side and the plain stages become loops over whole arrays.
    const int curve = activeParams.curve;
    const int factor = activeParams.osFactor;
    const bool delta = activeParams.delta;
    const bool monoLowActive = numProcessed == 2 && MonoLowCrossover::isOn (activeParams.monoLow);
    const double t = ceilingForSteps (activeParams.thresholdSteps);
    // A mono buffer is clipped on its own whatever the mode.
    const int mode = numProcessed == 2 ? activeParams.stereoMode : stereoLeftRight;
    const bool midSide = mode == stereoMidSide;
    // The oversampler's filters ring past the curve's ceiling, and in mid/side a channel is the sum
    // of a clipped mid and side; the guard clamps what they give.
    const bool guarded = activeParams.guard && (factor != 1 || midSide);
    const float ceiling = guardCeiling (curve, t);
    // The true-peak ceiling holds the mix at the same level, and forms the output itself.
    const bool truePeakOn = activeParams.truePeak;
    static_assert (kChunk <= TruePeakCeiling::kMaxChunk);

    RunningPeak wetPeak, drivenPeak;
    float gD[kChunk], gO[kChunk], w[kChunk], fade[kChunk];
    float midSideIn[2][kChunk], wetOversampled[2][kChunk];
    float sideGain[kChunk], sideGainD[kChunk];

    // Each path delayed by the latency runs through an array that holds the kLatencySamples
    // samples before the chunk and then the chunk's own: read from its start it is the path
    // delayed, with no copy. Between calls the delay lines hold those samples. The oversampler's
    // filters delay the wet path themselves.
    constexpr int kHeld = kLatencySamples;
    float drivenLine[2][kHeld + kChunk], dryLine[2][kHeld + kChunk], wetLine[2][kHeld + kChunk];
    const bool wetDelayed = factor == 1;
    for (int c = 0; c < numProcessed; ++c)
    {
        channelDsp[c].drivenDelay.readHistory (drivenLine[c]);
        channelDsp[c].dryDelay.readHistory (dryLine[c]);
        if (wetDelayed)
            channelDsp[c].wetDelay.readHistory (wetLine[c]);
    }

    float* const driven[2] { drivenLine[0] + kHeld, drivenLine[1] + kHeld };
    // The input is copied as it is read: in place, the output overwrites it.
    float* const dryCopy[2] { dryLine[0] + kHeld, dryLine[1] + kHeld };
    // Where the curve writes, and where the wet signal, delayed, is read.
    float* const wetIn[2] { wetDelayed ? wetLine[0] + kHeld : wetOversampled[0],
                            wetDelayed ? wetLine[1] + kHeld : wetOversampled[1] };
    float* const wet[2] { wetDelayed ? wetLine[0] : wetOversampled[0], wetDelayed ? wetLine[1] : wetOversampled[1] };

    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = std::min (kChunk, numSamples - start);

        // With no bypass fade running the whole chunk is either processed or bypassed.
        const bool fadeSettled = ! bypassFade.isRamping();
        const float settledFade = bypassFade.getTarget();

        driveSmoother.fill (gD, n);
        outputSmoother.fill (gO, n);
        mixSmoother.fill (w, n);
        bypassFade.fill (fade, n);

        // A channel's input is read only before its output is written, so in place works too.
        const float* dry[2] {};
        for (int c = 0; c < numProcessed; ++c)
            dry[c] = input[c] + start;

        if (monoLowActive)
        {
            for (int i = 0; i < n; ++i)
            {
                float left = dry[0][i], right = dry[1][i];
                dryCopy[0][i] = left; // the dry input keeps the unfolded signal
                dryCopy[1][i] = right;
                monoLow.process (left, right);
                driven[0][i] = left * gD[i];
                driven[1][i] = right * gD[i];
            }
            monoLow.clearNonFiniteState();
        }
        else
        {
            for (int c = 0; c < numProcessed; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float x = dry[c][i];
                    dryCopy[c][i] = x;
                    driven[c][i] = x * gD[i];
                }
        }

        // The wet path: the driven signal through the curve, 20 samples late, in left and right.
        if (mode == stereoLinked)
        {
            auto& [left, right] = channelDsp;
            if (factor == 1)
                Oversampler::shapeLinkedBlock (driven[0], driven[1], wetIn[0], wetIn[1], n, curve, t);
            else
                Oversampler::processLinked (factor == 4 ? left.os4 : left.os8, factor == 4 ? right.os4 : right.os8,
                                            driven[0], driven[1], wetIn[0], wetIn[1], n, curve, t);
        }
        else
        {
            const float* clipIn[2] { driven[0], driven[1] };
            bool unitSide = false;
            if (midSide)
            {
                // At a side drive of 0 dB that holds still the matrix runs without the gain (a
                // product or quotient with 1 is the same number).
                unitSide = nextSideGains (sideGain, sideGainD, n);
                const auto encode = [&] (auto gainAt)
                {
                    for (int i = 0; i < n; ++i)
                    {
                        float mid = driven[0][i], side = driven[1][i];
                        encodeMidSide (mid, side, gainAt (i));
                        midSideIn[0][i] = mid;
                        midSideIn[1][i] = side;
                    }
                };
                if (unitSide)
                    encode ([] (int) { return 1.0f; });
                else
                    encode ([&] (int i) { return sideGain[i]; });
                clipIn[0] = midSideIn[0];
                clipIn[1] = midSideIn[1];
            }

            for (int c = 0; c < numProcessed; ++c)
            {
                auto& ch = channelDsp[c];
                if (factor == 1)
                    Oversampler::shapeBlock (clipIn[c], wetIn[c], n, curve, t);
                else // 20 samples late already
                    (factor == 4 ? ch.os4 : ch.os8).process (clipIn[c], wetIn[c], n, curve, t);
            }

            // The delayed wet samples only: those still held for later chunks stay in the basis they
            // were clipped in.
            if (midSide && unitSide)
                for (int i = 0; i < n; ++i)
                    decodeMidSide (wet[0][i], wet[1][i], 1.0f);
            else if (midSide)
                for (int i = 0; i < n; ++i)
                    decodeMidSide (wet[0][i], wet[1][i], sideGainD[i]);
        }

        for (int c = 0; c < numProcessed; ++c)
        {
            if (guarded)
                for (int i = 0; i < n; ++i)
                    wet[c][i] = std::min (std::max (wet[c][i], -ceiling), ceiling);

            const float* const drivenD = drivenLine[c];
            const float* const dryD = dryLine[c];
            float* const out = output[c] + start;
            if (truePeakOn)
            {
                truePeakCeiling.take (c, wet[c], drivenD, dryD, w, n); // output formed below
            }
            else if (fadeSettled && settledFade >= 1.0f)
            {
                // Bypass is the input delayed by the reported latency.
                std::copy (dryD, dryD + n, out);
            }
            else
            {
                if (delta)
                    for (int i = 0; i < n; ++i)
                        out[i] = (drivenD[i] - wet[c][i]) * gO[i];
                else
                    for (int i = 0; i < n; ++i)
                        out[i] = (w[i] * wet[c][i] + (1.0f - w[i]) * dryD[i]) * gO[i];

                // ...crossfaded in and out.
                if (! (fadeSettled && settledFade <= 0.0f))
                    for (int i = 0; i < n; ++i)
                        out[i] = fade[i] >= 1.0f
                            ? dryD[i]
                            : (fade[i] > 0.0f ? (1.0f - fade[i]) * out[i] + fade[i] * dryD[i] : out[i]);
            }

            wetPeak.raise (wet[c], n);
            drivenPeak.raise (driven[c], n);
        }

        if (truePeakOn)
        {
            float* out[2] {};
            for (int c = 0; c < numProcessed; ++c)
                out[c] = output[c] + start;
            truePeakCeiling.render (out, numProcessed, n, ceiling, gO, fade, delta);
        }

        // The last kHeld samples of each array go to its front for the next chunk (through a copy
        // of fixed size, which a chunk shorter than kHeld would otherwise overlap).
        const auto keepHeld = [n] (float* line) noexcept
        {
            float held[kHeld];
            std::copy (line + n, line + n + kHeld, held);
            std::copy (held, held + kHeld, line);
        };
        for (int c = 0; c < numProcessed; ++c)
        {
            keepHeld (drivenLine[c]);
            keepHeld (dryLine[c]);
            if (wetDelayed)
                keepHeld (wetLine[c]);
        }
    }

    for (int c = 0; c < numProcessed; ++c)
    {
        channelDsp[c].drivenDelay.writeHistory (drivenLine[c]);
        channelDsp[c].dryDelay.writeHistory (dryLine[c]);
        if (wetDelayed)
            channelDsp[c].wetDelay.writeHistory (wetLine[c]);
    }

    return { wetPeak.result(), drivenPeak.result() };
}

} // namespace marvokin
