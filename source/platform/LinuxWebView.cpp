#include "LinuxWebView.h"
#include "ProcessTree.h"

#include <juce_gui_extra/juce_gui_extra.h>

#if JUCE_LINUX
    #include <algorithm>
    #include <array>
    #include <atomic>
    #include <cerrno>
    #include <csignal>
    #include <cstdlib>
    #include <cstring>
    #include <dlfcn.h>
    #include <fcntl.h>
    #include <poll.h>
    #include <string>
    #include <string_view>
    #include <thread>
    #include <utility>
    #include <vector>
    #include <sys/prctl.h>
    #include <sys/wait.h>
    #include <unistd.h>
#endif

namespace marvokin::platform
{

#if JUCE_LINUX
namespace
{

constexpr const char* webViewChildFlag = "--juce-gtkwebkitfork-child";

/** This process's arguments, from /proc/self/cmdline (std only: static initialisers use it). */
std::vector<std::string> ownArguments()
{
    std::vector<std::string> arguments;
    const int fd = open ("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return arguments;
    std::string text;
    char buffer[4096];
    for (ssize_t length; (length = read (fd, buffer, sizeof (buffer))) > 0;)
        text.append (buffer, (size_t) length);
    close (fd);

    // The arguments are each ended by a zero byte.
    for (size_t start = 0; start < text.size();)
    {
        const auto end = std::min (text.find ('\0', start), text.size());
        arguments.push_back (text.substr (start, end - start));
        start = end + 1;
    }
    return arguments;
}

/** In the child process that JUCE starts to run the web view (it loads this module too): its end
    of the pipe from the host, the argument after the flag. -1 in any other process. */
int pipeFromHost()
{
    const auto arguments = ownArguments();
    const auto flag = std::find (arguments.begin(), arguments.end(), webViewChildFlag);
    return flag == arguments.end() || flag + 1 == arguments.end() ? -1 : std::atoi ((flag + 1)->c_str());
}

/** True in the child process that JUCE starts to run the web view. */
bool isWebViewChildProcess()
{
    const auto arguments = ownArguments();
    return std::find (arguments.begin(), arguments.end(), webViewChildFlag) != arguments.end();
}

// When an editor closes, JUCE 8.0.6 asks its web view's child process to quit, waits 1.5 s, then
// sends SIGTERM and waits for the child to *exit*. A child that the signal kills never counts as
// exited, and JUCE then waits forever on the host's message thread: the host hangs whenever the
// child is slow to quit. In that child, and only there, SIGTERM is a normal exit.
// Can go when juce_linux_WebBrowserComponent's child shutdown accepts a signalled child (the
// slow-quit editor test then passes without this handler).
const bool webViewChildExitsOnTerminate = []
{
    if (! isWebViewChildProcess())
        return false;
    struct sigaction action
    {
    };
    action.sa_handler = [] (int) { _exit (0); };
    sigemptyset (&action.sa_mask);
    return sigaction (SIGTERM, &action, nullptr) == 0;
}();

// A host that ends without closing its editors (killed, crashed, a logout's SIGTERM) never asks
// its web view's child to quit, and JUCE 8.0.6's child then reads the closed pipe from the host as
// "more to come", at full speed, without end; WebKit's processes stay with it. So in that child,
// and only there:
// - the kernel is asked to end it with SIGKILL when the host ends, even while another process
//   still holds the pipe from the host open (any program the host started since inherits JUCE's
//   end of it);
// - a thread ends it once the pipe from the host is closed: by a living host, or by one that died
//   before the kernel was asked (the pipe then reads as closed from the start).
// WebKit's processes end when their connection to the child closes. Can go when
// juce_linux_WebBrowserComponent's child ends on end-of-file and with its parent (the host-death
// tests pass without this).
const bool webViewChildEndsWithItsHost = []
{
    const int pipe = pipeFromHost();
    if (pipe < 0)
        return false;
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    std::thread (
        [pipe]
        {
            // A pipe whose every writer is gone polls as hung up, whatever is asked for; a signal
            // interrupts the wait.
            pollfd watched { pipe, 0, 0 };
            while (poll (&watched, 1, -1) <= 0)
            {
            }
            _exit (0);
        })
        .detach();
    return true;
}();

// For a plug-in, JUCE 8.0.6 writes the program that starts the web view's child to a temporary
// file ("temp_<hex>_juce_linux_subprocess"), runs it, and deletes the file when the web view goes:
// a host that dies first leaves it behind. The running child needs no file, so it deletes its own
// program as it starts; JUCE's deletion later finds it gone, which it takes as done. Can go with
// the workaround above.
const bool webViewChildDeletesItsProgramCopy = []
{
    if (! isWebViewChildProcess())
        return false;
    char program[4096];
    const auto length = readlink ("/proc/self/exe", program, sizeof (program) - 1);
    if (length <= 0)
        return false;
    const std::string path (program, (size_t) length);
    const auto name = path.substr (path.rfind ('/') + 1);
    constexpr std::string_view prefix = "temp_", suffix = "_juce_linux_subprocess";
    if (name.size() <= prefix.size() + suffix.size() || name.compare (0, prefix.size(), prefix) != 0
        || name.compare (name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return unlink (path.c_str()) == 0;
}();

// Without a settings daemon telling it otherwise (a bare X server, many window managers), GTK
// reports the hint style "hintmedium", and WebKitGTK (2.46 and later, drawing with Skia; 2.50 here) then
// hints every glyph to whole pixels at a whole-pixel size: the page's small labels come out up to
// an eighth wider than laid out (8.5 px Space Mono advances 6 px instead of 5.2), and bold ones
// look smeared. Slight hinting (most desktops' own choice) keeps the font's exact advances, as
// Chromium draws them. The web view's child process is the plug-in's own, so its GTK settings
// are set there, before JUCE starts GTK (whose own start-up then does nothing more). To tell when
// this can go: the editor's text-fit test passes without it under a bare Xvfb.
const bool webViewUsesExactAdvances = []
{
    if (! isWebViewChildProcess())
        return false;
    void* gtk = dlopen ("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (gtk == nullptr)
        return false;
    using Function = void* (*) ();
    const auto allowedBackends = reinterpret_cast<void (*) (const char*)> (dlsym (gtk, "gdk_set_allowed_backends"));
    const auto init = reinterpret_cast<int (*) (int*, char***)> (dlsym (gtk, "gtk_init_check"));
    const auto settings = reinterpret_cast<Function> (dlsym (gtk, "gtk_settings_get_default"));
    const auto get = reinterpret_cast<void (*) (void*, const char*, ...)> (dlsym (gtk, "g_object_get"));
    const auto set = reinterpret_cast<void (*) (void*, const char*, ...)> (dlsym (gtk, "g_object_set"));
    const auto release = reinterpret_cast<void (*) (void*)> (dlsym (gtk, "g_free"));
    if (allowedBackends == nullptr || init == nullptr || settings == nullptr || get == nullptr || set == nullptr
        || release == nullptr)
        return false;

    allowedBackends ("x11"); // as JUCE does: the web view is embedded into an X11 window
    if (init (nullptr, nullptr) == 0 || settings() == nullptr)
        return false;
    char* style = nullptr;
    get (settings(), "gtk-xft-hintstyle", &style, nullptr);
    const bool exact =
        style != nullptr && (std::strcmp (style, "hintslight") == 0 || std::strcmp (style, "hintnone") == 0);
    release (style);
    if (! exact)
        set (settings(), "gtk-xft-hintstyle", "hintslight", nullptr);
    return true;
}();

//==============================================================================
// JUCE 8.0.6 talks to the web view's child process over two pipes and never expects it to die:
// - once the child is gone, its pipe reads as end-of-file, which JUCE's reader thread takes for
//   "more to come" and retries at full speed, forever; closing the editor then waits for that
//   thread without end;
// - writing to the child (the meters, 30 times a second) raises SIGPIPE, which ends a host that
//   has not ignored it;
// - a child that a signal ended never counts as exited, and closing the editor then waits for it
//   in a loop that only an exit ends (see __wrap_waitpid below).
// So while a web view lives, the host holds a second end of each pipe: reads find "nothing yet"
// instead of end-of-file, writes always have a reader, and once the child is dead, what is
// written to it is drained here. Can go when juce_linux_WebBrowserComponent notices a child that
// died (the tests that kill the web view's child with SIGKILL pass without this file's watch).

// The web view children being watched, so that waitpid can tell them from other processes.
constexpr size_t maxWatchedChildren = 32;
std::array<std::atomic<pid_t>, maxWatchedChildren> watchedChildren {};

void registerChild (pid_t pid) noexcept
{
    for (auto& slot : watchedChildren)
    {
        pid_t empty = 0;
        if (slot.compare_exchange_strong (empty, pid))
            return;
    }
}

/** Removes `pid` from the watched children; gives whether it was one. */
bool unregisterChild (pid_t pid) noexcept
{
    for (auto& slot : watchedChildren)
    {
        pid_t expected = pid;
        if (slot.compare_exchange_strong (expected, 0))
            return true;
    }
    return false;
}

bool isRegistered (pid_t pid) noexcept
{
    for (const auto& slot : watchedChildren)
        if (slot.load() == pid)
            return true;
    return false;
}

juce::String linkTarget (const juce::String& path)
{
    char target[256];
    const auto length = readlink (path.toRawUTF8(), target, sizeof (target) - 1);
    return length > 0 ? juce::String::fromUTF8 (target, (int) length) : juce::String();
}

/** This process's descriptor whose pipe is `pipe` (a link target such as "pipe:[1234]"), or -1. */
int ownDescriptorOf (const juce::String& pipe)
{
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories))
        if (linkTarget (entry.getFile().getFullPathName()) == pipe)
            return entry.getFile().getFileName().getIntValue();
    return -1;
}

/** Watches one web view child for the life of its web view: holds the second pipe ends and
    drains the child's pipe once the child is dead. Deletes itself when the web view goes, after
    JUCE has closed its side. Message thread. */
class ChildWatch final : private juce::Timer, private juce::ComponentListener
{
public:
    ChildWatch (juce::WebBrowserComponent& webViewToWatch, pid_t childToWatch, int readerFd, int writerFd) :
        webView (webViewToWatch),
        child (childToWatch),
        extraReader (readerFd),
        extraWriter (writerFd)
    {
        registerChild (child);
        webView.addComponentListener (this);
        startTimer (drainIntervalMs);
        everyWatch().push_back (this);
    }

    ~ChildWatch() override
    {
        everyWatch().erase (std::find (everyWatch().begin(), everyWatch().end(), this));
        stopTimer();
        unregisterChild (child);
        close (extraReader);
        close (extraWriter);
    }

    /** The watch over `view`'s child, or null when there is none. */
    static ChildWatch* of (const juce::WebBrowserComponent& view)
    {
        const auto found =
            std::find_if (everyWatch().begin(), everyWatch().end(), [&] (auto* w) { return &w->webView == &view; });
        return found != everyWatch().end() ? *found : nullptr;
    }

    pid_t pid() const noexcept { return child; }

    bool childHasEnded() const
    {
        siginfo_t info {};
        const auto result = waitid (P_PID, (id_t) child, &info, WEXITED | WNOHANG | WNOWAIT);
        return result != 0 || info.si_pid == child; // reaped already, or a zombie
    }

    /** Every watch alive, oldest first. Message thread. */
    static std::vector<ChildWatch*>& everyWatch()
    {
        static std::vector<ChildWatch*> watches;
        return watches;
    }

    /** Once the child has ended, the id of the window it showed the page in is free, and the X
        server may give it to a window of the next web view's child. JUCE's embedding never hears
        that its window went and would go on moving, unmapping and at last reparenting a window
        of that id: another editor's page. So it lets go as soon as the end is noticed. */
    void releaseWindowIfEnded()
    {
        if (windowReleased || ! childHasEnded())
            return;
        windowReleased = true;
        for (auto* component : webView.getChildren())
            if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (component))
                embedded->removeClient();
    }

private:
    // What the editor writes to a dead child in this time must fit into the pipe (64 KiB).
    static constexpr int drainIntervalMs = 100;

    void timerCallback() override
    {
        if (! childHasEnded())
            return;
        releaseWindowIfEnded();
        char discarded[4096];
        while (read (extraReader, discarded, sizeof (discarded)) > 0)
        {
        }
    }

    void componentBeingDeleted (juce::Component&) override
    {
        webView.removeComponentListener (this);
        delete this;
    }

    juce::WebBrowserComponent& webView;
    const pid_t child;
    const int extraReader; // of the pipe to the child
    const int extraWriter; // of the pipe from the child
    bool windowReleased = false;
};

/** True when a live WebKit web process runs below `child` (the web view's child starts WebKit's
    network and web processes; the web process shows the page, and may die on its own: it is the
    largest of them, the one the out-of-memory killer picks). */
bool runsAWebProcess (pid_t child)
{
    const auto below = proctree::descendantsOf (child);
    // The kernel keeps the first 15 characters of the name "WebKitWebProcess".
    return std::any_of (below.begin(), below.end(),
                        [] (const proctree::Process& p) { return ! p.zombie && p.name == "WebKitWebProces"; });
}

/** Starts a watch over the web view child that `webView` has just started: the newest child of
    this process started with the web view's flag and not watched yet (a host may run web views
    of other plug-ins too, but each is started on the message thread, as this one was). */
void watchNewChild (juce::WebBrowserComponent& webView)
{
    const proctree::Process* newest = nullptr;
    const auto all = proctree::processes();
    for (const auto& process : all)
        if (process.parent == getpid() && ! isRegistered (process.pid)
            && std::find (process.arguments.begin(), process.arguments.end(), webViewChildFlag)
                != process.arguments.end()
            && (newest == nullptr || process.startTicks > newest->startTicks))
            newest = &process;

    // The child's arguments end with the flag, then its ends of the two pipes: read, write.
    if (newest == nullptr)
        return;
    const auto& arguments = newest->arguments;
    const auto flag = (size_t) (std::find (arguments.begin(), arguments.end(), webViewChildFlag) - arguments.begin());
    if (flag + 2 >= arguments.size())
        return;
    const auto childFds = juce::File ("/proc/" + juce::String (newest->pid) + "/fd");
    const auto pipeEnd = [&] (size_t i)
    { return ownDescriptorOf (linkTarget (childFds.getChildFile (juce::String (arguments[i])).getFullPathName())); };
    const auto toChild = pipeEnd (flag + 1);
    const auto fromChild = pipeEnd (flag + 2);
    if (toChild < 0 || fromChild < 0)
        return;

    // Opening a pipe through /proc gives a new end of the same pipe.
    const auto self = juce::String ("/proc/self/fd/");
    const int reader = open ((self + juce::String (toChild)).toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = open ((self + juce::String (fromChild)).toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader >= 0 && writer >= 0)
    {
        new ChildWatch (webView, newest->pid, reader, writer); // deletes itself with the web view
        return;
    }
    if (reader >= 0)
        close (reader);
    if (writer >= 0)
        close (writer);
}

} // namespace
#endif

} // namespace marvokin::platform

#if JUCE_LINUX
// Linked in place of waitpid for the plug-in's own code (the link option --wrap=waitpid): when
// an editor closes, JUCE waits for its web view child with waitpid until the child has *exited*,
// retrying without end otherwise. A watched child that a signal ended therefore counts as having
// exited with status 128 + signal; and when there is no such child any more (ECHILD), the status
// reads as a plain exit, which only a caller that ignores the error could see. Can go with the
// watch above.
extern "C" pid_t __real_waitpid (pid_t pid, int* status, int options);

extern "C" pid_t __wrap_waitpid (pid_t pid, int* status, int options)
{
    const auto result = __real_waitpid (pid, status, options);
    if (status == nullptr)
        return result;
    if (result > 0 && WIFSIGNALED (*status) && marvokin::platform::unregisterChild (result))
        *status = W_EXITCODE (128 + WTERMSIG (*status), 0);
    else if (result < 0 && errno == ECHILD)
        *status = W_EXITCODE (0, 0);
    return result;
}
#endif

namespace marvokin::platform
{

void keepWebViewSafe (juce::WebBrowserComponent& webView)
{
#if JUCE_LINUX
    for (const auto* library : { "libjavascriptcoregtk-4.1.so.0", "libwebkit2gtk-4.1.so.0",
                                 "libjavascriptcoregtk-4.0.so.18", "libwebkit2gtk-4.0.so.37" })
        dlopen (library, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    juce::ignoreUnused (webViewChildExitsOnTerminate, webViewChildEndsWithItsHost, webViewChildDeletesItsProgramCopy,
                        webViewUsesExactAdvances);
    watchNewChild (webView);
#else
    juce::ignoreUnused (webView);
#endif
}

void releaseWindowsOfEndedWebViews()
{
#if JUCE_LINUX
    for (auto* watch : ChildWatch::everyWatch())
        watch->releaseWindowIfEnded();
#endif
}

bool webViewIsRunning (const juce::WebBrowserComponent& webView)
{
#if JUCE_LINUX
    const auto* watch = ChildWatch::of (webView);
    return watch == nullptr || (! watch->childHasEnded() && runsAWebProcess (watch->pid()));
#else
    juce::ignoreUnused (webView);
    return true;
#endif
}

} // namespace marvokin::platform
