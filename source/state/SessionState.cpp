#include "SessionState.h"

namespace marvokin
{
namespace
{
// Properties of the state tree's root.
const juce::Identifier editorWidthId { "editorWidth" };
const juce::Identifier outputLinkId { "outputLink" };
const juce::Identifier presetNameId { "presetName" };
const juce::Identifier presetValuesId { "presetValues" };
const juce::Identifier abShownId { "abShown" };
const juce::Identifier abSlotAId { "abSlotA" };
const juce::Identifier abSlotBId { "abSlotB" };

/** Calls visit (property, field) for every field, in the order the properties were introduced. */
template <typename Visit>
void forEachField (Visit&& visit)
{
    visit (editorWidthId, &SessionState::editorWidth);
    visit (outputLinkId, &SessionState::outputLink);
    visit (presetNameId, &SessionState::presetName);
    visit (presetValuesId, &SessionState::presetValues);
    visit (abShownId, &SessionState::abShown);
    visit (abSlotAId, &SessionState::abSlotA);
    visit (abSlotBId, &SessionState::abSlotB);
}

juce::String compactJson (const juce::var& data)
{
    return juce::JSON::toString (data, juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::none));
}

PresetValues valuesFromVar (const juce::var& data)
{
    return PresetValues::fromVar (data).value_or (PresetValues {});
}

// How each kind of field reads from its property (the framework's conversions of a var, which
// also read the text a restored project brings) ...
void readProperty (const juce::var& property, std::optional<int>& field)
{
    field = (int) property;
}

void readProperty (const juce::var& property, std::optional<bool>& field)
{
    field = (bool) property;
}

void readProperty (const juce::var& property, std::optional<juce::String>& field)
{
    field = property.toString();
}

void readProperty (const juce::var& property, std::optional<PresetValues>& field)
{
    field = valuesFromVar (juce::JSON::parse (property.toString()));
}

void readProperty (const juce::var& property, std::optional<AbSlot>& field)
{
    field = property.toString() == "B" ? AbSlot::b : AbSlot::a;
}

void readProperty (const juce::var& property, std::optional<SessionSlot>& field)
{
    const auto data = juce::JSON::parse (property.toString());
    auto values = PresetValues::fromVar (data["values"]);
    if (! data.isObject() || ! values || values->values.empty())
        field.reset();
    else
        field = SessionSlot { data["name"].toString(), valuesFromVar (data["preset"]), std::move (*values) };
}

// ... and the form it is written in.
juce::var propertyFor (int value)
{
    return value;
}

juce::var propertyFor (bool value)
{
    return value;
}

juce::var propertyFor (const juce::String& value)
{
    return value;
}

juce::var propertyFor (const PresetValues& values)
{
    return compactJson (values.toVar());
}

juce::var propertyFor (AbSlot slot)
{
    return slot == AbSlot::b ? "B" : "A";
}

juce::var propertyFor (const SessionSlot& slot)
{
    juce::DynamicObject::Ptr data = new juce::DynamicObject();
    data->setProperty ("name", slot.name);
    data->setProperty ("preset", slot.preset.toVar());
    data->setProperty ("values", slot.values.toVar());
    return compactJson (juce::var (data.get()));
}

template <typename Value>
void writeField (juce::ValueTree& root, const juce::Identifier& id, const std::optional<Value>& now,
                 const std::optional<Value>& before)
{
    if (! now)
    {
        if (before)
            root.removeProperty (id, nullptr);
        return;
    }

    // Fields compare by the form they are written in, so that two values that save alike count
    // as one.
    const auto written = propertyFor (*now);
    const bool changed = ! before || ! propertyFor (*before).equalsWithSameType (written);
    const bool sameText = root.hasProperty (id) && root[id].toString() == written.toString();
    if (changed || sameText)
        root.setProperty (id, written, nullptr);
}
} // namespace

SessionState SessionState::read (const juce::ValueTree& root)
{
    SessionState session;
    forEachField (
        [&] (const juce::Identifier& id, auto field)
        {
            if (root.hasProperty (id))
                readProperty (root[id], session.*field);
        });
    return session;
}

void SessionState::writeTo (juce::ValueTree& root) const
{
    const auto before = read (root);
    forEachField ([&] (const juce::Identifier& id, auto field) { writeField (root, id, this->*field, before.*field); });
}

} // namespace marvokin
