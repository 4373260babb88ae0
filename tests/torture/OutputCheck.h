#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace marvokin::torture
{

/** Samples after the last non-finite input sample from which the output must be finite again.
    Worst case in the chain: the mono-low sections clear a poisoned state at the end of the
    64-sample chunk they run in, and until then feed non-finite samples into the oversampler,
    whose interpolator (21 host samples) and decimator (161 samples at 8x, about 20 host
    samples) hold them a little longer; the 20-sample delay lines carry the dry and driven
    paths. That adds up to about 105 samples; the bound leaves room. */
inline constexpr int kRecoverySamples = 128;

/** The plug-in's latency in samples, as the host must see it at every moment. */
inline constexpr int kExpectedLatency = 20;

/** The true-peak ceiling's switch, which adds a look-ahead to the latency: the sessions leave it
    off (its own tests switch it, with the latency it reports). */
inline bool changesLatency (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getName (64) == "True Peak";
}

/** Follows one continuous stream of stereo blocks through the plug-in and checks each output
    sample: finite unless a non-finite input sample came at most kRecoverySamples earlier, and
    never subnormal unless it is the input sample of kExpectedLatency earlier passed on bit for
    bit (the bypassed path copies the delayed input unchanged, as a bypass should). */
class OutputCheck
{
public:
    static constexpr int kChannels = 2;

    /** `input` holds the block as it went in, `output` as it came out; both `numSamples` long. */
    void observe (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            // Inputs first: the mono-low stage mixes the channels, and the oversampler's
            // filters reach the newest input sample, so a bad sample in one channel can show
            // in the other at once.
            for (int c = 0; c < kChannels; ++c)
                if (! std::isfinite (input.getSample (c, i)))
                    lastNonFiniteInput = position;

            for (int c = 0; c < kChannels; ++c)
            {
                const float out = output.getSample (c, i);
                auto& delayedIn = inputHistory[(size_t) c][(size_t) (position % kExpectedLatency)];

                if (! std::isfinite (out))
                {
                    const std::int64_t since = position - lastNonFiniteInput;
                    worstRecovery = std::max (worstRecovery, since);
                    if (since > kRecoverySamples)
                        problem ("non-finite output", c, since);
                }
                else if (std::fpclassify (out) == FP_SUBNORMAL)
                {
                    if (juce::exactlyEqual (out, delayedIn))
                        ++passedSubnormals;
                    else
                        problem ("subnormal output", c, position - lastNonFiniteInput);
                }

                if (! juce::exactlyEqual (out, delayedIn))
                    ++changed;
                delayedIn = input.getSample (c, i);
            }
        }
    }

    std::int64_t samples() const noexcept { return position; }
    /** Longest distance seen from a non-finite input sample to a non-finite output sample. */
    std::int64_t worstRecoverySeen() const noexcept { return worstRecovery; }
    /** Subnormal input samples that came out unchanged, kExpectedLatency samples later. */
    std::int64_t subnormalsPassedThrough() const noexcept { return passedSubnormals; }
    /** Output samples that differ from the input kExpectedLatency samples earlier: proof that
        the plug-in did process the stream. */
    std::int64_t samplesChanged() const noexcept { return changed; }
    std::int64_t problems() const noexcept { return numProblems; }
    const std::string& firstProblem() const noexcept { return first; }

private:
    void problem (const char* what, int channel, std::int64_t sinceBadInput)
    {
        if (numProblems++ == 0)
            first = std::string (what) + " at sample " + std::to_string (position) + " of channel "
                + std::to_string (channel) + ", " + std::to_string (sinceBadInput)
                + " samples after the last non-finite input";
    }

    static constexpr std::int64_t kNever = -(std::int64_t (1) << 40);

    std::array<std::array<float, kExpectedLatency>, kChannels> inputHistory {};
    std::int64_t position = 0;
    std::int64_t lastNonFiniteInput = kNever;
    std::int64_t worstRecovery = 0;
    std::int64_t passedSubnormals = 0;
    std::int64_t changed = 0;
    std::int64_t numProblems = 0;
    std::string first;
};

} // namespace marvokin::torture
