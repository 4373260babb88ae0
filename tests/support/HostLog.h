#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace marvokin::testsupport
{

/** What a host hears from a processor, in order: "begin drive_db", "set drive_db", "end drive_db", ... */
class HostLog final : public juce::AudioProcessorListener
{
public:
    explicit HostLog (juce::AudioProcessor& p) :
        processor (p)
    {
        processor.addListener (this);
    }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("set ", index); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        add ("begin ", index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end ", index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::StringArray events;

    /** How many times `event` ("end drive_db") was heard. */
    int count (const juce::String& event) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e == event ? 1 : 0;
        return n;
    }

private:
    void add (const char* what, int index)
    {
        events.add (what + dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->paramID);
    }

    juce::AudioProcessor& processor;
};

/** What is wrong with `events` as one gesture over `numParameters` parameters at once (a preset
    or an A/B switch): every gesture begins before the first value moves and ends after the last,
    so the first numParameters events are begins, the last numParameters ends, and only values move
    in between. Empty when nothing is. */
inline juce::String oneGestureFault (const juce::StringArray& events, int numParameters)
{
    if (events.size() < 2 * numParameters)
        return "only " + juce::String (events.size()) + " events: " + events.joinIntoString (", ");
    for (int i = 0; i < events.size(); ++i)
    {
        const juce::String expected =
            i < numParameters ? "begin " : (i >= events.size() - numParameters ? "end " : "set ");
        if (! events[i].startsWith (expected))
            return "event " + juce::String (i) + " is '" + events[i] + "', not a " + expected.trim() + ": "
                + events.joinIntoString (", ");
    }
    return {};
}

} // namespace marvokin::testsupport
