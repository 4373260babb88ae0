#include "ParameterSet.h"

#include "ParameterText.h"
#include "Parameters.h"

#include <cmath>
#include <memory>

namespace marvokin
{
namespace
{

/** The parameter's own reading of typed texts (see valueFromText); on/off ones keep the framework's. */
template <typename Parameter>
std::unique_ptr<juce::RangedAudioParameter> readingTexts (std::unique_ptr<Parameter> parameter, const ParamSpec& row)
{
    parameter->setTextReader ([&row] (const juce::String& text) { return valueFromText (row, text.toStdString()); });
    return parameter;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamSpec& row)
{
    const juce::ParameterID id { row.id, kParamVersionHint };
    switch (row.kind)
    {
        case ParamKind::decimal:
        {
            const auto text = row.text;
            const auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                [text] (float value, int) { return juce::String (valueText (text, value)); });
            return readingTexts (std::make_unique<FloatParameter> (
                                     id, row.name,
                                     juce::NormalisableRange<float> (row.start, row.end, row.interval, 1.0f),
                                     row.defaultValue, attributes),
                                 row);
        }
        case ParamKind::integer:
            return readingTexts (
                std::make_unique<IntParameter> (id, row.name, (int) row.start, (int) row.end, (int) row.defaultValue),
                row);
        case ParamKind::choice:
        {
            juce::StringArray names;
            for (const char* name : row.choices)
                names.add (name);
            return readingTexts (std::make_unique<ChoiceParameter> (id, row.name, names, (int) row.defaultValue), row);
        }
        case ParamKind::toggle: break;
    }
    return std::make_unique<ToggleParameter> (id, row.name, row.defaultValue >= 0.5f);
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ParameterSet::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : kParams)
        layout.add (makeParameter (row));
    return layout;
}

ParameterSet::ParameterSet (juce::AudioProcessorValueTreeState& tree)
{
    for (const auto& row : kParams)
    {
        objects[(size_t) row.param] = tree.getParameter (row.id);
        rawValues[(size_t) row.param] = tree.getRawParameterValue (row.id);
        jassert (objects[(size_t) row.param] != nullptr && rawValues[(size_t) row.param] != nullptr);
    }
}

void ParameterSet::read (ParamSnapshot& snapshot) const noexcept
{
    for (const auto& row : kParams)
    {
        float v = rawValues[(size_t) row.param]->load (std::memory_order_relaxed);
        // The bypass switch is read from its parameter object, the one hosts drive as their
        // bypass switch.
        if (row.param == Param::bypass)
            v = static_cast<const juce::AudioProcessorParameter*> (objects[(size_t) row.param])->getValue();
        if (! std::isfinite (v))
            continue;
        if (row.kind == ParamKind::integer || row.kind == ParamKind::choice)
            v = juce::jlimit (row.start, row.end, std::trunc (v));
        row.store (snapshot, v);
    }
}

} // namespace marvokin
