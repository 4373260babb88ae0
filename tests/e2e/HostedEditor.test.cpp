// The built VST3 bundle's editor, opened by a host: its web view starts and shows the page, is
// kept for the next opening when the editor closes, leaves no process behind once the plug-in
// goes, and closes even when the web view is slow to quit or its process is killed.
#include "MessageLoop.h"
#include "platform/ProcessTree.h"
#include "Screen.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

using marvokin::e2e::runUntil;

namespace
{

/** This process's children, other than the X server the tests may have started and the
    framework's settings queries, as "name (pid)". JUCE 8.0.6 asks gsettings for the theme and the
    scale, waits 200 ms for the answer and, on a loaded machine that answers later, leaves the
    child unreaped for the life of the process: it is none of the web view's. */
juce::StringArray childProcesses()
{
    juce::StringArray children;
    for (const auto& process : marvokin::proctree::processes())
        if (process.parent == getpid() && process.name != "Xvfb" && process.name != "gsettings")
            children.add (juce::String (process.name) + " (" + juce::String (process.pid) + ")");
    return children;
}

pid_t pidOf (const juce::String& child)
{
    return (pid_t) child.fromLastOccurrenceOf ("(", false, false).getIntValue();
}

struct OpenedEditor
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double openedAtMs = 0.0;
};

/** Loads the bundle and opens its editor in a window at (60, 60). */
OpenedEditor openEditor()
{
    OpenedEditor opened;
    opened.plugin = marvokin::testhost::loadPlugin();
    if (opened.plugin == nullptr)
        return opened;
    opened.openedAtMs = juce::Time::getMillisecondCounterHiRes();
    opened.editor.reset (opened.plugin->createEditorIfNeeded());
    if (opened.editor != nullptr)
    {
        opened.editor->setTopLeftPosition (60, 60);
        opened.editor->addToDesktop (0);
        opened.editor->setVisible (true);
    }
    return opened;
}

/** How many colours the editor's area shows: a blank window is one colour; the page has text,
    gradients and edges. */
int coloursShown (juce::Component& editor)
{
    const auto area = editor.getScreenBounds();
    return marvokin::e2e::screen::countColours (area.getX(), area.getY(), area.getWidth(), area.getHeight());
}

constexpr int pageColours = 8;

/** The web view's helper process: JUCE runs it from a helper program it writes to a temporary
    file (other short-lived children, such as a settings query, may come and go). 0 when there is
    not exactly one. */
pid_t webViewHelper()
{
    juce::StringArray helpers;
    for (const auto& child : childProcesses())
        if (child.startsWith ("temp_"))
            helpers.add (child);
    return helpers.size() == 1 ? pidOf (helpers[0]) : 0;
}

/** Every process below `root` (its children, theirs, and so on), as pids. */
std::vector<pid_t> descendantsOf (pid_t root)
{
    std::vector<pid_t> pids;
    for (const auto& process : marvokin::proctree::descendantsOf (root))
        pids.push_back (process.pid);
    return pids;
}

/** The pids of `pids` that still name a live (not zombie) process. */
std::vector<pid_t> stillRunning (const std::vector<pid_t>& pids)
{
    std::vector<pid_t> running;
    for (auto pid : pids)
        if (const auto process = marvokin::proctree::processInfo (pid); process.pid != 0 && ! process.zombie)
            running.push_back (pid);
    return running;
}

juce::String describe (const std::vector<pid_t>& pids)
{
    juce::StringArray names;
    for (auto pid : pids)
        names.add (juce::String (pid));
    return names.joinIntoString (", ");
}

/** Whether `signal` is waiting to be delivered to the (stopped) process `pid`. */
bool signalPending (pid_t pid, int signal)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto pending =
        status.fromFirstOccurrenceOf ("ShdPnd:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    return (pending.getHexValue64() & (juce::int64 (1) << (signal - 1))) != 0;
}

/** Waits up to `timeoutMs` for `done`, off the message thread. */
bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

