#pragma once

#include "PluginProcessor.h"
#include "WebParameterAttachments.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

/** The plug-in's editor: a resizable window (fixed 620:380) whose only child is a web view
    showing the page. The page's files come from the archive compiled into the plug-in; one relay
    per parameter carries values both ways, and a 33 ms timer sends the meters as "levels" and
    the host's parameter changes to the page. */
class MarvokinEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit MarvokinEditor (MarvokinProcessor&);
    ~MarvokinEditor() override;

    void resized() override;

    /** The web view's resource provider: answers a request path ("/" or "/assets/...") from the
        compiled-in page archive, or gives nothing (the web view then answers 404). The page's
        entry script is the exception: it travels with the web view's start-up scripts, and its
        path gives a one-line stand-in that runs it (see PageScript.h). Message thread. */
    static std::optional<juce::WebBrowserComponent::Resource> lookupResource (const juce::String& path);

    /** The lookup behind lookupResource, over any archive: "/" names "index.html", any other path
        the text after its first "/", matched exactly (with case). An entry that cannot be read
        whole (a damaged archive) gives nothing, like a missing one. */
    static std::optional<juce::WebBrowserComponent::Resource> resourceFromArchive (juce::ZipFile& archive,
                                                                                   const juce::String& path);

private:
    void timerCallback() override;

    MarvokinProcessor& audioProcessor;

    // Relays, then the web view that refers to them, then the attachments that refer to both:
    // destruction runs the other way, so nothing is left pointing at a destroyed member.
    juce::WebSliderRelay driveRelay;
    juce::WebSliderRelay thresholdRelay;
    juce::WebSliderRelay curveRelay;
    juce::WebSliderRelay oversamplingRelay;
    juce::WebSliderRelay outputRelay;
    juce::WebSliderRelay monoLowRelay;
    juce::WebSliderRelay mixRelay;
    juce::WebToggleButtonRelay deltaRelay;
    juce::WebToggleButtonRelay bypassRelay;
    juce::WebToggleButtonRelay guardRelay;

    juce::WebBrowserComponent webView;

    marvokin::WebSliderAttachment driveAttachment;
    marvokin::WebSliderAttachment thresholdAttachment;
    marvokin::WebSliderAttachment curveAttachment;
    marvokin::WebSliderAttachment oversamplingAttachment;
    marvokin::WebSliderAttachment outputAttachment;
    marvokin::WebSliderAttachment monoLowAttachment;
    marvokin::WebSliderAttachment mixAttachment;
    marvokin::WebToggleAttachment deltaAttachment;
    marvokin::WebToggleAttachment bypassAttachment;
    marvokin::WebToggleAttachment guardAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarvokinEditor)
};
