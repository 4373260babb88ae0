#pragma once

#include "LoudnessAnalysis.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace marvokin::render
{

/** The gain in dB that brings `output`'s integrated loudness to `input`'s, or nothing when either
    is silence (below the absolute gate: there is no loudness to match). */
std::optional<double> loudnessMatchGainDb (const LoudnessFigures& input, const LoudnessFigures& output);

/** Copies the 32-bit float WAV `source` to `destination` multiplied by `gainDb`, measuring what it
    writes into `measured`. Returns an error line, or an empty string on success. */
juce::String writeScaledCopy (const juce::File& source, const juce::File& destination, double gainDb,
                              LoudnessAnalysis& measured);

} // namespace marvokin::render
