#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace marvokin
{

/** A parameter as hosts see it: one of the framework's parameter classes (`Inner`), which holds
    the value and gives the texts, range and steps, behind two rules of our own:
    - a value that is not a finite number (NaN, an infinity) never changes the parameter: it keeps
      its last valid value, and a host asking for the text of such a value gets the current one;
    - a toggle holds 0 or 1, whatever in-between value a host sets (the framework's toggle keeps
      the raw value, so a host that restores a state with the same on/off reads back that raw
      value instead of what it saved). Choices and integers already hold their snapped value.
    - a text a host sends is read by the reader given with setTextReader() when there is one (a
      text it cannot read leaves the value as it is); otherwise the framework's reading applies.
    The framework's classes keep these calls private; they are reached through the public base. */
template <typename Inner>
class GuardedParameter final : public juce::RangedAudioParameter
{
public:
    /** The framework class's own constructor arguments. */
    template <typename... Args>
    GuardedParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, Args&&... args) :
        RangedAudioParameter (parameterId, parameterName),
        inner (parameterId, parameterName, std::forward<Args> (args)...)
    {
    }

    /** Reads a text in the parameter's own units (unclamped), or gives nothing for a text that
        is not a value of this parameter. */
    using TextReader = std::function<std::optional<float> (const juce::String&)>;
    void setTextReader (TextReader reader) { textReader = std::move (reader); }

    /** The framework's parameter that holds the value, for its own calls (choices, getIndex()). */
    const Inner& held() const noexcept { return inner; }

    /** The toggle's state. */
    bool get() const noexcept requires std::is_same_v<Inner, juce::AudioParameterBool> { return inner.get(); }

    float getValue() const override { return base (inner).getValue(); }

    void setValue (float newValue) override
    {
        if (! std::isfinite (newValue))
            return;
        if constexpr (std::is_same_v<Inner, juce::AudioParameterBool>)
            newValue = newValue >= 0.5f ? 1.0f : 0.0f;
        base (inner).setValue (newValue);
    }

    juce::String getText (float value, int maximumLength) const override
    {
        return base (inner).getText (std::isfinite (value) ? value : getValue(), maximumLength);
    }

    float getDefaultValue() const override { return base (inner).getDefaultValue(); }
    float getValueForText (const juce::String& text) const override
    {
        if (! textReader)
            return base (inner).getValueForText (text);
        const auto value = textReader (text);
        if (! value || ! std::isfinite (*value))
            return getValue();
        const auto& range = inner.getNormalisableRange();
        return range.convertTo0to1 (range.snapToLegalValue (juce::jlimit (range.start, range.end, *value)));
    }
    juce::String getLabel() const override { return base (inner).getLabel(); }
    int getNumSteps() const override { return base (inner).getNumSteps(); }
    bool isDiscrete() const override { return base (inner).isDiscrete(); }
    bool isBoolean() const override { return base (inner).isBoolean(); }
    bool isOrientationInverted() const override { return base (inner).isOrientationInverted(); }
    bool isAutomatable() const override { return base (inner).isAutomatable(); }
    bool isMetaParameter() const override { return base (inner).isMetaParameter(); }
    Category getCategory() const override { return base (inner).getCategory(); }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return inner.getNormalisableRange(); }

private:
    static juce::AudioProcessorParameter& base (Inner& parameter) noexcept { return parameter; }
    static const juce::AudioProcessorParameter& base (const Inner& parameter) noexcept { return parameter; }

    Inner inner;
    TextReader textReader;
};

using FloatParameter = GuardedParameter<juce::AudioParameterFloat>;
using IntParameter = GuardedParameter<juce::AudioParameterInt>;
using ChoiceParameter = GuardedParameter<juce::AudioParameterChoice>;
using ToggleParameter = GuardedParameter<juce::AudioParameterBool>;

} // namespace marvokin