/** Closes the editor, then lets the plug-in go (as when the project closes): only then does the
    editor's web view end, since a closed editor's page is kept for the next one. A close that
    never returns would stop the whole test run, so it ends the test program instead. Gives how
    long the close took, in milliseconds. */
double closeOrEndTheRun (OpenedEditor& opened)
{
    std::mutex mutex;
    std::condition_variable closed;
    bool done = false;
    std::thread watchdog (
        [&]
        {
            std::unique_lock lock (mutex);
            if (! closed.wait_for (lock, std::chrono::seconds (30), [&] { return done; }))
            {
                std::fprintf (stderr, "closing the editor did not return within 30 s\n");
                std::_Exit (1);
            }
        });

    const auto start = juce::Time::getMillisecondCounterHiRes();
    opened.editor.reset();
    opened.plugin.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    {
        const std::lock_guard lock (mutex);
        done = true;
    }
    closed.notify_one();
    watchdog.join();
    return took;
}

/** While it lives, SIGPIPE ends the process, as it does in a host that leaves it at its default:
    the editor must not write to a helper that has gone. */
struct DefaultSigpipe
{
    DefaultSigpipe() { previous = std::signal (SIGPIPE, SIG_DFL); }
    ~DefaultSigpipe() { std::signal (SIGPIPE, previous); }
    void (*previous) (int) = nullptr;
};

} // namespace

TEST (HostedEditor, TheBundlesEditorShowsThePage)
{
    auto opened = openEditor();
    ASSERT_NE (opened.plugin, nullptr);
    ASSERT_TRUE (opened.plugin->hasEditor());
    ASSERT_NE (opened.editor, nullptr);
    auto& editor = *opened.editor;
    EXPECT_EQ (editor.getWidth(), 620);
    EXPECT_EQ (editor.getHeight(), 380);

    EXPECT_TRUE (runUntil ([&] { return coloursShown (editor) > pageColours; }, 20000))
        << "the editor's area shows " << coloursShown (editor) << " colours";
    std::cout << "[ figures  ] the hosted editor showed the page "
              << juce::Time::getMillisecondCounterHiRes() - opened.openedAtMs << " ms after it was created ("
              << coloursShown (editor) << " colours)" << std::endl;
    EXPECT_FALSE (childProcesses().isEmpty()) << "the web view runs in a child process";

    // Closing the editor keeps its page, with the web view's processes, and the next editor
    // shows it again from the same processes.
    const auto helper = webViewHelper();
    ASSERT_NE (helper, 0) << "no web view helper to follow: " << childProcesses().joinIntoString (", ");
    opened.editor.reset();
    marvokin::e2e::runFor (500);
    EXPECT_EQ (webViewHelper(), helper) << childProcesses().joinIntoString (", ");
    opened.editor.reset (opened.plugin->createEditorIfNeeded());
    ASSERT_NE (opened.editor, nullptr);
    opened.editor->setTopLeftPosition (60, 60);
    opened.editor->addToDesktop (0);
    opened.editor->setVisible (true);
    EXPECT_TRUE (runUntil ([&] { return coloursShown (*opened.editor) > pageColours; }, 20000));
    EXPECT_EQ (webViewHelper(), helper);

    // Once the plug-in goes, so do they.
    closeOrEndTheRun (opened);
    EXPECT_TRUE (runUntil ([] { return childProcesses().isEmpty(); }, 10000)) << childProcesses().joinIntoString (", ");
}

