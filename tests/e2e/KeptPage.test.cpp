// A closed editor's page is kept and the next editor takes it over: it shows that editor's
// processor and acts on it alone, only one page is kept, and one whose web view has died is
// replaced by a new one.
#include "EditorHarness.h"
#include "platform/ProcessTree.h"
#include "Screen.h"
#include "SetParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

using marvokin::e2e::archiveHoldsBuiltPage;
using marvokin::e2e::runUntil;
using marvokin::e2e::ShownEditor;
using marvokin::testsupport::setParameter;

namespace
{

/** This process's web view children (this executable run again to host a web view), as pids. */
std::vector<pid_t> webViewChildren()
{
    std::vector<pid_t> children;
    for (const auto& process : marvokin::proctree::processes())
        if (process.parent == getpid() && ! process.zombie
            && std::find (process.arguments.begin(), process.arguments.end(), "--juce-gtkwebkitfork-child")
                != process.arguments.end())
            children.push_back (process.pid);
    return children;
}

/** The pid of the live process named `name` (as the kernel keeps it, cut at 15 characters) whose
    parent is `parent`, or 0 when there is none. */
pid_t childNamed (pid_t parent, const std::string& name)
{
    for (const auto& process : marvokin::proctree::processes())
        if (process.parent == parent && process.name == name && ! process.zombie)
            return process.pid;
    return 0;
}

/** True once the child `pid` has ended (left unreaped): a child that is still dying may already
    look like a zombie in /proc. */
bool hasEnded (pid_t pid)
{
    siginfo_t info {};
    return waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

bool showsThePage (ShownEditor& shown)
{
    const auto area = shown.editor().getScreenBounds();
    return marvokin::e2e::screen::countColours (area.getX(), area.getY(), area.getWidth(), area.getHeight()) > 8;
}

/** An editor placed the way a host places one, with nothing of the harness that runs the message
    loop when it goes: what the page sent last is still unread when the next editor opens. */
std::unique_ptr<juce::AudioProcessorEditor> openEditor (MarvokinProcessor& processor, void* hostWindow = nullptr)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setTopLeftPosition (hostWindow != nullptr ? 0 : 40, hostWindow != nullptr ? 0 : 40);
    editor->addToDesktop (0, hostWindow);
    editor->setVisible (true);
    return editor;
}

/** Waits until the page's panel is up in `editor`'s web view. */
bool panelIsUp (juce::AudioProcessorEditor& editor)
{
    auto* view = marvokin::e2e::findWebView (editor);
    return view != nullptr
        && runUntil (
               [&]
               {
                   const auto r = marvokin::e2e::evaluate (
                       *view, "document.getElementById('plugin') !== null && document.fonts.status === 'loaded'", 2000);
                   return r.value.has_value() && (bool) *r.value;
               },
               20000);
}

} // namespace

TEST (KeptPage, TheNextEditorTakesOverTheClosedOnesPageForItsOwnProcessor)
{
    MARVOKIN_NEEDS_BUILT_PAGE();
    MarvokinProcessor first, second;
    juce::WebBrowserComponent* kept = nullptr;
    {
        ShownEditor shown (first);
        ASSERT_TRUE (shown.waitForPage());
        shown.run ("window.keptPage = true");
        kept = &shown.webView();
    }

    // Kept hidden, the page has taken its panel down: nothing goes on drawing in it.
    EXPECT_TRUE (runUntil (
        [&]
        {
            const auto r = marvokin::e2e::evaluate (*kept, "document.getElementById('plugin') === null", 2000);
            return r.value.has_value() && (bool) *r.value;
        },
        5000));

    // Another instance, in another state, opens its editor.
    setParameter (second.apvts, "drive_db", 7.5f);
    setParameter (second.apvts, "curve", 2.0f);
    second.updateSession ([] (marvokin::SessionState& session) { session.outputLink = true; });
    ShownEditor shown (second);
    ASSERT_TRUE (shown.waitForPage());
    EXPECT_TRUE ((bool) shown.run ("window.keptPage === true")) << "the page was loaded again";
    EXPECT_TRUE (runUntil ([&] { return showsThePage (shown); }, 5000)) << "the page is not on screen";

    // Its first frame already showed the second processor's state.
    EXPECT_EQ ((double) shown.run ("Number(document.getElementById('drive').getAttribute('aria-valuenow'))"), 7.5);
    EXPECT_EQ (shown.run ("document.getElementById('link').getAttribute('aria-pressed')").toString(), "true");

    // The page's controls and native functions act on the second processor alone.
    shown.run ("document.querySelectorAll('#curve-row button')[1].click(), document.getElementById('link').click(), "
               "true");
    EXPECT_TRUE (runUntil (
        [&]
        {
            return juce::exactlyEqual (second.apvts.getRawParameterValue ("curve")->load(), 1.0f)
                && ! second.session().outputLink.value_or (true);
        },
        5000));
    EXPECT_EQ (first.apvts.getRawParameterValue ("curve")->load(), 0.0f);
    EXPECT_FALSE (first.session().outputLink.value_or (false));
}

