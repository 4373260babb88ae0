#include "PrivateDisplay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace marvokin::torture
{

PrivateDisplay::PrivateDisplay()
{
    if (const char* display = std::getenv ("DISPLAY"); display != nullptr && *display != '\0')
        return;

    int fds[2];
    if (pipe (fds) != 0)
        return;

    // Everything the child needs is prepared before the fork.
    const std::string fdText = std::to_string (fds[1]);
    const char* const argv[] { "Xvfb",        "-displayfd", fdText.c_str(), "-screen", "0",
                               "1280x800x24", "-nolisten",  "tcp",          nullptr };

    server = fork();
    if (server == 0)
    {
        close (fds[0]);
        if (const int devNull = open ("/dev/null", O_WRONLY); devNull >= 0)
        {
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
        }
        execvp (argv[0], const_cast<char* const*> (argv));
        _exit (127);
    }
    close (fds[1]);

    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char ch;
    while (server > 0 && read (fds[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    close (fds[0]);

    if (number.empty())
    {
        std::fprintf (stderr, "no display: Xvfb did not start\n");
        return;
    }
    setenv ("DISPLAY", (":" + number).c_str(), 1);
}

PrivateDisplay::~PrivateDisplay()
{
    if (server > 0)
    {
        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
    }
}

} // namespace marvokin::torture
