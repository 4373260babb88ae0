#include "EditorBench.h"
#include "EditorHarness.h"
#include "XvfbDisplay.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

namespace marvokin::bench
{

std::optional<int> runAsWebViewChild (int argc, char** argv)
{
    if (argc < 2 || std::strcmp (argv[1], "--juce-gtkwebkitfork-child") != 0)
        return std::nullopt;
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    return juce_gtkWebkitMain (argc, argv);
}

void startWebViewChildrenFromThisExecutable()
{
    // As for an application: the web view then starts its child by running this executable
    // rather than through a helper that loads a shared library. The function is never called.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
}

std::vector<proctree::Process> webViewProcesses()
{
    std::vector<proctree::Process> found;
    for (auto& process : proctree::descendantsOf (getpid()))
        if (process.name != "Xvfb" && ! process.zombie)
            found.push_back (std::move (process));
    return found;
}

pid_t privateXServer()
{
    for (const auto& process : proctree::descendantsOf (getpid()))
        if (process.name == "Xvfb")
            return process.pid;
    return 0;
}

double cpuSeconds (pid_t pid)
{
    // utime and stime are the 14th and 15th fields of the line, the 12th and 13th after the
    // name in parentheses (which may hold spaces).
    const auto stat = proctree::procText (pid, "stat");
    const auto nameEnd = stat.rfind (')');
    if (nameEnd == std::string::npos)
        return 0.0;
    const auto fields = juce::StringArray::fromTokens (juce::String (stat.substr (nameEnd + 1)).trim(), " ", "");
    if (fields.size() <= 12)
        return 0.0;
    return (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK);
}

double memoryMiB (const std::vector<proctree::Process>& processes)
{
    double kiB = 0.0;
    for (const auto& process : processes)
    {
        const juce::String rollup (proctree::procText (process.pid, "smaps_rollup"));
        kiB += rollup.fromFirstOccurrenceOf ("\nPss:", false, false).trim().getDoubleValue();
    }
    return kiB / 1024.0;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return std::nan ("");
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

int runEditorBenchmark (int argc, char** argv, const std::function<int()>& measure)
{
    if (const auto child = runAsWebViewChild (argc, argv))
        return *child;

    std::signal (SIGPIPE, SIG_IGN);
    const testsupport::XvfbDisplay display;
    if (! display.isAvailable())
        return 1;

    if (! e2e::archiveHoldsBuiltPage())
    {
        std::cerr << "the plug-in was built with the stand-in page: nothing to measure\n";
        return 1;
    }

    startWebViewChildrenFromThisExecutable();
    juce::ScopedJuceInitialiser_GUI juce;
    return measure();
}

} // namespace marvokin::bench