TEST (KeptPage, OnlyOnePageIsKeptAndADeadOneIsReplaced)
{
    MARVOKIN_NEEDS_BUILT_PAGE();
    MarvokinProcessor first, second;
    auto one = std::make_unique<ShownEditor> (first, 40, 40);
    auto two = std::make_unique<ShownEditor> (second, 700, 40);
    ASSERT_TRUE (one->waitForPage() && two->waitForPage());
    one->run ("window.keptPage = true");
    ASSERT_EQ (webViewChildren().size(), 2u);

    // The first page closed is kept; the second's web view ends.
    one.reset();
    two.reset();
    EXPECT_TRUE (runUntil ([] { return webViewChildren().size() == 1; }, 10000)) << webViewChildren().size();

    // The kept page's web view dies while no editor shows it (the out-of-memory killer, say).
    const auto kept = webViewChildren();
    ASSERT_EQ (kept.size(), 1u);
    ASSERT_EQ (kill (kept[0], SIGKILL), 0);
    ASSERT_TRUE (runUntil ([&] { return hasEnded (kept[0]); }, 5000));

    ShownEditor shown (second);
    ASSERT_TRUE (shown.waitForPage());
    EXPECT_TRUE ((bool) shown.run ("window.keptPage === undefined")) << "the dead page was taken over";
    EXPECT_TRUE (runUntil ([&] { return showsThePage (shown); }, 5000));
}

TEST (KeptPage, ClosingAnEditorWhoseWebViewDiedLeavesTheOthersWhole)
{
    MARVOKIN_NEEDS_BUILT_PAGE();
    MarvokinProcessor first, second;
    auto one = std::make_unique<ShownEditor> (first, 40, 40);
    ASSERT_TRUE (one->waitForPage());
    const auto dying = webViewChildren();
    ASSERT_EQ (dying.size(), 1u);
    ASSERT_EQ (kill (dying[0], SIGKILL), 0);
    ASSERT_TRUE (runUntil ([&] { return hasEnded (dying[0]); }, 5000));

    // Another editor opens while the dead one is still open, then the dead one closes.
    auto two = std::make_unique<ShownEditor> (second, 700, 40);
    one.reset();
    ASSERT_TRUE (two->waitForPage());
    two->run ("window.keptPage = true");
    EXPECT_TRUE (runUntil ([&] { return showsThePage (*two); }, 5000));

    // The dead page was not kept: the next editor takes over the live one.
    two.reset();
    ShownEditor shown (first);
    ASSERT_TRUE (shown.waitForPage());
    EXPECT_TRUE ((bool) shown.run ("window.keptPage === true"));
}

