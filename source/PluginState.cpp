#include "PluginProcessor.h"

// The saved state is the parameter tree as single-line XML inside the framework's binary
// wrapper ("VC2!", length, text, zero byte).

void MarvokinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MarvokinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
}
