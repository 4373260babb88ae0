#pragma once

#include "PresetValues.h"

#include <optional>
#include <vector>

namespace marvokin
{

/** The user's presets: one file per preset, "<name>.marvokinpreset", in one folder. Every
    operation reports a failure as one short sentence for the user, and never loses a preset
    that was saved before. Not thread-safe: use it from one thread (the message thread). */
class PresetStore
{
public:
    static constexpr const char* fileExtension = ".marvokinpreset";
    /** Larger files are not read: a preset is a few hundred bytes. */
    static constexpr juce::int64 maxFileBytes = 64 * 1024;
    /** Longest name, in characters, and in bytes of UTF-8 (the file system takes 255 per name). */
    static constexpr int maxNameLength = 64;
    static constexpr size_t maxNameBytes = 200;

    explicit PresetStore (juce::File folder);

    /** $XDG_CONFIG_HOME/Marvokin/Presets, or ~/.config/Marvokin/Presets when that is unset. */
    static juce::File defaultFolder();

    const juce::File& folder() const { return presetFolder; }

    struct Entry
    {
        juce::String name;
        bool damaged = false;
        juce::String problem; // why a damaged entry cannot be used
    };

    /** Every preset file in the folder, by name (ignoring case); damaged ones flagged. A folder
        that does not exist yet lists nothing. */
    std::vector<Entry> list() const;

    /** What an operation gave: an error sentence, empty on success. */
    struct Outcome
    {
        juce::String error;
        bool exists = false; // save without overwrite: the name is taken
        bool ok() const { return error.isEmpty() && ! exists; }
    };

    /** Reads a preset; a damaged, foreign or too large file gives an error and no values. */
    std::optional<PresetValues> load (const juce::String& name, juce::String& error) const;

    /** Reads any preset file, with the same checks. */
    static std::optional<PresetValues> loadFile (const juce::File& file, juce::String& error);

    /** Writes a preset atomically (a temporary file in the folder, flushed to disk, then renamed
        over the old one). A name that exists is only replaced when `overwrite` is set. */
    Outcome save (const juce::String& name, const PresetValues& values, bool overwrite);

    Outcome remove (const juce::String& name);

    /** The file name for a preset name, or an error sentence: names are trimmed; they must not be
        empty, be longer than maxNameLength, start with ".", hold "/", "\\" or a control character,
        or be the name of a factory preset. */
    static std::optional<juce::String> fileNameFor (const juce::String& name, juce::String& error);

private:
    juce::File presetFolder;
};

} // namespace marvokin
