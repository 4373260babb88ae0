#pragma once

#include "PresetValues.h"

#include <optional>

namespace marvokin
{

/** The two A/B slots of a session. */
enum class AbSlot
{
    a,
    b
};

/** What one A/B slot holds: its settings, and the name and values of the preset last applied in
    it (the page shows a modified mark when the settings move away from those). */
struct SessionSlot
{
    juce::String name;
    PresetValues preset;
    PresetValues values;

    bool operator== (const SessionSlot&) const = default;
};

/** What a session keeps besides the parameters: the editor's width, the page's output link and
    the preset session. It is saved with the project as properties of the state tree's root, each
    in the text form older versions wrote, so that their projects read as they always did and are
    saved again byte for byte.

    An empty field is a property that the tree does not have. writeTo() writes only the fields
    that differ from what read() gives for the same tree, so a property appears once its own field
    is given a value, never because another field was written. */
struct SessionState
{
    /** "editorWidth", in pixels. A width restored from a project is text: its leading integer
        counts, and text that starts with none reads as 0. */
    std::optional<int> editorWidth {};

    /** "outputLink": whether the page moves output with drive. */
    std::optional<bool> outputLink {};

    /** "presetName" and "presetValues" (JSON text): the preset last applied. Values that cannot
        be read come back empty. */
    std::optional<juce::String> presetName {};
    std::optional<PresetValues> presetValues {};

    /** "abShown": "A" or "B", the slot the live parameters belong to; any other text reads as A. */
    std::optional<AbSlot> abShown {};

    /** "abSlotA" and "abSlotB" (JSON text); a slot that cannot be read, or holds no values, is empty. */
    std::optional<SessionSlot> abSlotA {}, abSlotB {};

    bool operator== (const SessionState&) const = default;

    AbSlot shownSlot() const noexcept { return abShown.value_or (AbSlot::a); }
    std::optional<SessionSlot>& slot (AbSlot which) noexcept { return which == AbSlot::b ? abSlotB : abSlotA; }
    const std::optional<SessionSlot>& slot (AbSlot which) const noexcept
    {
        return which == AbSlot::b ? abSlotB : abSlotA;
    }

    /** The session stored in the properties of `root`. */
    static SessionState read (const juce::ValueTree& root);

    /** Stores the fields that differ from read (root): a changed field's property is written in
        its usual form (an emptied one is removed). A field whose value is unchanged is written
        again only where its text stays the same, so a width restored as the text "700" becomes
        the number the editor writes, while a text in another form ("0700") is kept as it is. */
    void writeTo (juce::ValueTree& root) const;
};

} // namespace marvokin
