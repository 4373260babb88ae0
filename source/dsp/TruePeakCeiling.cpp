#include "TruePeakCeiling.h"

namespace marvokin
{

void TruePeakCeiling::Delay::process (const float* in, float* out, int n) noexcept
{
    constexpr int length = kLookAheadSamples;
    if (n < length)
    {
        for (int i = 0; i < n; ++i)
        {
            out[i] = ring[(size_t) pos];
            ring[(size_t) pos] = in[i];
            pos = pos + 1 == length ? 0 : pos + 1;
        }
        return;
    }

    // The oldest stored sample sits at pos; then the block's own samples follow.
    const auto split = std::copy (ring.begin() + pos, ring.end(), out);
    std::copy (ring.begin(), ring.begin() + pos, split);
    std::copy (in, in + n - length, out + length);
    std::copy (in + n - length, in + n, ring.begin());
    pos = 0;
}

void TruePeakCeiling::Delay::clear() noexcept
{
    ring.fill (0.0f);
    pos = 0;
}

TruePeakCeiling::TruePeakCeiling() :
    limiter (kDesign)
{
}

void TruePeakCeiling::prepare (double sampleRate) noexcept
{
    limiter.prepare (sampleRate);
    reset();
}

void TruePeakCeiling::reset() noexcept
{
    limiter.reset();
    for (auto& ch : channels)
        for (auto* delay : { &ch.mixDelay, &ch.wetDelay, &ch.drivenDelay, &ch.dryDelay })
            delay->clear();
}

void TruePeakCeiling::take (int channel, const float* wet, const float* drivenDelayed, const float* dryDelayed,
                            const float* wetShare, int n) noexcept
{
    auto& ch = channels[channel];
    for (int i = 0; i < n; ++i)
        ch.mixed[i] = wetShare[i] * wet[i] + (1.0f - wetShare[i]) * dryDelayed[i];
    ch.wetDelay.process (wet, ch.wet, n);
    ch.drivenDelay.process (drivenDelayed, ch.driven, n);
    ch.dryDelay.process (dryDelayed, ch.dry, n);
}

void TruePeakCeiling::delayDry (int channel, float* samples, int n) noexcept
{
    auto& ch = channels[channel];
    for (int start = 0; start < n; start += kMaxChunk)
    {
        const int count = std::min (kMaxChunk, n - start);
        ch.dryDelay.process (samples + start, ch.dry, count);
        std::copy (ch.dry, ch.dry + count, samples + start);
    }
}

void TruePeakCeiling::render (float* const* out, int numChannels, int n, float ceiling, const float* gain,
                              const float* fade, bool delta) noexcept
{
    const float* mixed[2] { channels[0].mixed, channels[1].mixed };
    limiter.process (mixed, numChannels, n, ceiling, gains);

    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channels[c];
        float* const o = out[c];
        ch.mixDelay.process (ch.mixed, o, n);

        if (delta)
            for (int i = 0; i < n; ++i)
                o[i] = (ch.driven[i] - gains[i] * ch.wet[i]) * gain[i];
        else
            for (int i = 0; i < n; ++i)
                o[i] = gains[i] * o[i] * gain[i];

        // The fade is a straight ramp: 0 at both ends of the chunk means 0 throughout.
        if (! (fade[0] <= 0.0f && fade[n - 1] <= 0.0f))
            for (int i = 0; i < n; ++i)
                o[i] = fade[i] >= 1.0f ? ch.dry[i]
                                       : (fade[i] > 0.0f ? (1.0f - fade[i]) * o[i] + fade[i] * ch.dry[i] : o[i]);
    }
}

} // namespace marvokin
