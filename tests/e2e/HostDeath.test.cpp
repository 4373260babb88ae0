// A host that dies with the editor open leaves nothing running: the web view's helper process and
// WebKit's processes below it end within a moment of the host's end, however it ends (SIGKILL, as
// a crash; SIGTERM, as a logout), and JUCE's temporary copy of the helper program is gone. The
// standalone application quits on SIGTERM, SIGINT and SIGHUP as its window's close button does,
// its settings saved. A helper started by a host that had already died, or whose pipe from its
// host closes, ends as well.
//
// The hosts run as children of this test, which adopts the processes they leave (it is a child
// subreaper), so that whatever is left can be seen, measured and ended.
#include "platform/ProcessTree.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using marvokin::proctree::Process;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Starting a host with its editor takes a few seconds, far more on a loaded machine.
constexpr auto startTimeout = std::chrono::seconds (90);
// How long after its host's end the web view's processes may still run: they end within about
// half a second on a quiet machine; WebKit's own processes end once they notice their connection
// closed, which at a load of 7 to 11 on two cores once took over two seconds.
constexpr auto endTimeout = std::chrono::seconds (10);
// How long the standalone application may take to quit when asked.
constexpr auto quitTimeout = std::chrono::seconds (30);

constexpr const char* webViewFlag = "--juce-gtkwebkitfork-child";
// The kernel keeps the first 15 characters of the name "WebKitWebProcess".
constexpr const char* webProcessName = "WebKitWebProces";
// JUCE writes the helper program that a plug-in's web view runs to a temporary file ending so.
constexpr const char* helperCopySuffix = "_juce_linux_subprocess";

/** A folder of its own for one test, removed with everything in it. */
struct Folder
{
    Folder()
    {
        std::string name = (fs::temp_directory_path() / "marvokin-host-death-XXXXXX").string();
        path = mkdtemp (name.data()) != nullptr ? fs::path (name) : fs::path();
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all (path, ignored);
    }
    fs::path path;
};

bool isRunning (pid_t pid)
{
    const auto process = marvokin::proctree::processInfo (pid);
    return process.pid != 0 && ! process.zombie;
}

/** Collects those of `pids` that have ended and were adopted by this test. */
void reap (const std::vector<pid_t>& pids)
{
    for (auto pid : pids)
        waitpid (pid, nullptr, WNOHANG);
}

/** CPU time used by `pid` so far, in clock ticks (user and system: fields 14 and 15 of its stat,
    counted after the name in parentheses). */
long long cpuTicks (pid_t pid)
{
    const auto stat = marvokin::proctree::procText (pid, "stat");
    std::istringstream fields (stat.substr (stat.rfind (')') + 1));
    std::vector<std::string> field { std::istream_iterator<std::string> (fields), {} };
    return field.size() > 12 ? std::atoll (field[11].c_str()) + std::atoll (field[12].c_str()) : 0;
}

/** The processes of `ours` still running, as "name (pid) at N % of a core" measured over half a
    second; empty when none is. */
std::string leftRunning (const std::vector<Process>& ours)
{
    std::vector<std::pair<Process, long long>> running;
    for (const auto& process : ours)
        if (isRunning (process.pid))
            running.emplace_back (process, cpuTicks (process.pid));
    if (running.empty())
        return {};
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    std::string text;
    for (const auto& [process, before] : running)
        text += process.name + " (" + std::to_string (process.pid) + ") at "
            + std::to_string ((cpuTicks (process.pid) - before) * 200 / sysconf (_SC_CLK_TCK)) + " % of a core; ";
    return text;
}

/** Ends every process left below this test but its X server: what a host, or a failed test,
    left running (the test adopts the orphans of its hosts). */
void endAllLeft()
{
    std::vector<pid_t> pids;
    for (const auto& process : marvokin::proctree::descendantsOf (getpid()))
        if (process.name != "Xvfb")
        {
            kill (process.pid, SIGKILL);
            pids.push_back (process.pid);
        }
    reap (pids);
}

