// How long the editor takes to open: from the processor's createEditor to the page's first frame
// with the whole panel on it (fonts loaded, settings in, controls placed), over ten openings in
// the real web view on an X display (a private Xvfb when DISPLAY is unset). The first opening
// starts the web view and loads the page; each later one takes over the page the previous editor
// left. Prints each opening's stages and the median of the ten; it asserts nothing.

#include "EditorHarness.h"
#include "platform/ProcessTree.h"
#include "XvfbDisplay.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <string>
#include <utility>
#include <vector>
#include <sys/prctl.h>
#include <unistd.h>

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

namespace
{
constexpr int kOpenings = 10;
constexpr int kTimeoutMs = 20000;

/** Milliseconds after createEditor of each stage of one opening; NaN where the opening has no
    such stage (a kept page is not loaded again, and a new one gets no "reopen"). */
struct Opening
{
    double constructed = 0.0; // the editor exists (with a new page: its web view's process too)
    double navigation = 0.0;  // the page's navigation started (its time origin)
    double parsed = 0.0;      // the document is parsed; its script runs next
    double script = 0.0;      // the page's script has started
    double reopen = 0.0;      // the kept page got the new editor's start-up data
    double fonts = 0.0;       // the panel's fonts are loaded
    double settings = 0.0;    // the stored settings (output link, presets) are in
    double render = 0.0;      // fonts and settings are in, rendering starts
    double firstFrame = 0.0;  // the first frame with the panel has been drawn
};

/** The page's timeline once its first frame is out, as JSON (a stage it has not marked as null),
    or an empty string before that. The page's clock runs from its time origin, that of its
    navigation; marks left by a previous editor are gone once the page has taken the new one's
    start-up data. */
const char* const kTimelineScript =
    "(() => { const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;"
    " if (at('marvokin-first-frame') === null) return '';"
    " return JSON.stringify({ origin: performance.timeOrigin,"
    " parsed: performance.getEntriesByType('navigation')[0].domInteractive, script: at('marvokin-script'),"
    " reopen: at('marvokin-reopen'), fonts: at('marvokin-fonts'), settings: at('marvokin-settings'),"
    " render: at('marvokin-render'), frame: at('marvokin-first-frame') }); })()";

bool measure (MarvokinProcessor& processor, Opening& opening)
{
    marvokin::e2e::ShownEditor shown (processor);
    if (shown.editor().getNumChildComponents() == 0 || marvokin::e2e::findWebView (shown.editor()) == nullptr)
        return false;

    const double created = shown.createdAtMs();
    juce::var timeline;
    const bool done = marvokin::e2e::runUntil (
        [&]
        {
            const auto r = marvokin::e2e::evaluate (shown.webView(), kTimelineScript, 2000);
            if (! r.value.has_value() || r.value->toString().isEmpty())
                return false;
            timeline = juce::JSON::parse (r.value->toString());
            // Until the kept page has taken the new start-up data, its marks are the previous
            // opening's, all from before this editor was asked for.
            return (double) timeline["origin"] + (double) timeline["frame"] >= created;
        },
        kTimeoutMs);
    if (! done)
        return false;

    const double origin = timeline["origin"];
    const auto stage = [&] (const char* name)
    {
        const auto& at = timeline[name];
        return at.isVoid() || at.isUndefined() ? std::nan ("") : origin + (double) at - created;
    };
    opening.constructed = shown.constructedAtMs() - created;
    opening.navigation = origin - created;
    opening.parsed = stage ("parsed");
    opening.script = stage ("script");
    opening.reopen = stage ("reopen");
    opening.fonts = stage ("fonts");
    opening.settings = stage ("settings");
    opening.render = stage ("render");
    opening.firstFrame = stage ("frame");
    if (! std::isnan (opening.reopen)) // a kept page: its navigation was an earlier opening's
        opening.navigation = opening.parsed = std::nan ("");
    return true;
}

/** Every process below this one except the X server: the web view's processes. */
std::vector<int> webViewProcesses()
{
    std::vector<int> pids;
    for (const auto& process : marvokin::proctree::descendantsOf (getpid()))
        if (process.name != "Xvfb")
            pids.push_back (process.pid);
    return pids;
}

/** Their proportional set size, in MiB. */
double memoryMiB (const std::vector<int>& processes)
{
    double kiB = 0.0;
    for (const auto pid : processes)
    {
        const auto rollup = juce::File ("/proc/" + juce::String (pid) + "/smaps_rollup").loadFileAsString();
        kiB += rollup.fromFirstOccurrenceOf ("\nPss:", false, false).trim().getDoubleValue();
    }
    return kiB / 1024.0;
}

/** The processor time they have used, in seconds (user and system, from /proc/<pid>/stat). */
double cpuSeconds (const std::vector<int>& processes)
{
    double ticks = 0.0;
    for (const auto pid : processes)
    {
        // The fields after the name in parentheses (which may hold spaces): utime and stime are
        // the 14th and 15th of the line, the 12th and 13th after the name.
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto fields =
            juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() > 12)
            ticks += fields[11].getDoubleValue() + fields[12].getDoubleValue();
    }
    return ticks / (double) sysconf (_SC_CLK_TCK);
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}
} // namespace

