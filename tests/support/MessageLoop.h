#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce::detail
{
// JUCE's own step of the message loop (what runDispatchLoop repeats). The public way to run the
// loop for a while, MessageManager::runDispatchLoopUntil, exists only with modal loops enabled,
// which a plug-in's build leaves off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace marvokin::e2e
{

/** Runs the message loop until `done` holds or `timeoutMs` have passed; gives whether it held.
    Message thread only. */
inline bool runUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Runs the message loop for a while. */
inline void runFor (int milliseconds)
{
    runUntil ([] { return false; }, milliseconds);
}

} // namespace marvokin::e2e