TEST (KeptPage, AKeptPageGoesOnceUnusedForItsKeepingTime)
{
    MARVOKIN_NEEDS_BUILT_PAGE();
    using Clock = std::chrono::steady_clock;
    // Long against opening and closing an editor on a loaded machine; the first editor closes
    // half of it before the second opens, so a time counted from the first close would end the
    // page that much early.
    constexpr auto keepingTime = std::chrono::milliseconds (6000);
    marvokin::PageView::keepClosedPagesFor (keepingTime);
    MarvokinProcessor processor;
    {
        ShownEditor shown (processor);
        ASSERT_TRUE (shown.waitForPage());
    }
    const auto kept = webViewChildren();
    ASSERT_EQ (kept.size(), 1u) << "the page was not kept";
    marvokin::e2e::runFor ((int) keepingTime.count() / 2);

    // Taken over within its time (the same web view child), its time starts again when it is
    // next closed: it lives at least the whole keeping time from then, and then goes.
    Clock::time_point closed;
    {
        ShownEditor shown (processor);
        ASSERT_TRUE (shown.waitForPage());
        ASSERT_EQ (webViewChildren(), kept) << "the kept page was not taken over";
        closed = Clock::now();
    }
    ASSERT_TRUE (runUntil ([] { return webViewChildren().empty(); }, 20000)) << "still kept";
    EXPECT_GE (Clock::now() - closed, keepingTime) << "went before its time";
    marvokin::PageView::keepClosedPagesFor (marvokin::PageView::defaultKeepingTime);
}

TEST (KeptPage, APageClosedBeforeItsScriptRanShowsTheNextEditorsProcessor)
{
    MARVOKIN_NEEDS_BUILT_PAGE();
    MarvokinProcessor first, second;
    // Opened and closed at once (a host that builds an editor to measure it, a quick click
    // through instances): the web view is still starting, its page would miss the next opening.
    openEditor (first).reset();

    setParameter (second.apvts, "drive_db", 7.5f);
    second.updateSession ([] (marvokin::SessionState& session) { session.outputLink = true; });
    ShownEditor shown (second);
    ASSERT_TRUE (shown.waitForPage());
    EXPECT_EQ (webViewChildren().size(), 1u) << "a web view was left behind";
    EXPECT_EQ ((double) shown.run ("Number(document.getElementById('drive').getAttribute('aria-valuenow'))"), 7.5);
    EXPECT_EQ (shown.run ("document.getElementById('link').getAttribute('aria-pressed')").toString(), "true")
        << "the panel shows the first processor's output link";
}

TEST (KeptPage, WhatTheClosedEditorsPageSentLastDoesNotReachTheNextProcessor)
{
    MARVOKIN_NEEDS_BUILT_PAGE();
    MarvokinProcessor first, second;
    setParameter (second.apvts, "curve", 1.0f);
    auto editor = openEditor (first);
    ASSERT_TRUE (panelIsUp (*editor));

    // A click on the first editor's page, whose message is on its way when the host switches to
    // the other instance's editor within the same turn of its event loop.
    marvokin::e2e::findWebView (*editor)->evaluateJavascript (
        "document.querySelectorAll('#curve-row button')[2].click()", [] (auto) {});
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    editor.reset();
    ShownEditor shown (second);
    ASSERT_TRUE (shown.waitForPage());

    // A click of the next editor's own, after it: once that has arrived, so has the first.
    shown.run ("document.getElementById('delta-btn').click(), true");
    ASSERT_TRUE (runUntil (
        [&] { return juce::exactlyEqual (second.apvts.getRawParameterValue ("delta")->load(), 1.0f); }, 10000));
    EXPECT_EQ (second.apvts.getRawParameterValue ("curve")->load(), 1.0f)
        << "the first editor's click changed the second processor";
}

