// What the open editor costs the machine: the processor time of this process (the host: the
// editor on its message thread and, while playing, the audio thread), the web view's child and
// WebKit's processes, over 20 s with the editor open in the real web view on an X display (a
// private Xvfb when DISPLAY is unset, where WebKit draws in software: the harsher case). Twice:
// idle (no audio processed, as in the standalone application without a device) and playing (a
// driven programme through the processor in real time, so that the meters, the operating point,
// the readout, the history and the loudness move). Prints each process's share of one core and
// their sum; asserts nothing.

#include "EditorBench.h"
#include "EditorHarness.h"
#include "SetParameter.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int kMeasureMs = 20000;
constexpr int kSettleMs = 2000; // after the first frame, before measuring
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

/** Runs the message loop for `ms`, sleeping while nothing comes (the harness's own loop polls,
    which would count here). */
void runMessageLoopFor (int ms)
{
    bool done = false;
    juce::Timer::callAfterDelay (ms, [&done] { done = true; });
    while (! done)
        juce::detail::dispatchNextMessageOnSystemQueue (false);
}

/** Calls the processor with a programme in real time on a thread of its own while it lives: a
    bass hit every half second over a quiet bed, peaking near full scale. */
class Player
{
public:
    explicit Player (MarvokinProcessor& p) :
        processor (p),
        thread ([this] { run(); })
    {
    }

    ~Player()
    {
        stop = true;
        thread.join();
    }

    /** Processor time the audio thread has used, in seconds (final once the player is gone). */
    double cpuSeconds() const { return threadSeconds.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, kBlockSize);
        juce::MidiBuffer midi;
        juce::Random random (26);
        const auto period = std::chrono::duration<double> (kBlockSize / kSampleRate);
        auto next = std::chrono::steady_clock::now();
        long long sample = 0;
        while (! stop)
        {
            for (int i = 0; i < kBlockSize; ++i, ++sample)
            {
                const double t = (double) sample / kSampleRate;
                const double sinceHit = std::fmod (t, 0.5);
                const double hit =
                    0.8 * std::exp (-sinceHit / 0.12) * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t);
                const double bed = 0.05 * (random.nextDouble() * 2.0 - 1.0);
                block.setSample (0, i, (float) (hit + bed));
                block.setSample (1, i, (float) (hit - bed));
            }
            processor.processBlock (block, midi);

            timespec now {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
            threadSeconds = (double) now.tv_sec + (double) now.tv_nsec * 1e-9;

            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    MarvokinProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<double> threadSeconds { 0.0 };
    std::thread thread;
};

/** Which of the processes it is, for the printout. */
std::string role (const marvokin::proctree::Process& process)
{
    if (process.name.rfind ("WebKitWebProces", 0) == 0)
        return "WebKit's web process";
    if (process.name.rfind ("WebKitNetworkPr", 0) == 0)
        return "WebKit's network process";
    if (process.arguments.size() > 1 && process.arguments[1] == "--juce-gtkwebkitfork-child")
        return "the web view's child";
    return process.name;
}

/** Measures the share of one core that each process uses over kMeasureMs; `player`, when
    given, is the audio thread's share within this process. Prints them and gives the total. */
double measure (const char* what, const Player* player)
{
    const auto xServer = marvokin::bench::privateXServer();
    const auto processes = marvokin::bench::webViewProcesses();
    std::map<pid_t, double> before;
    before[getpid()] = marvokin::bench::cpuSeconds (getpid());
    for (const auto& process : processes)
        before[process.pid] = marvokin::bench::cpuSeconds (process.pid);
    const double xBefore = xServer != 0 ? marvokin::bench::cpuSeconds (xServer) : 0.0;
    const double audioBefore = player != nullptr ? player->cpuSeconds() : 0.0;
    const auto start = std::chrono::steady_clock::now();

    runMessageLoopFor (kMeasureMs);

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto share = [&] (double used) { return 100.0 * used / seconds; };
    const auto shareOf = [&] (pid_t pid) { return share (marvokin::bench::cpuSeconds (pid) - before[pid]); };

    std::cout << std::fixed << std::setprecision (1) << what << ", " << kMeasureMs / 1000 << " s:\n";
    double total = shareOf (getpid());
    std::cout << "  this process (the host, the editor)    " << std::setw (5) << total << " %";
    if (player != nullptr)
        std::cout << "  (the audio thread " << share (player->cpuSeconds() - audioBefore) << " %)";
    std::cout << "\n";
    for (const auto& process : processes)
    {
        const double used = shareOf (process.pid);
        total += used;
        std::cout << "  " << std::left << std::setw (38) << role (process) << std::right << std::setw (5) << used
                  << " %\n";
    }
    std::cout << "  all of them                            " << std::setw (5) << total << " % of a core\n";
    if (xServer != 0)
        std::cout << "  (the private X server besides          " << std::setw (5)
                  << share (marvokin::bench::cpuSeconds (xServer) - xBefore) << " %)\n";
    return total;
}

int runBenchmark()
{
    MarvokinProcessor processor;
    processor.setPlayConfigDetails (2, 2, kSampleRate, kBlockSize);
    processor.prepareToPlay (kSampleRate, kBlockSize);
    // Into the ceiling, so that the readout and the history show reduction.
    marvokin::testsupport::setParameter (processor.apvts, "drive_db", 12.0f);

    marvokin::e2e::ShownEditor shown (processor);
    if (! shown.waitForPage())
    {
        std::cerr << "the page did not load\n";
        return 1;
    }
    runMessageLoopFor (kSettleMs);

    const double idle = measure ("the editor open, idle (no audio)", nullptr);
    double playing = 0.0;
    {
        const Player player (processor);
        runMessageLoopFor (kSettleMs);
        playing = measure ("the editor open, playing a driven programme", &player);
    }
    std::cout << std::setprecision (1) << "open editor, idle: " << idle << " % of a core; playing: " << playing
              << " % of a core\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    return marvokin::bench::runEditorBenchmark (argc, argv, runBenchmark);
}