/** Waits up to `timeout` for `done`. */
template <typename Condition>
bool waitFor (Condition done, Clock::duration timeout)
{
    const auto end = Clock::now() + timeout;
    while (! done())
    {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

/** A program run as this test's child, with HOME and TMPDIR in `folder` and its output in a log
    there. Killed, if it still runs, when this goes. */
class Child
{
public:
    Child (const std::vector<std::string>& command, const fs::path& folder) :
        logFile (folder / "log")
    {
        std::vector<char*> argv;
        for (const auto& argument : command)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);
        const auto home = folder.string();
        const auto log = logFile.string();

        pid = fork();
        if (pid == 0)
        {
            setenv ("HOME", home.c_str(), 1);
            setenv ("TMPDIR", home.c_str(), 1);
            unsetenv ("XDG_CONFIG_HOME");
            if (const int out = open (log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); out >= 0)
            {
                dup2 (out, STDOUT_FILENO);
                dup2 (out, STDERR_FILENO);
            }
            execv (argv[0], argv.data());
            _exit (127);
        }
    }

    ~Child()
    {
        if (pid > 0 && ! ended)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    /** Waits up to `timeout` for the program to end; gives whether it did. */
    bool waitForEnd (Clock::duration timeout)
    {
        waitFor (
            [&]
            {
                ended = ended || waitpid (pid, &status, WNOHANG) == pid;
                return ended;
            },
            timeout);
        return ended;
    }

    bool exitedNormally() const { return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0; }
    std::string howItEnded() const
    {
        if (! ended)
            return "still running";
        return WIFEXITED (status) ? "exited with status " + std::to_string (WEXITSTATUS (status))
                                  : std::string ("ended by SIG") + sigabbrev_np (WTERMSIG (status));
    }
    std::string log() const { return marvokin::proctree::fileText (logFile); }

    pid_t pid = -1;
    bool ended = false;
    int status = 0;

private:
    fs::path logFile;
};

/** The web view's processes below `host` once its page has a WebKit web process: the helper
    first, then WebKit's processes; empty if that does not happen in time. */
std::vector<Process> webViewProcessesOf (const Child& host)
{
    std::vector<Process> below;
    waitFor (
        [&]
        {
            below = marvokin::proctree::descendantsOf (host.pid);
            return std::any_of (below.begin(), below.end(), [] (auto& p) { return p.name == webProcessName; });
        },
        startTimeout);
    const auto helper = std::find_if (
        below.begin(), below.end(),
        [] (auto& p) { return std::find (p.arguments.begin(), p.arguments.end(), webViewFlag) != p.arguments.end(); });
    if (helper == below.end()
        || std::none_of (below.begin(), below.end(), [] (auto& p) { return p.name == webProcessName; }))
        return {};
    std::rotate (below.begin(), helper, helper + 1);
    return below;
}

/** Whether `folder` still holds a temporary copy of JUCE's helper program. */
bool holdsAHelperCopy (const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator (folder))
        if (entry.path().filename().string().find (helperCopySuffix) != std::string::npos)
            return true;
    return false;
}

struct Host
{
    const char* name;
    std::vector<std::string> command;
};

const Host vst3Host { "the VST3 test host with the editor open", { MARVOKIN_EDITOR_HOST } };
// The program it starts holds the host's end of the pipe to the web view's helper open past the
// host's end; it is the host's, not the web view's, and left out of what must end.
const Host vst3HostWithAProgram { "the VST3 test host with the editor open and a program it started",
                                  { MARVOKIN_EDITOR_HOST, "--start-a-program" } };
constexpr const char* hostsProgram = "sleep";
const Host standalone { "the standalone application", { MARVOKIN_STANDALONE } };

struct Death
{
    const Host* host;
    int signal;
};

std::string describe (const Death& death)
{
    return std::string (death.host->name) + ", ended by SIG" + sigabbrev_np (death.signal);
}

void PrintTo (const Death& death, std::ostream* out)
{
    *out << describe (death);
}

class HostDeath : public testing::TestWithParam<Death>
{
};

/** The two pipes between a host and the web view's helper, and the helper's ends as its arguments
    (made before any fork: the child of a threaded process allocates nothing). */
struct HelperPipes
{
    int fromHost[2] { -1, -1 }, toHost[2] { -1, -1 };
    bool opened = pipe (fromHost) == 0 && pipe (toHost) == 0;
    std::string readEnd = std::to_string (fromHost[0]), writeEnd = std::to_string (toHost[1]);

    /** In a forked child: closes the host's ends and becomes the web view's helper. */
    [[noreturn]] void becomeHelper() const
    {
        close (fromHost[1]);
        close (toHost[0]);
        const char* argv[] { MARVOKIN_STANDALONE, webViewFlag, readEnd.c_str(), writeEnd.c_str(), nullptr };
        execv (argv[0], const_cast<char**> (argv));
        _exit (127);
    }

    /** In the host: closes the helper's ends. */
    void closeHelpersEnds() const
    {
        close (fromHost[0]);
        close (toHost[1]);
    }
};

/** The pid a process in between wrote to `report` (its write end closed here first). */
pid_t reportedHelper (const int report[2])
{
    close (report[1]);
    pid_t helper = 0;
    if (read (report[0], &helper, sizeof (helper)) != (ssize_t) sizeof (helper))
        helper = 0;
    close (report[0]);
    return helper;
}

/** True once `helper` waits on its pipe from the host for its first message. */
bool waitsOnItsPipe (pid_t helper)
{
    return marvokin::proctree::procText (helper, "wchan").find ("pipe_read") != std::string::npos;
}

/** Expects `helper` to end (and reaps it) within `timeout`; ends whatever is left either way. */
void expectEnds (pid_t helper, Clock::duration timeout)
{
    const auto ended = waitFor (
        [&]
        {
            reap ({ helper });
            return ! isRunning (helper);
        },
        timeout);
    const std::vector<Process> ours { marvokin::proctree::processInfo (helper) };
    EXPECT_TRUE (ended) << "left running: " << leftRunning (ours);
    endAllLeft();
}

} // namespace

