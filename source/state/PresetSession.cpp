#include "PresetSession.h"

#include "PluginProcessor.h"

namespace marvokin
{

PresetSession::PresetSession (MarvokinProcessor& p) :
    processor (p)
{
}

juce::var PresetSession::describe() const
{
    const auto session = processor.session();
    juce::DynamicObject::Ptr description = new juce::DynamicObject();
    description->setProperty ("name", session.presetName.value_or (juce::String()));
    description->setProperty ("values", session.presetValues.value_or (PresetValues {}).toVar());
    description->setProperty ("ab", session.shownSlot() == AbSlot::b ? "B" : "A");
    return juce::var (description.get());
}

void PresetSession::presetApplied (const juce::String& name, const PresetValues& values)
{
    processor.updateSession (
        [&] (SessionState& session)
        {
            session.presetName = name;
            session.presetValues = values;
        });
}

SessionSlot PresetSession::liveSlot (const SessionState& session) const
{
    return { session.presetName.value_or (juce::String()), session.presetValues.value_or (PresetValues {}),
             PresetValues::capture (processor.apvts) };
}

juce::var PresetSession::switchSlots()
{
    const auto session = processor.session();
    const auto from = session.shownSlot();
    const auto to = otherSlot (from);
    const auto live = liveSlot (session);
    const auto target = session.slot (to).value_or (live);

    target.values.applyTo (processor.apvts, true);
    processor.updateSession (
        [&] (SessionState& updated)
        {
            updated.slot (from) = live;
            updated.slot (to) = target;
            updated.presetName = target.name;
            updated.presetValues = target.preset;
            updated.abShown = to;
        });
    return describe();
}

void PresetSession::copyToOtherSlot()
{
    processor.updateSession ([this] (SessionState& session)
                             { session.slot (otherSlot (session.shownSlot())) = liveSlot (session); });
}

} // namespace marvokin
