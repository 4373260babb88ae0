#include "PresetValues.h"

#include "ParameterTable.h"
#include "StrictXml.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace marvokin
{
namespace
{
const juce::Identifier rootType { "PARAMETERS" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };

bool isKnownId (const juce::String& id)
{
    for (const auto* known : paramIds::all)
        if (id == known)
            return true;
    return false;
}

/** The shortest text that reads back (with strictNumber) as the very same float: "7.5", "1e-45",
    "3.4028235e+38". */
juce::String exactText (float value)
{
    char text[32];
    const auto [end, error] = std::to_chars (std::begin (text), std::end (text), value);
    jassert (error == std::errc());
    return juce::String (text, (size_t) (end - text));
}

/** The whole text as a finite number, or nothing: no leading number of a longer text. */
std::optional<float> strictNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    float value = 0.0f;
    const auto* end = utf8.data() + utf8.size();
    const auto [stop, error] = std::from_chars (utf8.data(), end, value);
    if (error != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace

std::optional<float> PresetValues::find (const juce::String& id) const
{
    for (const auto& [key, value] : values)
        if (key == id)
            return value;
    return std::nullopt;
}

void PresetValues::set (const juce::String& id, float value)
{
    for (auto& [key, held] : values)
    {
        if (key == id)
        {
            held = value;
            return;
        }
    }
    values.emplace_back (id, value);
}

PresetValues PresetValues::capture (const juce::AudioProcessorValueTreeState& tree)
{
    PresetValues captured;
    for (const auto* id : paramIds::all)
        if (const auto* raw = tree.getRawParameterValue (id))
            captured.set (id, raw->load());
    return captured;
}

void PresetValues::applyTo (juce::AudioProcessorValueTreeState& tree, bool asOneGesture,
                            const juce::StringArray& skip) const
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> targets;
    for (const auto& [id, value] : values)
        if (auto* parameter = tree.getParameter (id); parameter != nullptr && ! skip.contains (id))
            targets.emplace_back (parameter, parameter->convertTo0to1 (value));

    if (asOneGesture)
        for (auto& [parameter, normalised] : targets)
            parameter->beginChangeGesture();
    for (auto& [parameter, normalised] : targets)
        parameter->setValueNotifyingHost (normalised);
    if (asOneGesture)
        for (auto& [parameter, normalised] : targets)
            parameter->endChangeGesture();
}

juce::var PresetValues::toVar() const
{
    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    for (const auto& [id, value] : values)
        object->setProperty (id, static_cast<double> (value));
    return juce::var (object.get());
}

std::optional<PresetValues> PresetValues::fromVar (const juce::var& data)
{
    const auto* object = data.getDynamicObject();
    if (object == nullptr)
        return std::nullopt;

    PresetValues read;
    for (const auto& property : object->getProperties())
    {
        const auto id = property.name.toString();
        const auto& value = property.value;
        if (! isKnownId (id) || ! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool()))
            return std::nullopt;
        const auto number = static_cast<double> (value);
        if (! std::isfinite (number))
            return std::nullopt;
        read.set (id, static_cast<float> (number));
    }
    return read;
}

juce::String PresetValues::toXmlText() const
{
    juce::XmlElement root (rootType);
    for (const auto& [id, value] : values)
    {
        auto* child = root.createNewChildElement (paramType);
        child->setAttribute (idAttribute, id);
        child->setAttribute (valueAttribute, exactText (value));
    }
    return root.toString();
}

std::optional<PresetValues> PresetValues::fromXmlText (const juce::MemoryBlock& bytes, juce::String& problem)
{
    const auto text = bytes.getSize() == 0 ? std::string()
                                           : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto root = parseStrictXml (text);
    if (root == nullptr)
    {
        problem = "not readable XML";
        return std::nullopt;
    }
    if (! root->hasTagName (rootType.toString()))
    {
        problem = "not a Marvokin preset";
        return std::nullopt;
    }

    PresetValues read;
    for (const auto* child : root->getChildWithTagNameIterator (paramType.toString()))
    {
        const auto id = child->getStringAttribute (idAttribute);
        if (! isKnownId (id))
            continue; // a parameter of a later version: not ours to apply
        const auto value = strictNumber (child->getStringAttribute (valueAttribute));
        if (! value)
        {
            problem = "the value of " + id + " is not a number";
            return std::nullopt;
        }
        read.set (id, *value);
    }
    if (read.values.empty())
    {
        problem = "holds no Marvokin parameter";
        return std::nullopt;
    }
    return read;
}

} // namespace marvokin
