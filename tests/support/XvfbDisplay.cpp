#include "XvfbDisplay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marvokin::testsupport
{

namespace
{

constexpr int startTimeoutMs = 15000;

} // namespace

XvfbDisplay::XvfbDisplay()
{
    if (const char* display = std::getenv ("DISPLAY"); display != nullptr && *display != '\0')
    {
        available = true;
        return;
    }

    int ready[2];
    if (pipe (ready) != 0)
        return;

    // Everything the child needs is prepared before the fork.
    const std::string fd = std::to_string (ready[1]);
    const char* const argv[] { "Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                               "1920x1200x24", "-nolisten",  "tcp",      "-noreset", nullptr };

    server = fork();
    if (server < 0)
    {
        close (ready[0]);
        close (ready[1]);
        return;
    }

    if (server == 0)
    {
        // The server must not outlive a test that crashes or is killed.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        close (ready[0]);
        if (const int devNull = open ("/dev/null", O_WRONLY); devNull >= 0)
        {
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
        }
        execvp (argv[0], const_cast<char* const*> (argv));
        _exit (127);
    }
    close (ready[1]);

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
        std::fprintf (stderr, "no display: Xvfb did not start\n");
        return;
    }

    setenv ("DISPLAY", (":" + number).c_str(), 1);
    available = true;
}

XvfbDisplay::~XvfbDisplay()
{
    if (server > 0)
    {
        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
    }
}

} // namespace marvokin::testsupport
