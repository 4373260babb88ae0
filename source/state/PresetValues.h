#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <utility>
#include <vector>

namespace marvokin
{

/** Parameter values by ID, in the parameters' own units (dB, steps, choice index, 0-1, percent,
    0 or 1): what a preset or an A/B slot holds. A parameter it does not name is left alone when
    it is applied. */
struct PresetValues
{
    std::vector<std::pair<juce::String, float>> values;

    bool operator== (const PresetValues&) const = default;

    /** The value for `id`, if held. */
    std::optional<float> find (const juce::String& id) const;
    void set (const juce::String& id, float value);

    /** Every parameter of the tree, as it is now. */
    static PresetValues capture (const juce::AudioProcessorValueTreeState& tree);

    /** Sets every held parameter that the tree knows (clamped and snapped by the parameter),
        skipping those in `skip`. With `asOneGesture` the host sees one gesture: every parameter's
        gesture begins, then all values change, then every gesture ends. Message thread. */
    void applyTo (juce::AudioProcessorValueTreeState& tree, bool asOneGesture,
                  const juce::StringArray& skip = {}) const;

    /** As plain data for the page: { "drive_db": 6, ... }. */
    juce::var toVar() const;
    /** From plain data; nothing when it is not an object of known IDs and finite numbers. */
    static std::optional<PresetValues> fromVar (const juce::var& data);

    /** The preset file's text: the state's XML ("PARAMETERS" with one "PARAM" per value), no
        editor properties. */
    juce::String toXmlText() const;
    /** Reads that text strictly; nothing (with a short `problem`) for text that is not such a
        document, names no parameter, or holds a value that is not a finite number. */
    static std::optional<PresetValues> fromXmlText (const juce::MemoryBlock& bytes, juce::String& problem);
};

} // namespace marvokin
