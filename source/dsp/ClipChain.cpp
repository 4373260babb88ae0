#include "ClipChain.h"

#include "Gain.h"
#include "PeakMeter.h"
#include "TransferCurves.h"

#include <algorithm>
#include <cmath>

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

    for (auto& ch : channelDsp)
    {
        ch.resetWetPath();
        ch.dryDelay.clear();
    }

    const int rampLength = rateIsValid ? (int) std::floor (kRampSeconds * sampleRate) : 0;
    for (auto* ramp : { &driveSmoother, &outputSmoother, &mixSmoother, &bypassFade })
        ramp->setRampLength (rampLength);

    driveSmoother.setCurrentAndTarget (dbToGain (activeParams.driveDb));
    outputSmoother.setCurrentAndTarget (dbToGain (activeParams.outputDb));
    mixSmoother.setCurrentAndTarget (activeParams.mix);
    bypassFade.setCurrentAndTarget (activeParams.bypass ? 1.0f : 0.0f);
}

void ClipChain::setParameters (const ParamSnapshot& incoming) noexcept
{
    // The oversamplers and the wet and driven delays restart from silence at a new factor, so no
    // stale history is heard; the dry delay keeps running, and the mix continues without a gap.
    if (incoming.osFactor != activeParams.osFactor)
        for (auto& ch : channelDsp)
            ch.resetWetPath();

    monoLow.update (incoming.monoLow, activeParams.monoLow);

    if (incoming.driveDb != activeParams.driveDb)
        driveSmoother.setTarget (dbToGain (incoming.driveDb));
    if (incoming.outputDb != activeParams.outputDb)
        outputSmoother.setTarget (dbToGain (incoming.outputDb));
    if (incoming.mix != activeParams.mix)
        mixSmoother.setTarget (incoming.mix);

    activeParams = incoming;
    bypassFade.setTarget (incoming.bypass ? 1.0f : 0.0f);
}

ChainLevels ClipChain::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int numProcessed = std::min (numChannels, 2);
    if (numProcessed <= 0 || numSamples <= 0)
        return {};

    if (! rateIsValid)
    {
        passDelayedDry (channels, numProcessed, numSamples);
        return {};
    }

    auto levels = processChunks (channels, numProcessed, numSamples);
    levels.gainReductionDb = activeParams.bypass ? 0.0f : gainReductionDb (levels.wetPeak, levels.drivenPeak);
    return levels;
}

void ClipChain::passDelayedDry (float* const* data, int numProcessed, int numSamples) noexcept
{
    for (int c = 0; c < numProcessed; ++c)
        for (int i = 0; i < numSamples; ++i)
            data[c][i] = channelDsp[c].dryDelay.push (data[c][i]);
}

ChainLevels ClipChain::processChunks (float* const* data, int numProcessed, int numSamples) noexcept
{
    // Samples go through the chain in chunks, stage by stage; each stage still sees every sample
    // in order, so the result equals a sample-by-sample loop while the oversampler gets runs of
    // samples it can compute side by side.
    const int curve = activeParams.curve;
    const int factor = activeParams.osFactor;
    const bool delta = activeParams.delta;
    const bool monoLowActive = numProcessed == 2 && MonoLowCrossover::isOn (activeParams.monoLow);
    const double t = ceilingForSteps (activeParams.thresholdSteps);
    const double oneMinusT = 1.0 - t;
    // The oversampler's filters ring past the curve's ceiling; the guard clamps what they return.
    const bool guarded = activeParams.guard && factor != 1;
    const float ceiling = guardCeiling (curve, t);

    ChainLevels levels;
    float gD[kChunk], gO[kChunk], w[kChunk], fade[kChunk];
    float dry[2][kChunk], driven[2][kChunk], wet[2][kChunk];

    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = std::min (kChunk, numSamples - start);

        driveSmoother.fill (gD, n);
        outputSmoother.fill (gO, n);
        mixSmoother.fill (w, n);
        bypassFade.fill (fade, n);

        for (int c = 0; c < numProcessed; ++c)
            std::copy (data[c] + start, data[c] + start + n, dry[c]);

        if (monoLowActive)
        {
            for (int i = 0; i < n; ++i)
            {
                float left = dry[0][i], right = dry[1][i];
                monoLow.process (left, right); // the dry copy keeps the unfolded signal
                driven[0][i] = left * gD[i];
                driven[1][i] = right * gD[i];
            }
            monoLow.clearNonFiniteState();
        }
        else
        {
            for (int c = 0; c < numProcessed; ++c)
                for (int i = 0; i < n; ++i)
                    driven[c][i] = dry[c][i] * gD[i];
        }

        for (int c = 0; c < numProcessed; ++c)
        {
            auto& ch = channelDsp[c];

            if (factor == 1)
            {
                for (int i = 0; i < n; ++i)
                    wet[c][i] = ch.wetDelay.push (clipSample (curve, driven[c][i], t, oneMinusT));
            }
            else
            {
                (factor == 4 ? ch.os4 : ch.os8).process (driven[c], wet[c], n, curve, t); // 20 samples late already
                if (guarded)
                    for (int i = 0; i < n; ++i)
                        wet[c][i] = std::min (std::max (wet[c][i], -ceiling), ceiling);
            }

            for (int i = 0; i < n; ++i)
            {
                const float drivenD = ch.drivenDelay.push (driven[c][i]);
                const float dryD = ch.dryDelay.push (dry[c][i]);

                float out = delta ? drivenD - wet[c][i] : w[i] * wet[c][i] + (1.0f - w[i]) * dryD;
                out *= gO[i];

                // Bypass is the input delayed by the reported latency, crossfaded in and out.
                if (fade[i] >= 1.0f)
                    out = dryD;
                else if (fade[i] > 0.0f)
                    out = (1.0f - fade[i]) * out + fade[i] * dryD;

                data[c][start + i] = out;
                levels.wetPeak = std::max (levels.wetPeak, std::abs (wet[c][i]));
                levels.drivenPeak = std::max (levels.drivenPeak, std::abs (driven[c][i]));
            }
        }
    }

    return levels;
}

} // namespace marvokin
