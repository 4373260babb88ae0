#pragma once

#include "MessageLoop.h"
#include "editor/PluginEditor.h"
#include "PluginProcessor.h"

#include <functional>
#include <memory>
#include <optional>

namespace marvokin::e2e
{

/** The first web view below `root`, depth first, or null. */
juce::WebBrowserComponent* findWebView (juce::Component& root);

/** What a script gave back: its value, or the reason it has none. */
struct ScriptResult
{
    std::optional<juce::var> value;
    juce::String error;
};

/** Evaluates a script in the web view and waits (running the message loop) for its result.
    The script's value must be plain data: a Promise does not come back. */
ScriptResult evaluate (juce::WebBrowserComponent& webView, const juce::String& script, int timeoutMs = 10000);

/** Milliseconds since the epoch, on the same clock that the page's performance.timeOrigin uses. */
double wallClockMs();

/** An editor of a real processor, shown in its own top-level window at (x, y) so that its web
    view is on screen. Closing (destroying) it destroys the editor, as a host would. */
class ShownEditor
{
public:
    ShownEditor (MarvokinProcessor& processor, int x = 40, int y = 40);
    ~ShownEditor();

    juce::AudioProcessorEditor& editor() { return *ownedEditor; }
    juce::WebBrowserComponent& webView() { return *view; }

    /** Wall-clock times at which the processor was asked for the editor, and at which it had
        been constructed (its web view's process started). */
    double createdAtMs() const { return createdAt; }
    double constructedAtMs() const { return constructedAt; }

    /** Waits until the document has loaded and the page's script has set up the bridge's
        controls and its fonts are loaded (the real page), or the document is complete (a page
        without script). */
    bool waitForPage (int timeoutMs = 20000);

    /** Evaluates a script and gives its value, failing the calling test when there is none. */
    juce::var run (const juce::String& script);

    /** Clicks the middle of the element that the script `element` gives, with the real pointer
        through the X server. Gives false when there is no such element. */
    bool click (const juce::String& element);

private:
    double createdAt = 0.0, constructedAt = 0.0;
    std::unique_ptr<juce::AudioProcessorEditor> ownedEditor;
    juce::WebBrowserComponent* view = nullptr;
};

/** True when the compiled-in archive holds the built page (with its assets), not a stand-in. */
bool archiveHoldsBuiltPage();

} // namespace marvokin::e2e

/** Ends the calling test when the plug-in was built with the stand-in page: as skipped, or as
    failed in a build that requires the real page (MARVOKIN_REQUIRE_PAGE, the test command's). */
#if MARVOKIN_REQUIRE_PAGE
    #define MARVOKIN_NEEDS_BUILT_PAGE()                                                                                \
        if (! marvokin::e2e::archiveHoldsBuiltPage())                                                                  \
        GTEST_FAIL() << "the plug-in was built with the stand-in page"
#else
    #define MARVOKIN_NEEDS_BUILT_PAGE()                                                                                \
        if (! marvokin::e2e::archiveHoldsBuiltPage())                                                                  \
        GTEST_SKIP() << "the plug-in was built with the stand-in page"
#endif
