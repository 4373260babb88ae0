#pragma once

#include "ParameterRelays.h"
#include "PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <chrono>
#include <memory>

namespace marvokin
{

/** The page in its web view, with the relays and native functions through which it reaches one
    processor at a time.

    Starting a web view (its processes, then the page) takes most of an editor's opening, so a
    closed editor's page is not thrown away: one is kept per process, hidden and bound to no
    processor (see KeptPage), and the next editor to open (of any instance) takes it over. Each
    opening has a number; the page is told to start afresh from the new processor's state with
    that number ("reopen"), and answers with the number of each opening it starts ("opened").
    Until it has answered for the current one, what comes from the page is not taken: it may be
    what a previous editor's panel sent last. A page whose script has not run yet is not kept: it
    would miss the next opening's event and start from its first opening's data. The kept page
    goes when it has been unused for a while, when its web
    view has died, or with the last instance of the plug-in. Message thread throughout. */
class PageView final
{
public:
    /** Hands its page on when it goes: unbinds it from its processor, takes its web view out of
        the editor, and keeps it for the next opening, or lets it go when a page is kept already,
        its web view has died, or its script has not run yet. */
    struct Closer
    {
        void operator() (PageView*) const;
    };
    using Handle = std::unique_ptr<PageView, Closer>;

    /** A page for `processor`: the kept one when there is one and its web view still runs, else a
        new one loading the page. The caller adds webView() to its editor, and lets the handle go
        once nothing refers to the page's relays any more. */
    static Handle open (MarvokinProcessor& processor);

    /** How long a closed editor's page is kept unused before it goes. */
    static constexpr std::chrono::milliseconds defaultKeepingTime { 10 * 60 * 1000 };
    static void keepClosedPagesFor (std::chrono::milliseconds time);

    ~PageView();

    juce::WebBrowserComponent& webView() noexcept { return view; }

    /** True once the page has started the current opening: from then on what comes from it is
        this opening's. */
    bool speaksForTheEditor() const noexcept { return processor != nullptr; }

    /** The relays, one per parameter, in the order the page's bridge names them. */
    ParameterRelays relays;

    /** What the page starts from, read from `processor` now: the stored output link, the presets'
        state, every parameter's value, and the opening's number, as JSON text in plain ASCII. It
        comes with the page when the page loads, and with the "reopen" event when a kept page is
        taken over. */
    static juce::String startupData (MarvokinProcessor& processor, int opening = 0);

private:
    explicit PageView (MarvokinProcessor& processor);

    /** The page has started opening number `opening`. */
    void pageOpened (int opening);

    /** Sends an event to the page, shown or hidden (JUCE's own events reach only a shown page). */
    void sendToPage (const juce::Identifier& eventId, const juce::var& payload);

    // The current opening's number and processor (null while the page is kept), the processor
    // the page speaks for (the same once the page has started this opening, else null), and
    // whether the page has started any opening (its script has run and listens).
    int opening = 0;
    bool pageHasStarted = false;
    MarvokinProcessor* opener = nullptr;
    MarvokinProcessor* processor = nullptr;

    // After the relays and the processors it refers to, so that it goes first.
    juce::WebBrowserComponent view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageView)
};

} // namespace marvokin
