#include "VirtualDisplay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marvokin::e2e
{

namespace
{

pid_t serverPid = 0;

void stopServer()
{
    if (serverPid > 0)
    {
        kill (serverPid, SIGTERM);
        waitpid (serverPid, nullptr, 0);
        serverPid = 0;
    }
}

constexpr int startTimeoutMs = 15000;

} // namespace

bool ensureDisplay()
{
    if (const char* display = std::getenv ("DISPLAY"); display != nullptr && *display != 0)
        return true;

    int ready[2];
    if (pipe (ready) != 0)
        return false;

    const pid_t pid = fork();
    if (pid < 0)
        return false;

    if (pid == 0)
    {
        // The server must not outlive a test that crashes or is killed.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        close (ready[0]);
        const std::string fd = std::to_string (ready[1]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                "-noreset", static_cast<char*> (nullptr));
        _exit (127);
    }

    close (ready[1]);
    serverPid = pid;
    std::atexit (stopServer);

    // Xvfb writes the display number it took, then a newline, once it accepts clients.
    std::string number;
    pollfd pfd { ready[0], POLLIN, 0 };
    while (poll (&pfd, 1, startTimeoutMs) > 0)
    {
        char c = 0;
        if (read (ready[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close (ready[0]);

    if (number.empty())
    {
        std::fprintf (stderr, "could not start Xvfb\n");
        stopServer();
        return false;
    }

    setenv ("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

} // namespace marvokin::e2e
