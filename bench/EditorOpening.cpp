// How long the editor takes to open: from the processor's createEditor to the page's first frame
// with the whole panel on it (fonts loaded, settings in, controls placed), over ten openings in
// the real web view on an X display (a private Xvfb when DISPLAY is unset). Prints each opening's
// stages and the median of the ten; it asserts nothing.

#include "EditorHarness.h"
#include "XvfbDisplay.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sys/prctl.h>
#include <vector>

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

namespace
{
constexpr int kOpenings = 10;
constexpr int kTimeoutMs = 20000;

/** Milliseconds after createEditor of each stage of one opening. */
struct Opening
{
    double constructed = 0.0; // the editor and its web view's child process exist
    double navigation = 0.0;  // the page's navigation started (its time origin)
    double parsed = 0.0;      // the document is parsed; its script runs next
    double script = 0.0;      // the page's script has started
    double fonts = 0.0;       // the panel's fonts are loaded
    double settings = 0.0;    // the stored settings (output link, presets) are in
    double render = 0.0;      // fonts and settings are in, rendering starts
    double firstFrame = 0.0;  // the first frame with the panel has been drawn
};

/** The page's timeline once its first frame is out, as JSON, or an empty string before that. */
const char* const kTimelineScript =
    "(() => { const m = performance.getEntriesByName('marvokin-first-frame')[0];"
    " if (m === undefined) return '';"
    " const n = performance.getEntriesByType('navigation')[0];"
    " return JSON.stringify({ origin: performance.timeOrigin, parsed: n.domInteractive,"
    " script: performance.getEntriesByName('marvokin-script')[0].startTime,"
    " fonts: performance.getEntriesByName('marvokin-fonts')[0].startTime,"
    " settings: performance.getEntriesByName('marvokin-settings')[0].startTime,"
    " render: performance.getEntriesByName('marvokin-render')[0].startTime, frame: m.startTime }); })()";

bool measure (MarvokinProcessor& processor, Opening& opening)
{
    marvokin::e2e::ShownEditor shown (processor);
    if (shown.editor().getNumChildComponents() == 0 || marvokin::e2e::findWebView (shown.editor()) == nullptr)
        return false;

    juce::var timeline;
    const bool done = marvokin::e2e::runUntil (
        [&]
        {
            const auto r = marvokin::e2e::evaluate (shown.webView(), kTimelineScript, 2000);
            if (! r.value.has_value() || r.value->toString().isEmpty())
                return false;
            timeline = juce::JSON::parse (r.value->toString());
            return true;
        },
        kTimeoutMs);
    if (! done)
        return false;

    const double created = shown.createdAtMs(), origin = timeline["origin"];
    opening.constructed = shown.constructedAtMs() - created;
    opening.navigation = origin - created;
    opening.parsed = origin + (double) timeline["parsed"] - created;
    opening.script = origin + (double) timeline["script"] - created;
    opening.fonts = origin + (double) timeline["fonts"] - created;
    opening.settings = origin + (double) timeline["settings"] - created;
    opening.render = origin + (double) timeline["render"] - created;
    opening.firstFrame = origin + (double) timeline["frame"] - created;
    return true;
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
    std::cout << std::fixed << std::setprecision (0)
              << "opening  constructed  navigation  parsed  script   fonts  settings  render  first frame   (ms after "
                 "createEditor)\n";
    for (int i = 0; i < kOpenings; ++i)
    {
        Opening o;
        if (! measure (processor, o))
        {
            std::cerr << "opening " << i + 1 << ": no first frame within " << kTimeoutMs << " ms\n";
            return 1;
        }
        std::cout << std::setw (7) << i + 1 << std::setw (13) << o.constructed << std::setw (12) << o.navigation
                  << std::setw (8) << o.parsed << std::setw (8) << o.script << std::setw (8) << o.fonts
                  << std::setw (10) << o.settings << std::setw (8) << o.render << std::setw (13) << o.firstFrame
                  << "\n";
        openings.push_back (o);
    }

    const auto medianOf = [&] (double Opening::*stage)
    {
        std::vector<double> values;
        for (const auto& o : openings)
            values.push_back (o.*stage);
        return median (values);
    };
    std::cout << " median" << std::setw (13) << medianOf (&Opening::constructed) << std::setw (12)
              << medianOf (&Opening::navigation) << std::setw (8) << medianOf (&Opening::parsed) << std::setw (8)
              << medianOf (&Opening::script) << std::setw (8) << medianOf (&Opening::fonts) << std::setw (10)
              << medianOf (&Opening::settings) << std::setw (8) << medianOf (&Opening::render) << std::setw (13)
              << medianOf (&Opening::firstFrame) << "\n"
              << "editor opening, createEditor to first frame, median of " << kOpenings << ": "
              << medianOf (&Opening::firstFrame) << " ms\n";
    return 0;
}
