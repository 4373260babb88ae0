#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
// One step of JUCE's message loop, what runDispatchLoop repeats. The public way to run the loop
// for a while (MessageManager::runDispatchLoopUntil) exists only with modal loops enabled.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace marvokin::torture
{

/** Runs the message loop for `milliseconds`. Message thread only. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

} // namespace marvokin::torture
