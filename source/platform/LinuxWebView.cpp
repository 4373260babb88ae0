#include "LinuxWebView.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
    #include <csignal>
    #include <cstring>
    #include <dlfcn.h>
    #include <fcntl.h>
    #include <unistd.h>
#endif

namespace marvokin::platform
{

#if JUCE_LINUX
namespace
{

/** True in the child process that JUCE starts to run the web view (it loads this module too). */
bool isWebViewChildProcess()
{
    const int fd = open ("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char arguments[4096];
    const auto length = read (fd, arguments, sizeof (arguments) - 1);
    close (fd);
    if (length <= 0)
        return false;
    arguments[length] = 0;

    // The arguments are separated by zero bytes.
    for (ssize_t arg = 0; arg < length; arg += (ssize_t) std::strlen (arguments + arg) + 1)
        if (std::strcmp (arguments + arg, "--juce-gtkwebkitfork-child") == 0)
            return true;
    return false;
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

} // namespace
#endif

void keepWebViewSafe() noexcept
{
#if JUCE_LINUX
    for (const auto* library : { "libjavascriptcoregtk-4.1.so.0", "libwebkit2gtk-4.1.so.0",
                                 "libjavascriptcoregtk-4.0.so.18", "libwebkit2gtk-4.0.so.37" })
        dlopen (library, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    juce::ignoreUnused (webViewChildExitsOnTerminate);
#endif
}

} // namespace marvokin::platform
