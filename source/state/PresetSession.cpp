#include "PresetSession.h"

#include "PluginProcessor.h"

namespace marvokin
{
namespace
{
// Root properties of the state tree. The values are JSON text.
const juce::Identifier presetNameId { "presetName" };
const juce::Identifier presetValuesId { "presetValues" };
const juce::Identifier shownSlotId { "abShown" };

juce::Identifier slotId (const juce::String& slot)
{
    return slot == "B" ? juce::Identifier ("abSlotB") : juce::Identifier ("abSlotA");
}

juce::String toJson (const juce::var& data)
{
    return juce::JSON::toString (data, juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::none));
}

/** Values from the JSON text of a property; empty when it is missing or unreadable. */
PresetValues valuesFromJson (const juce::var& text)
{
    return PresetValues::fromVar (juce::JSON::parse (text.toString())).value_or (PresetValues {});
}
} // namespace

PresetSession::PresetSession (MarvokinProcessor& p) :
    processor (p)
{
}

juce::String PresetSession::shownSlot() const
{
    return processor.getStateProperty (shownSlotId, "A").toString() == "B" ? "B" : "A";
}

juce::var PresetSession::describe() const
{
    juce::DynamicObject::Ptr session = new juce::DynamicObject();
    session->setProperty ("name", processor.getStateProperty (presetNameId, {}).toString());
    session->setProperty ("values", valuesFromJson (processor.getStateProperty (presetValuesId, {})).toVar());
    session->setProperty ("ab", shownSlot());
    return juce::var (session.get());
}

void PresetSession::presetApplied (const juce::String& name, const PresetValues& values)
{
    processor.setStateProperty (presetNameId, name);
    processor.setStateProperty (presetValuesId, toJson (values.toVar()));
}

PresetSession::Slot PresetSession::liveSlot() const
{
    return { processor.getStateProperty (presetNameId, {}).toString(),
             valuesFromJson (processor.getStateProperty (presetValuesId, {})),
             PresetValues::capture (processor.apvts) };
}

std::optional<PresetSession::Slot> PresetSession::readSlot (const juce::String& slot) const
{
    const auto data = juce::JSON::parse (processor.getStateProperty (slotId (slot), {}).toString());
    auto values = PresetValues::fromVar (data["values"]);
    if (! data.isObject() || ! values || values->values.empty())
        return std::nullopt;
    return Slot { data["name"].toString(), PresetValues::fromVar (data["preset"]).value_or (PresetValues {}),
                  std::move (*values) };
}

void PresetSession::writeSlot (const juce::String& slot, const Slot& contents)
{
    juce::DynamicObject::Ptr data = new juce::DynamicObject();
    data->setProperty ("name", contents.name);
    data->setProperty ("preset", contents.preset.toVar());
    data->setProperty ("values", contents.values.toVar());
    processor.setStateProperty (slotId (slot), toJson (juce::var (data.get())));
}

juce::var PresetSession::switchSlots()
{
    const auto from = shownSlot();
    const auto to = otherSlot (from);
    const auto live = liveSlot();
    const auto target = readSlot (to).value_or (live);

    writeSlot (from, live);
    writeSlot (to, target);
    target.values.applyTo (processor.apvts, true);
    presetApplied (target.name, target.preset);
    processor.setStateProperty (shownSlotId, to);
    return describe();
}

void PresetSession::copyToOtherSlot()
{
    writeSlot (otherSlot (shownSlot()), liveSlot());
}

} // namespace marvokin
