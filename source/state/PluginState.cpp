#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "state/NumberText.h"
#include "state/StrictXml.h"

#include <algorithm>
#include <cmath>
#include <string>

// The saved state is the parameter tree as single-line XML inside the framework's binary
// wrapper: "VC2!", the text's length (32-bit little-endian), the text, a zero byte.

namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

constexpr int headerBytes = 8;                   // magic + length
constexpr juce::uint32 magicNumber = 0x21324356; // "VC2!" read as a little-endian number

/** The chunk's text (up to its first zero byte), or an empty string when the header is unusable.
    The bytes are copied first, so that nothing reads beyond the host's data even where the length
    field reaches to its very end. */
std::string chunkText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != magicNumber)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};

    const auto* begin = bytes + headerBytes;
    const auto* end = std::find (begin, begin + std::min (length, sizeInBytes - headerBytes), '\0');
    return std::string (begin, end);
}

/** The last child whose "id" names the parameter: the one the parameter tree connects it to. */
juce::ValueTree childFor (const juce::ValueTree& state, const juce::String& paramId)
{
    for (int i = state.getNumChildren(); --i >= 0;)
        if (const auto child = state.getChild (i); child[idProperty].toString() == paramId)
            return child;
    return {};
}

/** The value the parameter takes from a child's "value" text: the default when there is none,
    0 for text that reads as NaN or as no number, then clamped and snapped by the parameter's own
    range. The text is read by a reader that stays defined on any digits (the framework's own
    number reader overflows on a long exponent). */
float settledValue (const juce::RangedAudioParameter& parameter, const juce::ValueTree& child)
{
    if (! child.hasProperty (valueProperty))
        return parameter.convertFrom0to1 (parameter.getDefaultValue());

    auto value = marvokin::readNumberText (child[valueProperty].toString().toStdString());
    if (std::isnan (value))
        value = 0.0;
    const auto& range = parameter.getNormalisableRange();
    value = std::clamp (value, static_cast<double> (range.start), static_cast<double> (range.end));
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (static_cast<float> (value)));
}
} // namespace

marvokin::SessionState MarvokinProcessor::session() const
{
    const juce::ScopedLock lock (stateLock);
    return marvokin::SessionState::read (apvts.state);
}

void MarvokinProcessor::updateSession (const std::function<void (marvokin::SessionState&)>& change)
{
    const juce::ScopedLock lock (stateLock);
    auto updated = marvokin::SessionState::read (apvts.state);
    change (updated);
    updated.writeTo (apvts.state);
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
    // Unreadable data of any kind leaves the state as it is.
    const auto xml = marvokin::parseStrictXml (chunkText (data, sizeInBytes));
    if (xml == nullptr)
        return;

    // The root's name is not checked: whatever it is called becomes the state.
    auto restored = juce::ValueTree::fromXml (*xml);
    if (! restored.isValid())
        return;

    const juce::ScopedLock lock (stateLock);
    settleParameterChildren (restored);
    apvts.replaceState (restored);
}

void MarvokinProcessor::settleParameterChildren (juce::ValueTree& restored)
{
    // The tree is still private here, so writing into it races with nothing. Every parameter's
    // child is made to hold the value the parameter will have once connected, so that the next
    // save carries each parameter's real value, whatever the restored text said.
    juce::StringArray missing;
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        if (! childFor (restored, ranged->paramID).isValid())
            missing.add (ranged->paramID);
    }

    // Connecting reads every child that names a parameter, in order (the last one counts), so
    // each of them holds a settled number: the framework never reads the text itself.
    for (auto child : restored)
        if (auto* ranged = apvts.getParameter (child[idProperty].toString()))
            child.setProperty (valueProperty, settledValue (*ranged, child), nullptr);

    // A parameter that the text does not mention keeps its current value; the framework would
    // give the child it appends no value (and connecting that child would reset the parameter to
    // its default), so the child is appended here, with the value, in the framework's ID order.
    // A parameter newer than the text takes its default: the project was made without it.
    missing.sort (false);
    for (const auto& paramId : missing)
    {
        const auto* row = marvokin::findSpec (paramId.toStdString());
        const bool newerThanText = row != nullptr && row->addedAfterFirstRelease;
        auto* parameter = apvts.getParameter (paramId);
        const float value = newerThanText ? parameter->convertFrom0to1 (parameter->getDefaultValue())
                                          : apvts.getRawParameterValue (paramId)->load();
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, paramId, nullptr);
        child.setProperty (valueProperty, value, nullptr);
        restored.appendChild (child, nullptr);
    }
}
