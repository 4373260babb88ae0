#pragma once

// The processes running now, as /proc shows them: the web view's workarounds find its child and
// WebKit's processes below it with this, and so do the tests that follow them. No JUCE, so that
// every test suite can use it with its own.

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace marvokin::proctree
{

struct Process
{
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name; // as the kernel keeps it: its first 15 characters
    bool zombie = false;
    long long startTicks = -1; // when it started, in clock ticks since boot
    std::vector<std::string> arguments;
};

/** A file's whole text; an empty string when it cannot be opened or read. Plain reads: a
    /proc file of a process that ends while it is read fails the read (ESRCH), which a file
    stream reports by throwing out of its iterator. */
inline std::string fileText (const std::string& path)
{
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char chunk[4096];
    for (;;)
    {
        const auto n = ::read (fd, chunk, sizeof (chunk));
        if (n > 0)
            text.append (chunk, (size_t) n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
        {
            text.clear();
            break;
        }
    }
    ::close (fd);
    return text;
}

/** One /proc file's text, or an empty string. */
inline std::string procText (pid_t pid, const char* file)
{
    return fileText ("/proc/" + std::to_string (pid) + "/" + file);
}

/** The value of a "Key:\tvalue" line of a status file, or an empty string. */
inline std::string statusField (const std::string& status, const std::string& key)
{
    std::string line ("\n");
    line.append (key).append (":");
    const auto at = status.find (line);
    if (at == std::string::npos)
        return {};
    const auto begin = status.find_first_not_of (" \t", at + key.size() + 2);
    return begin == std::string::npos ? std::string() : status.substr (begin, status.find ('\n', begin) - begin);
}

/** `pid` as /proc shows it now; pid 0 when it is gone. */
inline Process processInfo (pid_t pid)
{
    // "Name:" is the first line: a newline in front lets statusField find every key alike.
    std::string status ("\n");
    status.append (procText (pid, "status"));
    Process process;
    if (status.size() <= 1)
        return process;
    process.pid = pid;
    process.parent = (pid_t) std::atol (statusField (status, "PPid").c_str());
    process.name = statusField (status, "Name");
    process.zombie = statusField (status, "State").rfind ("Z", 0) == 0;
    // The 22nd field of the stat file, counted after the name in parentheses (which may hold
    // spaces): the 20th after it.
    const auto stat = procText (pid, "stat");
    if (const auto nameEnd = stat.rfind (')'); nameEnd != std::string::npos)
    {
        std::istringstream fields (stat.substr (nameEnd + 1));
        std::string field;
        for (int i = 0; i < 20 && fields >> field; ++i)
            if (i == 19)
                process.startTicks = std::atoll (field.c_str());
    }
    const auto commandLine = procText (pid, "cmdline"); // the arguments, each ended by a zero byte
    for (size_t start = 0; start < commandLine.size();)
    {
        const auto end = commandLine.find ('\0', start);
        process.arguments.push_back (commandLine.substr (start, end - start));
        start = end == std::string::npos ? commandLine.size() : end + 1;
    }
    return process;
}

/** Every process running now (zombies included). */
inline std::vector<Process> processes()
{
    std::vector<Process> all;
    if (auto* proc = opendir ("/proc"))
    {
        while (const auto* entry = readdir (proc))
            if (const auto pid = (pid_t) std::atol (entry->d_name); pid > 0)
                if (auto process = processInfo (pid); process.pid != 0)
                    all.push_back (std::move (process));
        closedir (proc);
    }
    return all;
}

/** Every process below `root` (its children, theirs, and so on), children first. */
inline std::vector<Process> descendantsOf (pid_t root, const std::vector<Process>& all = processes())
{
    std::vector<Process> found;
    std::vector<pid_t> parents { root };
    for (size_t i = 0; i < parents.size(); ++i)
        for (const auto& process : all)
            if (process.parent == parents[i])
            {
                found.push_back (process);
                parents.push_back (process.pid);
            }
    return found;
}

} // namespace marvokin::proctree
