#include "WebParameterAttachments.h"

#include <utility>

namespace marvokin
{

namespace
{
const juce::Identifier eventTypeKey { "eventType" };

/** The "propertiesChanged" event that the page's relay objects expect, with the fields both kinds share. */
juce::DynamicObject::Ptr propertiesEvent (juce::RangedAudioParameter& parameter)
{
    juce::DynamicObject::Ptr object { new juce::DynamicObject };
    object->setProperty (eventTypeKey, "propertiesChanged");
    object->setProperty ("name", parameter.getName (100));
    object->setProperty ("parameterIndex", parameter.getParameterIndex());
    return object;
}
} // namespace

//==============================================================================
WebSliderAttachment::WebSliderAttachment (juce::RangedAudioParameter& parameterToUse, juce::WebSliderRelay& relayToUse,
                                          std::function<bool()> pageIsCurrentToUse) :
    parameter (parameterToUse),
    relay (relayToUse),
    pageIsCurrent (std::move (pageIsCurrentToUse))
{
    sendProperties();
    relay.addListener (this);
}

WebSliderAttachment::~WebSliderAttachment()
{
    relay.removeListener (this);
    if (dragging)
        parameter.endChangeGesture();
}

void WebSliderAttachment::pickUpHostChange()
{
    if (! juce::exactlyEqual (parameter.getValue(), sentValue))
        sendValue();
}

void WebSliderAttachment::sendProperties()
{
    const auto range = parameter.getNormalisableRange();
    auto object = propertiesEvent (parameter);
    object->setProperty ("start", range.start);
    object->setProperty ("end", range.end);
    object->setProperty ("skew", range.skew);
    object->setProperty ("label", parameter.getLabel());
    // The range's own number of steps, for a continuous parameter too.
    const auto numSteps = range.interval > 0 ? static_cast<int> ((range.end - range.start) / range.interval) + 1
                                             : juce::AudioProcessor::getDefaultNumParameterSteps();
    object->setProperty ("numSteps", numSteps);
    object->setProperty ("interval", range.interval);
    relay.emitEvent (object.get());
    sendValue();
}

void WebSliderAttachment::sendValue()
{
    sentValue = parameter.getValue();
    relay.setValue (parameter.convertFrom0to1 (sentValue));
}

void WebSliderAttachment::sliderValueChanged (juce::WebSliderRelay*)
{
    if (! pageIsCurrent())
    {
        sendValue(); // the page goes on showing the parameter's own value
        return;
    }
    const auto value = parameter.convertTo0to1 (relay.getValue());
    if (juce::approximatelyEqual (parameter.getValue(), value))
        return;
    parameter.setValueNotifyingHost (value);
    sendValue(); // the page shows what the parameter took, snapped to its steps
}

void WebSliderAttachment::sliderDragStarted (juce::WebSliderRelay*)
{
    if (dragging || ! pageIsCurrent())
        return;
    dragging = true;
    parameter.beginChangeGesture();
}

void WebSliderAttachment::sliderDragEnded (juce::WebSliderRelay*)
{
    if (! std::exchange (dragging, false))
        return;
    parameter.endChangeGesture();
}

void WebSliderAttachment::initialUpdateRequested (juce::WebSliderRelay*)
{
    sendProperties();
}

//==============================================================================
WebToggleAttachment::WebToggleAttachment (juce::RangedAudioParameter& parameterToUse,
                                          juce::WebToggleButtonRelay& relayToUse,
                                          std::function<bool()> pageIsCurrentToUse) :
    parameter (parameterToUse),
    relay (relayToUse),
    pageIsCurrent (std::move (pageIsCurrentToUse))
{
    sendProperties();
    relay.addListener (this);
}

WebToggleAttachment::~WebToggleAttachment()
{
    relay.removeListener (this);
}

void WebToggleAttachment::pickUpHostChange()
{
    if (! juce::exactlyEqual (parameter.getValue(), sentValue))
        sendValue();
}

void WebToggleAttachment::sendProperties()
{
    relay.emitEvent (propertiesEvent (parameter).get());
    sendValue();
}

void WebToggleAttachment::sendValue()
{
    sentValue = parameter.getValue();
    relay.setToggleState (sentValue >= 0.5f);
}

void WebToggleAttachment::toggleStateChanged (bool on)
{
    if (! pageIsCurrent())
    {
        sendValue();
        return;
    }
    const auto value = on ? 1.0f : 0.0f;
    if (juce::approximatelyEqual (parameter.getValue(), value))
        return;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
    sendValue();
}

void WebToggleAttachment::initialUpdateRequested()
{
    sendProperties();
}

} // namespace marvokin
