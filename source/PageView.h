#pragma once

#include "ParameterIds.h"
#include "PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <chrono>
#include <memory>
#include <optional>

namespace marvokin
{

/** The page in its web view, with the relays and native functions through which it reaches one
    processor at a time.

    Starting a web view (its processes, then the page) takes most of an editor's opening, so a
    closed editor's page is not thrown away: one is kept per process, hidden and bound to no
    processor, and the next editor to open (of any instance) takes it over. The page is then told
    to start afresh from the new processor's state, without loading again. The kept page goes
    when it has been unused for a while, when its web view's process has died, or with the last
    instance of the plug-in. Message thread throughout. */
class PageView final
{
public:
    /** Hands its page on when it goes: unbinds it from its processor, takes its web view out of
        the editor, and keeps it for the next opening, or lets it go when a page is kept already
        or its web view has died. */
    struct Closer
    {
        void operator() (PageView*) const;
    };
    using Handle = std::unique_ptr<PageView, Closer>;

    /** A page bound to `processor`: the kept one when there is one and its web view still runs,
        else a new one loading the page. The caller adds webView() to its editor, and lets the
        handle go once nothing refers to the page's relays any more. */
    static Handle open (MarvokinProcessor& processor);

    /** How long a closed editor's page is kept unused before it goes. */
    static constexpr std::chrono::milliseconds defaultKeepingTime { 10 * 60 * 1000 };
    static void keepClosedPagesFor (std::chrono::milliseconds time);

    ~PageView();

    juce::WebBrowserComponent& webView() noexcept { return view; }

    /** The relays, one per parameter, in the order the page's bridge names them. */
    struct Relays
    {
        juce::WebSliderRelay drive { paramIds::driveDb };
        juce::WebSliderRelay threshold { paramIds::thresholdSteps };
        juce::WebSliderRelay curve { paramIds::curve };
        juce::WebSliderRelay oversampling { paramIds::oversampling };
        juce::WebSliderRelay output { paramIds::outputDb };
        juce::WebSliderRelay monoLow { paramIds::monoLow };
        juce::WebSliderRelay mix { paramIds::mix };
        juce::WebToggleButtonRelay delta { paramIds::delta };
        juce::WebToggleButtonRelay bypass { paramIds::bypass };
        juce::WebToggleButtonRelay guard { paramIds::guard };
    };
    Relays relays;

    /** The web view's resource provider: answers a request path ("/" or "/assets/...") from the
        compiled-in page archive, or gives nothing (the web view then answers 404). The page's
        entry script is the exception: it travels with the web view's start-up scripts, and its
        path gives a one-line stand-in that runs it (see PageScript.h). */
    static std::optional<juce::WebBrowserComponent::Resource> lookupResource (const juce::String& path);

    /** The lookup behind lookupResource, over any archive: "/" names "index.html", any other path
        the text after its first "/", matched exactly (with case). An entry that cannot be read
        whole (a damaged archive) gives nothing, like a missing one. */
    static std::optional<juce::WebBrowserComponent::Resource> resourceFromArchive (juce::ZipFile& archive,
                                                                                   const juce::String& path);

    /** What the page starts from, read from `processor` now: the stored output link, the presets'
        state, every parameter's value, as JSON text in plain ASCII. It comes with the page when
        the page loads, and with the "reopen" event when a kept page is taken over. */
    static juce::String startupData (MarvokinProcessor& processor);

private:
    explicit PageView (MarvokinProcessor& processor);

    // Set while an editor shows the page; the native functions act on it.
    MarvokinProcessor* processor = nullptr;

    // After the relays and the processor it refers to, so that it goes first.
    juce::WebBrowserComponent view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageView)
};

} // namespace marvokin