TEST (HostedEditor, ClosingWhileTheWebViewIsSlowToQuitReturns)
{
    auto opened = openEditor();
    ASSERT_NE (opened.editor, nullptr);
    ASSERT_TRUE (runUntil ([&] { return coloursShown (*opened.editor) > pageColours; }, 20000));
    const pid_t helper = webViewHelper();
    ASSERT_NE (helper, 0) << childProcesses().joinIntoString (", ");

    // Hold the helper still, so that it cannot quit when asked, and let it go on only once the
    // host has given up waiting (after 1.5 s) and sent it SIGTERM: the path under test.
    ASSERT_EQ (kill (helper, SIGSTOP), 0);
    std::atomic<bool> terminated { false };
    std::thread resume (
        [&]
        {
            terminated = waitFor ([&] { return signalPending (helper, SIGTERM); }, 20000);
            kill (helper, SIGCONT);
        });

    const auto took = closeOrEndTheRun (opened);
    resume.join();

    EXPECT_TRUE (terminated) << "the host never sent SIGTERM to the helper that did not quit";
    EXPECT_GE (took, 1400.0) << "the close did not wait for the helper to quit";
    EXPECT_TRUE (runUntil ([] { return childProcesses().isEmpty(); }, 10000)) << childProcesses().joinIntoString (", ");
}

// The helper killed outright (as by the out-of-memory killer) while the editor is open: the
// editor goes on writing to it (the parameters' new values) and then closes. The host must neither die of
// SIGPIPE nor hang, and none of the web view's processes may stay behind.
TEST (HostedEditor, AHelperKilledWhileTheEditorIsOpenLeavesTheHostWhole)
{
    const DefaultSigpipe sigpipe;
    auto opened = openEditor();
    ASSERT_NE (opened.editor, nullptr);
    ASSERT_TRUE (runUntil ([&] { return coloursShown (*opened.editor) > pageColours; }, 20000));
    const pid_t helper = webViewHelper();
    ASSERT_NE (helper, 0) << childProcesses().joinIntoString (", ");
    const auto webProcesses = descendantsOf (helper);

    ASSERT_EQ (kill (helper, SIGKILL), 0);
    // The parameters move: their values go on being sent to the page for a while.
    for (auto* parameter : opened.plugin->getParameters())
        parameter->setValueNotifyingHost (0.75f);
    marvokin::e2e::runFor (1500);

    closeOrEndTheRun (opened);
    EXPECT_TRUE (runUntil ([] { return childProcesses().isEmpty(); }, 10000)) << childProcesses().joinIntoString (", ");
    EXPECT_TRUE (runUntil ([&] { return stillRunning (webProcesses).empty(); }, 10000))
        << "left running: " << describe (stillRunning (webProcesses));
}

// The helper killed outright while the editor closes: early in the close, before the host has
// given up waiting for it to quit, and after the host has sent SIGTERM to a helper that was stopped.
TEST (HostedEditor, AHelperKilledWhileTheEditorClosesLeavesTheHostWhole)
{
    const DefaultSigpipe sigpipe;
    struct Moment
    {
        const char* name;
        bool afterSigterm;
    };
    for (const auto& moment :
         { Moment { "early in the close", false }, Moment { "after the host sent it SIGTERM", true } })
    {
        SCOPED_TRACE (moment.name);
        auto opened = openEditor();
        ASSERT_NE (opened.editor, nullptr);
        ASSERT_TRUE (runUntil ([&] { return coloursShown (*opened.editor) > pageColours; }, 20000));
        const pid_t helper = webViewHelper();
        ASSERT_NE (helper, 0) << childProcesses().joinIntoString (", ");
        const auto webProcesses = descendantsOf (helper);

        ASSERT_EQ (kill (helper, SIGSTOP), 0);
        std::atomic<bool> reached { false };
        std::thread killer (
            [&]
            {
                reached = moment.afterSigterm ? waitFor ([&] { return signalPending (helper, SIGTERM); }, 20000)
                                              : (std::this_thread::sleep_for (std::chrono::milliseconds (700)), true);
                kill (helper, SIGKILL);
            });

        closeOrEndTheRun (opened);
        killer.join();

        EXPECT_TRUE (reached);
        EXPECT_TRUE (runUntil ([] { return childProcesses().isEmpty(); }, 10000))
            << childProcesses().joinIntoString (", ");
        EXPECT_TRUE (runUntil ([&] { return stillRunning (webProcesses).empty(); }, 10000))
            << "left running: " << describe (stillRunning (webProcesses));
    }
}
