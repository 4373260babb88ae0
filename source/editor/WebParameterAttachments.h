#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace marvokin
{

/** What the editor's timer asks of every attachment below. */
class ParameterAttachment
{
public:
    virtual ~ParameterAttachment() = default;

    /** Sends the parameter's value to the page if it changed since the page was last sent one. */
    virtual void pickUpHostChange() = 0;
};

/** Keeps a parameter and the page's slider relay in step, as JUCE's WebSliderParameterAttachment
    does (the page's values and drags reach the host as gestures; the page gets the parameter's
    properties when it asks and every value it is sent back at once), with one difference: it never
    listens to the parameter. A host's automation changes parameters on its audio thread, where a
    listener would post a message (a lock, and an allocation when the queue grows) for every
    change. Instead the editor's timer calls pickUpHostChange(), which sends the parameter's value
    to the page whenever it differs from the value the page was last sent.

    `pageIsCurrent` tells whether what comes from the page now comes from this editor's panel:
    a page taken over from a closed editor may still deliver what that editor's panel sent last,
    which must not reach this editor's parameter. Message thread only. */
class WebSliderAttachment final : public ParameterAttachment, private juce::WebSliderRelay::Listener
{
public:
    WebSliderAttachment (juce::RangedAudioParameter&, juce::WebSliderRelay&, std::function<bool()> pageIsCurrent);
    ~WebSliderAttachment() override;

    void pickUpHostChange() override;

private:
    void sendProperties();
    void sendValue();

    void sliderValueChanged (juce::WebSliderRelay*) override;
    void sliderDragStarted (juce::WebSliderRelay*) override;
    void sliderDragEnded (juce::WebSliderRelay*) override;
    void initialUpdateRequested (juce::WebSliderRelay*) override;

    juce::RangedAudioParameter& parameter;
    juce::WebSliderRelay& relay;
    const std::function<bool()> pageIsCurrent;
    float sentValue = 0.0f; // normalised
    bool dragging = false;  // a gesture begun here, to be ended here

    JUCE_DECLARE_NON_COPYABLE (WebSliderAttachment)
};

/** The same for an on/off parameter and the page's toggle relay: a click on the page is one
    whole gesture. */
class WebToggleAttachment final : public ParameterAttachment, private juce::WebToggleButtonRelay::Listener
{
public:
    WebToggleAttachment (juce::RangedAudioParameter&, juce::WebToggleButtonRelay&, std::function<bool()> pageIsCurrent);
    ~WebToggleAttachment() override;

    void pickUpHostChange() override;

private:
    void sendProperties();
    void sendValue();

    void toggleStateChanged (bool) override;
    void initialUpdateRequested() override;

    juce::RangedAudioParameter& parameter;
    juce::WebToggleButtonRelay& relay;
    const std::function<bool()> pageIsCurrent;
    float sentValue = 0.0f; // normalised

    JUCE_DECLARE_NON_COPYABLE (WebToggleAttachment)
};

} // namespace marvokin