TEST_P (HostDeath, LeavesNoProcessBehind)
{
    const auto death = GetParam();
    SCOPED_TRACE (describe (death));
    Folder folder;
    Child host (death.host->command, folder.path);
    const auto ours = webViewProcessesOf (host);
    ASSERT_FALSE (ours.empty()) << "no web view with a WebKit web process appeared; the host's output:\n" << host.log();

    ASSERT_EQ (kill (host.pid, death.signal), 0);
    ASSERT_TRUE (host.waitForEnd (quitTimeout)) << "the host did not end";

    std::vector<Process> mustEnd;
    std::vector<pid_t> pids;
    for (const auto& process : ours)
        if (process.name != hostsProgram)
        {
            mustEnd.push_back (process);
            pids.push_back (process.pid);
        }
    const bool allEnded = waitFor (
        [&]
        {
            reap (pids);
            return std::none_of (pids.begin(), pids.end(), isRunning);
        },
        endTimeout);
    EXPECT_TRUE (allEnded) << "left running " << std::chrono::seconds (endTimeout).count()
                           << " s after the host ended: " << leftRunning (mustEnd);
    endAllLeft();
    EXPECT_FALSE (holdsAHelperCopy (folder.path))
        << "JUCE's copy of its helper program is left in the temporary folder";
}

INSTANTIATE_TEST_SUITE_P (Hosts, HostDeath,
                          testing::Values (Death { &vst3Host, SIGKILL }, Death { &vst3Host, SIGTERM },
                                           Death { &vst3HostWithAProgram, SIGKILL }, Death { &standalone, SIGKILL },
                                           Death { &standalone, SIGTERM }),
                          [] (const auto& info)
                          {
                              const auto* host = info.param.host;
                              return std::string (host == &vst3Host                   ? "Vst3Host"
                                                      : host == &vst3HostWithAProgram ? "Vst3HostWithAProgram"
                                                                                      : "Standalone")
                                  + sigabbrev_np (info.param.signal);
                          });

