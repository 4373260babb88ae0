#pragma once

#include <juce_core/juce_core.h>

#include <array>

// Reading and checking state chunks in tests: what a host would find in the bytes. Plain JUCE
// core only, so the in-process tests, the host tests and the fuzzer can all use it.
namespace statechunk
{

/** The parameter IDs, in the order the parameter tree lists a new instance's children. */
inline constexpr std::array<const char*, 13> idsByName {
    "bypass",    "curve",        "delta",         "drive_db",    "guard",           "mix",      "mono_low",
    "output_db", "oversampling", "side_drive_db", "stereo_mode", "threshold_steps", "true_peak"
};

/** A fixture from tests/data/state/. */
juce::MemoryBlock fixture (const juce::String& name);

/** Why `chunk` is not a well-formed state chunk (magic "VC2!", length = size - 9, single-line
    text with the XML header and one space, a zero byte at the end), or an empty string. */
juce::String formatProblem (const juce::MemoryBlock& chunk);

/** The chunk's XML root, or null when the chunk is not well-formed. */
std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& chunk);

/** The last child whose "id" is `id` (the one the parameter tree connects), or null. */
const juce::XmlElement* childFor (const juce::XmlElement& root, const juce::String& id);

/** A chunk around `size` bytes of text, laid out as the plug-in writes it. */
juce::MemoryBlock wrap (const void* text, size_t size);

} // namespace statechunk
