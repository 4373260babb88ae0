#pragma once

// What the editor's benchmarks share: the web view's child process (this executable started
// again), the processes below this one, and their processor time and memory.

#include "platform/ProcessTree.h"

#include <functional>
#include <optional>
#include <vector>

namespace marvokin::bench
{

/** Runs an editor benchmark's `measure` as every one starts: as the web view's child instead when
    this process was started as one; otherwise with SIGPIPE ignored (the web view's child may end
    first), a display (a private Xvfb when none is set), the built page checked, the web view's
    children started from this executable, and JUCE's message manager running. Gives the exit
    status. */
int runEditorBenchmark (int argc, char** argv, const std::function<int()>& measure);

/** When this process was started as the web view's child, runs that child and gives its exit
    status; otherwise nothing. Call first thing in main(). */
std::optional<int> runAsWebViewChild (int argc, char** argv);

/** Lets the web view start its child by running this executable again (see runAsWebViewChild).
    Call before JUCE is initialised. */
void startWebViewChildrenFromThisExecutable();

/** Every process below this one except the X server: the web view's child and WebKit's
    processes. */
std::vector<proctree::Process> webViewProcesses();

/** The private X server below this one, if there is one (pid 0 otherwise). */
pid_t privateXServer();

/** The processor time a process has used so far, user and system, in seconds (0 once it has
    gone). */
double cpuSeconds (pid_t pid);

/** The proportional set size of the given processes, in MiB. */
double memoryMiB (const std::vector<proctree::Process>& processes);

/** The median of `values` (NaN for none). */
double median (std::vector<double> values);

} // namespace marvokin::bench
