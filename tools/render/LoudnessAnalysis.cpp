#include "LoudnessAnalysis.h"

#include <cmath>
#include <stdexcept>

namespace marvokin::render
{

void LoudnessAnalysis::Release::operator() (ebur128_state* s) const noexcept
{
    ebur128_destroy (&s);
}

LoudnessAnalysis::LoudnessAnalysis (int channels, double sampleRate) :
    state (ebur128_init ((unsigned int) channels, (unsigned long) std::lround (sampleRate),
                         EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK)),
    numChannels (channels)
{
    if (state == nullptr)
        throw std::runtime_error ("cannot measure loudness of " + std::to_string (channels) + " channels at "
                                  + std::to_string (sampleRate) + " Hz");
}

LoudnessAnalysis::~LoudnessAnalysis() = default;

void LoudnessAnalysis::add (const juce::AudioBuffer<float>& audio, int start, int numSamples)
{
    interleaved.resize ((size_t) numSamples * (size_t) numChannels);
    for (int c = 0; c < numChannels; ++c)
    {
        const float* source = audio.getReadPointer (c, start);
        for (int i = 0; i < numSamples; ++i)
            interleaved[(size_t) i * (size_t) numChannels + (size_t) c] = source[i];
    }
    ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) numSamples);
}

LoudnessFigures LoudnessAnalysis::figures() const
{
    LoudnessFigures f { -HUGE_VAL, 0.0, -HUGE_VAL };
    ebur128_loudness_global (state.get(), &f.integratedLufs);
    ebur128_loudness_range (state.get(), &f.rangeLu);

    double peak = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state.get(), (unsigned int) c, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }
    f.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
    return f;
}

juce::String describe (const LoudnessFigures& f)
{
    const auto number = [] (double v, const char* unit)
    { return (std::isfinite (v) ? juce::String (v, 2) : juce::String ("-inf")) + " " + unit; };
    return number (f.integratedLufs, "LUFS") + ", range " + number (f.rangeLu, "LU") + ", true peak "
        + number (f.truePeakDbtp, "dBTP");
}

} // namespace marvokin::render
