// The built VST3 bundle's editor, opened by a host, on a system with only the runtime libraries:
// run under the preloaded RefuseLibraries (see CMakeLists.txt), which makes dlopen refuse the
// names that such a system lacks, here and in the web view's helper process.
#include "MessageLoop.h"
#include "platform/ProcessTree.h"
#include "Screen.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using marvokin::e2e::runUntil;

namespace
{

/** The libraries that JUCE's web view opens, by the names that only development packages install. */
constexpr const char* developmentLinks[] = { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "libsoup-3.0.so",
                                             "libgtk-3.so", "libglib-2.0.so" };

bool opens (const char* library)
{
    void* handle = dlopen (library, RTLD_LAZY | RTLD_LOCAL);
    if (handle != nullptr)
        dlclose (handle);
    return handle != nullptr;
}

/** The web view's helper processes that run now: JUCE runs each from a helper program it writes
    to a temporary file (other short-lived children, such as a settings query, may come and go),
    and the WebKit processes that they start. */
std::vector<marvokin::proctree::Process> webViewProcesses()
{
    std::vector<marvokin::proctree::Process> found;
    for (auto& process : marvokin::proctree::descendantsOf (getpid()))
        if (! process.zombie && (process.name.rfind ("temp_", 0) == 0 || process.name.rfind ("WebKit", 0) == 0))
            found.push_back (std::move (process));
    return found;
}

std::vector<marvokin::proctree::Process> helpers()
{
    auto found = webViewProcesses();
    std::erase_if (found, [] (const auto& process) { return process.parent != getpid(); });
    return found;
}

std::string describe (const std::vector<marvokin::proctree::Process>& processes)
{
    std::string text;
    for (const auto& process : processes)
        text += process.name + " (" + std::to_string (process.pid) + ") ";
    return text;
}

struct OpenedEditor
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    ~OpenedEditor()
    {
        editor.reset();
        plugin.reset();
    }
};

/** Loads the bundle and shows its editor in a window at (60, 60). */
void openEditor (OpenedEditor& opened)
{
    opened.plugin = marvokin::testhost::loadPlugin();
    ASSERT_NE (opened.plugin, nullptr);
    opened.editor.reset (opened.plugin->createEditorIfNeeded());
    ASSERT_NE (opened.editor, nullptr);
    opened.editor->setTopLeftPosition (60, 60);
    opened.editor->addToDesktop (0);
    opened.editor->setVisible (true);
}

int coloursShown (juce::Component& editor)
{
    const auto area = editor.getScreenBounds();
    return marvokin::e2e::screen::countColours (area.getX(), area.getY(), area.getWidth(), area.getHeight());
}

/** How many pixels of the editor's area show the page's accent colour, in which the message
    names the package to install (or nearly: its text is smoothed). */
int accentPixels (juce::Component& editor)
{
    const auto area = editor.getScreenBounds();
    return marvokin::e2e::screen::countPixelsNear (area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                                   0x00fddc, 48);
}

constexpr int pageColours = 8;

/** While it lives, descriptor 0 is an empty temporary file that could be written to, as a
    terminal or a socket could be. */
class StandardInputAsFile
{
public:
    StandardInputAsFile()
    {
        char name[] = "/tmp/marvokin-stdin-XXXXXX";
        file = mkstemp (name);
        unlink (name);
        saved = dup (0);
        dup2 (file, 0);
    }

    ~StandardInputAsFile()
    {
        dup2 (saved, 0);
        close (saved);
        close (file);
    }

    long long bytesWritten() const
    {
        struct stat status
        {
        };
        return fstat (file, &status) == 0 ? (long long) status.st_size : -1;
    }

private:
    int file = -1, saved = -1;
};

} // namespace

// Without the development links, JUCE's web view (before its versioned names) found no WebKit,
// started no process and left the editor blank white.
TEST (RuntimeLibraries, TheEditorShowsThePageWithoutTheDevelopmentLinks)
{
    for (const auto* link : developmentLinks)
        ASSERT_FALSE (opens (link)) << link << " is within reach: the test runs without its preloaded refusals";
    ASSERT_TRUE (opens ("libglib-2.0.so.0"));

    OpenedEditor opened;
    openEditor (opened);
    ASSERT_NE (opened.editor, nullptr);
    EXPECT_TRUE (runUntil ([&] { return coloursShown (*opened.editor) > pageColours; }, 20000))
        << "the editor's area shows " << coloursShown (*opened.editor) << " colours";

    // The helper that runs the web view had the same libraries out of reach.
    const char* refusals = std::getenv ("LD_PRELOAD");
    ASSERT_NE (refusals, nullptr);
    const auto helper = helpers();
    ASSERT_EQ (helper.size(), 1u) << describe (helper);
    EXPECT_NE (marvokin::proctree::procText (helper[0].pid, "maps").find (refusals), std::string::npos)
        << "the web view's helper runs without the refusals";
    bool webProcess = false;
    for (const auto& process : marvokin::proctree::descendantsOf (helper[0].pid))
        webProcess = webProcess || process.name == "WebKitWebProces"; // the kernel keeps 15 characters
    EXPECT_TRUE (webProcess) << "no WebKit web process shows the page";
}

TEST (RuntimeLibraries, TheEditorExplainsAMissingWebKit)
{
    ASSERT_FALSE (opens ("libwebkit2gtk-4.1.so.0")) << "the test runs without its preloaded refusals";

    const StandardInputAsFile standardInput;
    OpenedEditor opened;
    openEditor (opened);
    ASSERT_NE (opened.editor, nullptr);

    // A message instead of a blank window: text in the page's colours, the package's name in its accent.
    EXPECT_TRUE (runUntil (
        [&] { return coloursShown (*opened.editor) > pageColours && accentPixels (*opened.editor) > 50; }, 20000))
        << "the editor's area shows " << coloursShown (*opened.editor) << " colours and "
        << accentPixels (*opened.editor) << " pixels near the accent";
    EXPECT_TRUE (webViewProcesses().empty()) << "a web view without WebKit started " << describe (webViewProcesses());

    // The audio goes on: a sine comes out of the plug-in while the editor shows the message.
    juce::AudioBuffer<float> audio (2, 24000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0));
    marvokin::testhost::render (*opened.plugin, audio, { 512 });
    EXPECT_GT (audio.getMagnitude (0, 20, audio.getNumSamples() - 20), 0.1f);

    // The editor keeps sending its meters for the page; none of it may go anywhere (JUCE 8.0.6's
    // web view without its process wrote it to descriptor 0).
    marvokin::e2e::runFor (1000);
    EXPECT_EQ (standardInput.bytesWritten(), 0) << "the editor wrote to descriptor 0";

    opened.editor.reset();
    opened.plugin.reset();
    EXPECT_TRUE (webViewProcesses().empty()) << describe (webViewProcesses());
}
