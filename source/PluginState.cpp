#include "PluginProcessor.h"

// The saved state is the parameter tree as single-line XML inside the framework's binary
// wrapper ("VC2!", length, text, zero byte).

void MarvokinProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock lock (stateLock);
    apvts.state.setProperty (name, value, nullptr);
}

void MarvokinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (stateLock);
        state = apvts.copyState();
    }
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MarvokinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        const auto restored = juce::ValueTree::fromXml (*xml);
        const juce::ScopedLock lock (stateLock);
        apvts.replaceState (restored);
    }
}
