#include "ParameterRelays.h"

namespace marvokin
{

ParameterRelays::ParameterRelays()
{
    for (const auto& row : kParams)
    {
        const auto i = (size_t) row.param;
        if (row.kind == ParamKind::toggle)
            toggles[i] = std::make_unique<juce::WebToggleButtonRelay> (row.id);
        else
            sliders[i] = std::make_unique<juce::WebSliderRelay> (row.id);
    }
}

juce::WebBrowserComponent::Options ParameterRelays::addTo (juce::WebBrowserComponent::Options options) const
{
    for (size_t i = 0; i < (size_t) kNumParams; ++i)
        options = sliders[i] != nullptr ? options.withOptionsFrom (*sliders[i]) : options.withOptionsFrom (*toggles[i]);
    return options;
}

std::vector<std::unique_ptr<ParameterAttachment>>
ParameterRelays::attach (juce::AudioProcessorValueTreeState& parameters, const std::function<bool()>& pageIsCurrent)
{
    std::vector<std::unique_ptr<ParameterAttachment>> attachments;
    for (const auto& row : kParams)
    {
        auto* parameter = parameters.getParameter (row.id);
        jassert (parameter != nullptr);
        const auto i = (size_t) row.param;
        if (sliders[i] != nullptr)
            attachments.push_back (std::make_unique<WebSliderAttachment> (*parameter, *sliders[i], pageIsCurrent));
        else
            attachments.push_back (std::make_unique<WebToggleAttachment> (*parameter, *toggles[i], pageIsCurrent));
    }
    return attachments;
}

} // namespace marvokin
