#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace marvokin::torture
{

/** The kinds of input a strict host throws at a plug-in. */
enum class SignalKind
{
    silence,
    dc,        // one constant per segment, up to full scale
    noise,     // white noise at full scale
    nonFinite, // noise with bursts of NaN and infinities, now and then a whole block
    denormals  // subnormal floats of both signs
};

inline const char* nameOf (SignalKind kind)
{
    switch (kind)
    {
        case SignalKind::silence: return "silence";
        case SignalKind::dc: return "DC";
        case SignalKind::noise: return "noise";
        case SignalKind::nonFinite: return "NaN and infinity bursts";
        case SignalKind::denormals: return "denormals";
    }
    return "?";
}

/** Fills blocks of one signal kind; a new segment starts with `startSegment`. */
class TortureSignal
{
public:
    explicit TortureSignal (std::mt19937& randomToUse) :
        rng (randomToUse)
    {
    }

    void startSegment (SignalKind newKind)
    {
        kind = newKind;
        dcLevel =
            std::uniform_int_distribution<int> (0, 3) (rng) == 0 ? (coin() ? 1.0f : -1.0f) : uniform (-1.0f, 1.0f);
        burstDue = true;
    }

    void fill (juce::AudioBuffer<float>& block, int numSamples)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            auto* data = block.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
                data[i] = next();
        }

        if (kind == SignalKind::nonFinite && (burstDue || std::uniform_int_distribution<int> (0, 7) (rng) == 0))
        {
            burstDue = false;
            addBurst (block, numSamples);
        }
    }

private:
    float next()
    {
        switch (kind)
        {
            case SignalKind::silence: return 0.0f;
            case SignalKind::dc: return dcLevel;
            case SignalKind::noise:
            case SignalKind::nonFinite: return uniform (-1.0f, 1.0f);
            case SignalKind::denormals: return subnormal();
        }
        return 0.0f;
    }

    void addBurst (juce::AudioBuffer<float>& block, int numSamples)
    {
        const bool wholeBlock = std::uniform_int_distribution<int> (0, 9) (rng) == 0;
        const int length =
            wholeBlock ? numSamples : std::min (numSamples, std::uniform_int_distribution<int> (1, 16) (rng));
        const int start = std::uniform_int_distribution<int> (0, numSamples - length) (rng);
        const int channel = std::uniform_int_distribution<int> (-1, block.getNumChannels() - 1) (rng); // -1: all

        for (int c = 0; c < block.getNumChannels(); ++c)
            if (channel < 0 || channel == c)
                for (int i = start; i < start + length; ++i)
                    block.setSample (c, i, badValue());
    }

    float badValue()
    {
        switch (std::uniform_int_distribution<int> (0, 2) (rng))
        {
            case 0: return std::numeric_limits<float>::quiet_NaN();
            case 1: return std::numeric_limits<float>::infinity();
            default: return -std::numeric_limits<float>::infinity();
        }
    }

    float subnormal()
    {
        // Exponent bits zero, mantissa non-zero.
        const auto mantissa = std::uniform_int_distribution<std::uint32_t> (1, 0x7fffff) (rng);
        const std::uint32_t bits = (coin() ? 0x80000000u : 0u) | mantissa;
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }
    bool coin() { return std::uniform_int_distribution<int> (0, 1) (rng) == 1; }

    std::mt19937& rng;
    SignalKind kind = SignalKind::silence;
    float dcLevel = 0.0f;
    bool burstDue = false;
};

} // namespace marvokin::torture