int main (int argc, char** argv)
{
    // The web view's engine runs in a child process started by running this executable again.
    if (argc >= 2 && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        return juce_gtkWebkitMain (argc, argv);
    }

    std::signal (SIGPIPE, SIG_IGN);
    const marvokin::testsupport::XvfbDisplay display;
    if (! display.isAvailable())
        return 1;

    if (! marvokin::e2e::archiveHoldsBuiltPage())
    {
        std::cerr << "the plug-in was built with the stand-in page: nothing to measure\n";
        return 1;
    }

    // Lets the web view start its child by running this executable (see above).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;

    MarvokinProcessor processor;
    std::vector<Opening> openings;
    const std::vector<std::pair<const char*, double Opening::*>> columns {
        { "constructed", &Opening::constructed }, { "navigation", &Opening::navigation },
        { "parsed", &Opening::parsed },           { "script", &Opening::script },
        { "reopen", &Opening::reopen },           { "fonts", &Opening::fonts },
        { "settings", &Opening::settings },       { "render", &Opening::render },
        { "first frame", &Opening::firstFrame },
    };
    const auto printRow = [&] (const char* label, const std::function<double (double Opening::*)>& value)
    {
        std::cout << std::setw (7) << label;
        for (const auto& [name, stage] : columns)
        {
            const auto v = value (stage);
            std::cout << std::setw ((int) std::strlen (name) + 2);
            if (std::isnan (v))
                std::cout << "-";
            else if (v < 0.5) // the page's clock may run a fraction of a millisecond apart
                std::cout << 0.0;
            else
                std::cout << v;
        }
        std::cout << "\n";
    };

    std::cout << std::fixed << std::setprecision (0) << "opening";
    for (const auto& column : columns)
        std::cout << "  " << column.first;
    std::cout << "   (ms after createEditor)\n";
    for (int i = 0; i < kOpenings; ++i)
    {
        Opening o;
        if (! measure (processor, o))
        {
            std::cerr << "opening " << i + 1 << ": no first frame within " << kTimeoutMs << " ms\n";
            return 1;
        }
        printRow (std::to_string (i + 1).c_str(), [&] (double Opening::*stage) { return o.*stage; });
        openings.push_back (o);
    }

    // The median of a stage over the openings [from, to) that have it.
    const auto medianOf = [&] (double Opening::*stage, size_t from = 0, size_t to = kOpenings)
    {
        std::vector<double> values;
        for (size_t i = from; i < to; ++i)
            if (! std::isnan (openings[i].*stage))
                values.push_back (openings[i].*stage);
        return values.empty() ? std::nan ("") : median (values);
    };
    printRow ("median", [&] (double Opening::*stage) { return medianOf (stage); });
    std::cout << "editor opening, createEditor to first frame, median of " << kOpenings << ": "
              << medianOf (&Opening::firstFrame) << " ms\n"
              << "  the first (a new web view loading the page): " << openings[0].firstFrame
              << " ms; the later ones (the page kept from the previous editor), median of " << kOpenings - 1 << ": "
              << medianOf (&Opening::firstFrame, 1) << " ms\n";

    // The last editor is closed: its page is kept, hidden, until the next opening.
    const auto kept = webViewProcesses();
    const auto before = cpuSeconds (kept);
    constexpr int idleMs = 3000;
    marvokin::e2e::runFor (idleMs);
    std::cout << std::setprecision (1) << "the kept page's processes, while no editor shows it: " << memoryMiB (kept)
              << " MiB (proportional set size), " << (cpuSeconds (kept) - before) * 100000.0 / idleMs
              << " % of a core over " << idleMs / 1000 << " s\n";
    return 0;
}
