#pragma once

#include "ParameterTable.h"
#include "dsp/ParamSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace marvokin
{

/** The parameters as the framework holds them, made from kParams: the layout that creates them,
    and per parameter its object and the raw value the audio thread reads without a look-up. */
class ParameterSet
{
public:
    /** Every parameter of kParams, in its order, with its range, default and text. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** Finds every parameter of `tree`, which was made from createLayout(). */
    explicit ParameterSet (juce::AudioProcessorValueTreeState& tree);

    juce::RangedAudioParameter& operator[] (Param p) const noexcept { return *objects[(size_t) p]; }

    /** Reads every parameter into `snapshot`; a value that is not finite keeps what `snapshot`
        held, so nothing a host sends can put a NaN into the audio path. Audio thread. */
    void read (ParamSnapshot& snapshot) const noexcept;

private:
    std::array<juce::RangedAudioParameter*, kNumParams> objects {};
    std::array<const std::atomic<float>*, kNumParams> rawValues {};
};

} // namespace marvokin