// As the window's close button does: the settings (with the plug-in's state) are saved, and the
// application exits normally.
TEST (Standalone, QuitsOnTerminationSignalsAsItsCloseButtonDoes)
{
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (std::string ("SIG") + sigabbrev_np (signal));
        Folder folder;
        Child app ({ MARVOKIN_STANDALONE }, folder.path);
        const auto ours = webViewProcessesOf (app);
        ASSERT_FALSE (ours.empty()) << "the application showed no page; its output:\n" << app.log();

        ASSERT_EQ (kill (app.pid, signal), 0);
        ASSERT_TRUE (app.waitForEnd (quitTimeout)) << "the application did not quit";
        EXPECT_TRUE (app.exitedNormally()) << app.howItEnded() << "; its output:\n" << app.log();
        const auto settings = marvokin::proctree::fileText (folder.path / ".config" / "Marvokin.settings");
        EXPECT_NE (settings.find ("filterState"), std::string::npos) << "the plug-in's state was not saved:\n"
                                                                     << settings;
        endAllLeft();
    }
}

// The helper's host died before the helper had started: nothing will ever ask it to quit or
// signal it, and its pipe from the host is closed from the start. A process in between starts the
// helper and dies; the helper runs only once it has been orphaned.
TEST (WebViewHelper, EndsWhenItsHostDiedBeforeItStarted)
{
    const HelperPipes pipes;
    int report[2];
    ASSERT_TRUE (pipes.opened);
    ASSERT_EQ (pipe2 (report, O_CLOEXEC), 0);

    const pid_t host = fork();
    if (host == 0)
    {
        const pid_t helper = fork();
        if (helper == 0)
        {
            while (getppid() == host)
                usleep (1000);
            pipes.becomeHelper();
        }
        [[maybe_unused]] const auto written = write (report[1], &helper, sizeof (helper));
        _exit (0);
    }
    pipes.closeHelpersEnds();
    close (pipes.fromHost[1]);
    const pid_t helper = reportedHelper (report);
    ASSERT_NE (helper, 0);
    waitpid (host, nullptr, 0);

    expectEnds (helper, std::chrono::seconds (10));
    close (pipes.toHost[0]);
}

// The host dies while another process holds its end of the pipe to the helper open (a program the
// host started inherits it): the pipe never reads as closed, yet the helper must end with its host.
// Here this test holds that end; a process in between is the helper's host.
TEST (WebViewHelper, EndsWhenItsHostDiesThoughThePipeStaysOpen)
{
    const HelperPipes pipes;
    int report[2];
    ASSERT_TRUE (pipes.opened);
    ASSERT_EQ (pipe2 (report, O_CLOEXEC), 0);

    const pid_t host = fork();
    if (host == 0)
    {
        const pid_t helper = fork();
        if (helper == 0)
            pipes.becomeHelper();
        [[maybe_unused]] const auto written = write (report[1], &helper, sizeof (helper));
        for (;;)
            pause();
    }
    pipes.closeHelpersEnds();
    const pid_t helper = reportedHelper (report);
    ASSERT_NE (helper, 0);

    // End the host once the helper waits on the pipe for its first message.
    EXPECT_TRUE (waitFor ([&] { return waitsOnItsPipe (helper); }, startTimeout));
    kill (host, SIGKILL);
    waitpid (host, nullptr, 0);

    expectEnds (helper, endTimeout);
    close (pipes.fromHost[1]);
    close (pipes.toHost[0]);
}

// The host lives on but closes its end of the pipe to the helper: the helper has nothing more to
// do and must end rather than read the closed pipe without end.
TEST (WebViewHelper, EndsWhenThePipeFromItsHostCloses)
{
    const HelperPipes pipes;
    ASSERT_TRUE (pipes.opened);

    const pid_t helper = fork();
    if (helper == 0)
        pipes.becomeHelper();
    pipes.closeHelpersEnds();

    // Close the pipe once the helper waits on it for its first message.
    EXPECT_TRUE (waitFor ([&] { return waitsOnItsPipe (helper); }, startTimeout));
    close (pipes.fromHost[1]);

    expectEnds (helper, endTimeout);
    close (pipes.toHost[0]);
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();
    // Processes that the hosts leave behind become this test's, to be seen and ended here.
    prctl (PR_SET_CHILD_SUBREAPER, 1);
    const marvokin::testsupport::XvfbDisplay display;
    if (! display.isAvailable())
        return 1;
    return RUN_ALL_TESTS();
}
