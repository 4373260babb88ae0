// The built VST3 bundle's editor, opened by a host: its web view starts, shows the page, leaves
// no process behind when it closes, and closes even when the web view is slow to quit.
#include "MessageLoop.h"
#include "Screen.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>

using marvokin::e2e::runUntil;

namespace
{

/** This process's children, other than the X server the tests may have started, as
    "name (pid)". */
juce::StringArray childProcesses()
{
    juce::StringArray children;
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto status = entry.getFile().getChildFile ("status").loadFileAsString();
        const auto parent = status.fromFirstOccurrenceOf ("PPid:", false, false).trim().getIntValue();
        const auto name =
            status.fromFirstOccurrenceOf ("Name:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
        if (parent == (int) getpid() && name != "Xvfb")
            children.add (name + " (" + entry.getFile().getFileName() + ")");
    }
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

    // Closing the editor ends the web view's processes.
    opened.editor.reset();
    EXPECT_TRUE (runUntil ([] { return childProcesses().isEmpty(); }, 10000)) << childProcesses().joinIntoString (", ");
}

TEST (HostedEditor, ClosingWhileTheWebViewIsSlowToQuitReturns)
{
    auto opened = openEditor();
    ASSERT_NE (opened.editor, nullptr);
    ASSERT_TRUE (runUntil ([&] { return coloursShown (*opened.editor) > pageColours; }, 20000));
    // JUCE runs the web view in a helper it writes to a temporary file (other short-lived
    // children, such as a settings query, may come and go).
    juce::StringArray helpers;
    for (const auto& child : childProcesses())
        if (child.startsWith ("temp_"))
            helpers.add (child);
    ASSERT_EQ (helpers.size(), 1) << childProcesses().joinIntoString (", ");
    const pid_t webViewProcess = pidOf (helpers[0]);

    // Hold the web view's process still, so that it cannot quit when asked, and let it go on only
    // after the host has given up waiting and sent it SIGTERM (after 1.5 s).
    ASSERT_EQ (kill (webViewProcess, SIGSTOP), 0);
    std::thread resume (
        [webViewProcess]
        {
            std::this_thread::sleep_for (std::chrono::seconds (3));
            kill (webViewProcess, SIGCONT);
        });

    // A close that never returns would stop the whole test run: end it here instead.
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

    opened.editor.reset();
    {
        const std::lock_guard lock (mutex);
        done = true;
    }
    closed.notify_one();
    watchdog.join();
    resume.join();

    EXPECT_TRUE (runUntil ([] { return childProcesses().isEmpty(); }, 10000)) << childProcesses().joinIntoString (", ");
}
