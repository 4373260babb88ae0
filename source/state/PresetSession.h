#pragma once

#include "SessionState.h"

class MarvokinProcessor;

namespace marvokin
{

/** The preset side of a session, kept in the processor's SessionState so that it is saved with
    the project: the name and values of the preset last applied (the page shows a modified mark
    when the parameters move away from them), and the two A/B slots. The live parameters are
    always the shown slot; the other slot holds its settings until it is shown. Message thread. */
class PresetSession
{
public:
    explicit PresetSession (MarvokinProcessor& processor);

    /** { name, values (of the preset last applied), ab ("A" or "B") } for the page. */
    juce::var describe() const;

    /** Records the preset that the page has just applied. */
    void presetApplied (const juce::String& name, const PresetValues& values);

    /** Keeps the live settings in the shown slot and applies the other slot's values, every
        parameter in one host gesture; a slot that was never filled starts as a copy of the shown
        one. Gives describe() afterwards. */
    juce::var switchSlots();

    /** Copies the live settings and preset name into the other slot. */
    void copyToOtherSlot();

private:
    static AbSlot otherSlot (AbSlot slot) { return slot == AbSlot::b ? AbSlot::a : AbSlot::b; }
    SessionSlot liveSlot (const SessionState& session) const;

    MarvokinProcessor& processor;
};

} // namespace marvokin
