#pragma once

#include "ParameterTable.h"
#include "WebParameterAttachments.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace marvokin
{

/** The page's handles on the parameters: one relay per parameter of kParams under its ID, a
    toggle relay for an on/off parameter and a slider relay for the others. They outlive the web
    view that was built with them. Message thread. */
class ParameterRelays
{
public:
    ParameterRelays();

    /** `options` with every relay's channel and name, in the table's order. */
    juce::WebBrowserComponent::Options addTo (juce::WebBrowserComponent::Options options) const;

    /** An attachment per parameter of `parameters` (made from createLayout()) to its relay. */
    std::vector<std::unique_ptr<ParameterAttachment>> attach (juce::AudioProcessorValueTreeState& parameters,
                                                              const std::function<bool()>& pageIsCurrent);

private:
    std::array<std::unique_ptr<juce::WebSliderRelay>, kNumParams> sliders;
    std::array<std::unique_ptr<juce::WebToggleButtonRelay>, kNumParams> toggles;
};

} // namespace marvokin