TEST (KeptPage, AHostWindowDestroyedBeforeTheEditorLeavesTheNextEditorAPage)
{
    MARVOKIN_NEEDS_BUILT_PAGE();
    namespace screen = marvokin::e2e::screen;
    MarvokinProcessor first, second;
    const auto hostWindow = screen::createHostWindow (40, 40, 620, 380);
    ASSERT_NE (hostWindow, 0ul);
    auto editor = openEditor (first, (void*) hostWindow);
    ASSERT_TRUE (panelIsUp (*editor));
    EXPECT_TRUE (runUntil ([] { return screen::countColours (40, 40, 620, 380) > 8; }, 5000));

    // The host takes its window down first (the editor's window and the web view's inside it go
    // with it), and only then deletes the editor.
    screen::destroyHostWindow (hostWindow);
    marvokin::e2e::runFor (300);
    editor.reset();
    marvokin::e2e::runFor (300);

    ShownEditor shown (second, 700, 40);
    ASSERT_TRUE (shown.waitForPage());
    EXPECT_TRUE (runUntil ([&] { return showsThePage (shown); }, 5000)) << "the next editor shows no page";
}

TEST (KeptPage, AKeptPageWhoseWebProcessDiedIsNotTakenOver)
{
    MARVOKIN_NEEDS_BUILT_PAGE();
    MarvokinProcessor first, second;
    {
        ShownEditor shown (first);
        ASSERT_TRUE (shown.waitForPage());
    }
    const auto children = webViewChildren();
    ASSERT_EQ (children.size(), 1u);

    // While the page is kept, WebKit's process that runs it dies (the out-of-memory killer picks
    // the largest process); the web view's own child, which the plug-in watches, lives on.
    const auto webProcess = childNamed (children[0], "WebKitWebProces");
    ASSERT_NE (webProcess, 0);
    ASSERT_EQ (kill (webProcess, SIGKILL), 0);
    ASSERT_TRUE (runUntil ([&] { return childNamed (children[0], "WebKitWebProces") == 0; }, 5000));

    {
        ShownEditor shown (second);
        EXPECT_TRUE (shown.waitForPage()) << "the next editor took over a page that no longer runs";
    }
    // Nor is it kept again when that editor closes: every later editor would be blank too.
    ShownEditor shown (first);
    EXPECT_TRUE (shown.waitForPage()) << "the dead page was kept again";
    EXPECT_TRUE (runUntil ([&] { return showsThePage (shown); }, 5000));
}

TEST (KeptPage, TheKeptPageShowsInAHostsWindowAtTheNewEditorsSize)
{
    MARVOKIN_NEEDS_BUILT_PAGE();
    namespace screen = marvokin::e2e::screen;
    MarvokinProcessor first, second;
    {
        ShownEditor shown (first);
        ASSERT_TRUE (shown.waitForPage());
    }
    second.updateSession ([] (marvokin::SessionState& session) { session.editorWidth = 930; });
    const auto hostWindow = screen::createHostWindow (40, 40, 930, 570);
    const auto kept = webViewChildren();
    ASSERT_EQ (kept.size(), 1u) << "the page was not kept";
    auto editor = openEditor (second, (void*) hostWindow);
    ASSERT_TRUE (panelIsUp (*editor));
    EXPECT_EQ (webViewChildren(), kept) << "the kept page was not taken over";
    EXPECT_TRUE (runUntil ([] { return screen::countColours (40 + 620, 40 + 380, 300, 180) > 8; }, 5000))
        << "the page does not fill the host's window";
    EXPECT_EQ (
        (int) marvokin::e2e::evaluate (*marvokin::e2e::findWebView (*editor), "window.innerWidth").value.value_or (0),
        930);
    editor.reset();
    screen::destroyHostWindow (hostWindow);
}

// JUCE 8.0.6's Linux web view answers every script it runs, even one sent without a callback,
// and hands each answer to the oldest callback waiting: a script sent without one would give
// its answer to the next script's caller.
TEST (KeptPage, AScriptRightAfterATakeOverGetsItsOwnAnswer)
{
    MARVOKIN_NEEDS_BUILT_PAGE();
    MarvokinProcessor processor;
    {
        ShownEditor shown (processor);
        ASSERT_TRUE (shown.waitForPage());
    }
    const auto kept = webViewChildren();
    ShownEditor shown (processor);
    EXPECT_EQ ((int) marvokin::e2e::evaluate (shown.webView(), "40 + 2").value.value_or (0), 42);
    EXPECT_EQ (webViewChildren(), kept) << "the kept page was not taken over";
}
