#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace marvokin::render
{

/** Sets parameter `id` of the tree from a text in the parameter's own units: a number, a choice
    name or index, or on/off for a switch. Values out of range are clamped, with a warning in
    `warning`. Returns false with a one-line `error` when the ID or the text is not understood. */
bool applySetting (juce::AudioProcessorValueTreeState& tree, const juce::String& id, const juce::String& text,
                   juce::String& error, juce::String& warning);

} // namespace marvokin::render
