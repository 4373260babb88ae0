#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace marvokin::testsupport
{

/** Sets a parameter of an in-process processor in its own units (dB, %, steps, a choice's
    index), through the host-facing path that a host's automation takes. */
inline void setParameter (juce::AudioProcessorValueTreeState& state, const char* id, float value)
{
    auto* parameter = state.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

} // namespace marvokin::testsupport
