#include "ParameterSettings.h"

#include "ParameterTable.h"
#include "Parameters.h"

#include <charconv>

namespace marvokin::render
{
namespace
{
std::optional<double> parseNumber (const juce::String& text)
{
    const auto s = text.trim().toStdString();
    double value = 0.0;
    const auto result = std::from_chars (s.data(), s.data() + s.size(), value);
    if (s.empty() || result.ec != std::errc() || result.ptr != s.data() + s.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::String knownIds()
{
    juce::StringArray ids;
    for (const auto* id : paramIds::all)
        ids.add (id);
    return ids.joinIntoString (", ");
}
} // namespace

bool applySetting (juce::AudioProcessorValueTreeState& tree, const juce::String& id, const juce::String& text,
                   juce::String& error, juce::String& warning)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
    {
        error = "unknown parameter '" + id + "' (known: " + knownIds() + ")";
        return false;
    }

    const auto& range = parameter->getNormalisableRange();
    std::optional<double> value;

    if (auto* choice = dynamic_cast<marvokin::ChoiceParameter*> (parameter))
    {
        for (int i = 0; i < choice->held().choices.size(); ++i)
            if (choice->held().choices[i].equalsIgnoreCase (text.trim()))
                value = i;
        if (! value)
            if (const auto index = parseNumber (text); index && juce::exactlyEqual (*index, std::floor (*index)))
                value = index;
        if (! value)
        {
            error = id + "=" + text + " is not one of " + choice->held().choices.joinIntoString (", ")
                + " (or an index from 0)";
            return false;
        }
    }
    else if (parameter->isBoolean())
    {
        const auto t = text.trim().toLowerCase();
        if (t == "on" || t == "true" || t == "1")
            value = 1.0;
        else if (t == "off" || t == "false" || t == "0")
            value = 0.0;
        else
        {
            error = id + "=" + text + " is not on or off";
            return false;
        }
    }
    else
    {
        value = parseNumber (text);
        if (! value)
        {
            error = id + "=" + text + " is not a number";
            return false;
        }
    }

    const auto clamped = juce::jlimit ((double) range.start, (double) range.end, *value);
    if (! juce::exactlyEqual (clamped, *value))
        warning = id + "=" + text + " is out of range (" + juce::String (range.start) + " to "
            + juce::String (range.end) + "), using " + juce::String (clamped);

    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) clamped));
    return true;
}

} // namespace marvokin::render
