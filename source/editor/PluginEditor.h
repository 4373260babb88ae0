#pragma once

#include "PageView.h"
#include "PluginProcessor.h"
#include "WebParameterAttachments.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** The plug-in's editor: a resizable window (fixed 620:380) whose only child is the page's web
    view (see PageView: a closed editor's page is kept for the next one). One relay per parameter
    (of marvokin::kParams) carries values both ways, and a 33 ms timer sends the meters as "levels"
    (when they have changed) and the host's parameter changes to the page. */
class MarvokinEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit MarvokinEditor (MarvokinProcessor&);
    ~MarvokinEditor() override;

    void resized() override;

    /** A "levels" event's values: input and output peaks, gain reduction, input and output true
        peaks, input and output loudness (momentary, short-term). */
    using LevelValues = std::array<double, 9>;

private:
    void timerCallback() override;

    /** Whether what comes from the page now comes from this editor's panel (see PageView). */
    std::function<bool()> pageIsCurrent();

    MarvokinProcessor& audioProcessor;

    /** The last "levels" sent, and whether the page has them (it had started this opening). */
    LevelValues lastLevels {};
    bool levelsSent = false;

    // The page first, then the attachments that refer to its relays: destruction runs the other
    // way, so the attachments are gone before the page is handed on (see the destructor).
    marvokin::PageView::Handle page;

    std::vector<std::unique_ptr<marvokin::ParameterAttachment>> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarvokinEditor)
};
