// How long the editor takes to open: from the processor's createEditor to the page's first frame
// with the whole panel on it (fonts loaded, settings in, controls placed), in the real web view on
// an X display (a private Xvfb when DISPLAY is unset). First ten openings in a row: the first
// starts the web view and loads the page; each later one takes over the page the previous editor
// left. Prints each opening's stages and the median of the ten. Then what of a new web view's
// opening is the page's own: ten editors each with a new web view (no kept page), against ten
// bare web views opened the same way (the framework's web view and resource provider, serving a
// page that only marks its first frame), taken in turns; prints the two medians. Asserts nothing.

#include "EditorBench.h"
#include "EditorHarness.h"
#include "editor/PageView.h"
#include "platform/LinuxWebView.h"

#include <juce_events/juce_events.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
constexpr int kOpenings = 10;
constexpr int kTimeoutMs = 20000;
constexpr int kPollIntervalMs = 10;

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
    " reopen: at('marvokin-reopen'), fonts: at('marvokin-fonts'), settings: at('marvokin-commit') ?? "
    "at('marvokin-settings'),"
    " render: at('marvokin-render'), frame: at('marvokin-first-frame') }); })()";

/** Waits for the page in `webView` to mark its first frame after `created` (wall clock, ms) and
    gives its timeline; void when none comes within kTimeoutMs. */
juce::var firstFrameTimeline (juce::WebBrowserComponent& webView, double created)
{
    juce::var timeline;
    const bool done = marvokin::e2e::runUntil (
        [&]
        {
            const auto r = marvokin::e2e::evaluate (webView, kTimelineScript, 2000);
            if (! r.value.has_value() || r.value->toString().isEmpty())
            {
                // The page's own clock times it: asking less often takes less from its opening.
                marvokin::e2e::runFor (kPollIntervalMs);
                return false;
            }
            timeline = juce::JSON::parse (r.value->toString());
            // Until the kept page has taken the new start-up data, its marks are the previous
            // opening's, all from before this editor was asked for.
            return (double) timeline["origin"] + (double) timeline["frame"] >= created;
        },
        kTimeoutMs);
    return done ? timeline : juce::var();
}

bool measure (MarvokinProcessor& processor, Opening& opening)
{
    marvokin::e2e::ShownEditor shown (processor);
    if (shown.editor().getNumChildComponents() == 0 || marvokin::e2e::findWebView (shown.editor()) == nullptr)
        return false;

    const double created = shown.createdAtMs();
    const auto timeline = firstFrameTimeline (shown.webView(), created);
    if (! timeline.isObject())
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

/** The page of a bare web view: it only marks its first frame, as the editor's page does. */
const char* const kBarePage = "<!doctype html><html><head><meta charset=\"utf-8\"><script>"
                              "requestAnimationFrame(() => setTimeout(() => performance.mark('marvokin-first-frame')));"
                              "</script></head><body></body></html>";

/** One opening of a new web view: milliseconds from its construction to its page's navigation
    and to its first frame, and the processor time until then in this process and the web view's,
    in milliseconds. */
struct NewWebView
{
    double navigation = std::nan ("");
    double ms = std::nan ("");
    double cpuMs = std::nan ("");
};

/** The processor time used since `hostBefore` (this process's, in seconds) by this process and
    all that the web views' processes running now have used, in milliseconds. */
double cpuMsSince (double hostBefore)
{
    double seconds = marvokin::bench::cpuSeconds (getpid()) - hostBefore;
    for (const auto& process : marvokin::bench::webViewProcesses())
        seconds += marvokin::bench::cpuSeconds (process.pid);
    return seconds * 1000.0;
}

/** A web view as the editor opens one, in a window of the editor's size, without the page: the
    framework's web view with the same back end, bridge and kind of resource provider, serving
    kBarePage. */
NewWebView openBareWebView()
{
    const double hostBefore = marvokin::bench::cpuSeconds (getpid());
    const double created = marvokin::e2e::wallClockMs();
    juce::Component window;
    juce::WebBrowserComponent view (
        juce::WebBrowserComponent::Options {}
            .withBackend (juce::WebBrowserComponent::Options::Backend::defaultBackend)
            .withNativeIntegrationEnabled()
            .withResourceProvider (
                [] (const juce::String& path) -> std::optional<juce::WebBrowserComponent::Resource>
                {
                    if (path != "/")
                        return std::nullopt;
                    const auto* begin = reinterpret_cast<const std::byte*> (kBarePage);
                    return juce::WebBrowserComponent::Resource { { begin, begin + std::strlen (kBarePage) },
                                                                 "text/html" };
                }));
    marvokin::platform::keepWebViewSafe (view);
    view.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    window.addAndMakeVisible (view);
    window.setBounds (40, 40, 620, 380);
    view.setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);

    const auto timeline = firstFrameTimeline (view, created);
    if (! timeline.isObject())
        return {};
    const double origin = timeline["origin"];
    return { origin - created, origin + (double) timeline["frame"] - created, cpuMsSince (hostBefore) };
}

/** Lets the kept page, if any, go: it is taken and handed back, to be kept for a millisecond. */
void dropKeptPage (MarvokinProcessor& processor)
{
    marvokin::PageView::keepClosedPagesFor (std::chrono::milliseconds (1));
    marvokin::PageView::open (processor).reset();
    marvokin::e2e::runFor (20);
    marvokin::PageView::keepClosedPagesFor (marvokin::PageView::defaultKeepingTime);
}

/** Opens an editor with a new web view (the kept page, if any, goes first). */
NewWebView openNewWebView (MarvokinProcessor& processor)
{
    dropKeptPage (processor);
    const double hostBefore = marvokin::bench::cpuSeconds (getpid());
    Opening opening;
    if (! measure (processor, opening))
        return {};
    return { opening.navigation, opening.firstFrame, cpuMsSince (hostBefore) };
}

/** Lets the web views' processes that are going end, so that the next opening has the machine
    to itself. */
void letClosedWebViewsEnd (MarvokinProcessor& processor)
{
    dropKeptPage (processor);
    marvokin::e2e::runUntil ([] { return marvokin::bench::webViewProcesses().empty(); }, 10000);
    marvokin::e2e::runFor (200);
}

int runBenchmark()
{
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
        return marvokin::bench::median (values);
    };
    printRow ("median", [&] (double Opening::*stage) { return medianOf (stage); });
    std::cout << "editor opening, createEditor to first frame, median of " << kOpenings << ": "
              << medianOf (&Opening::firstFrame) << " ms\n"
              << "  the first (a new web view loading the page): " << openings[0].firstFrame
              << " ms; the later ones (the page kept from the previous editor), median of " << kOpenings - 1 << ": "
              << medianOf (&Opening::firstFrame, 1) << " ms\n";

    // The last editor is closed: its page is kept, hidden, until the next opening.
    const auto kept = marvokin::bench::webViewProcesses();
    const auto keptSeconds = [&]
    {
        double seconds = 0.0;
        for (const auto& process : kept)
            seconds += marvokin::bench::cpuSeconds (process.pid);
        return seconds;
    };
    const auto before = keptSeconds();
    constexpr int idleMs = 3000;
    marvokin::e2e::runFor (idleMs);
    std::cout << std::setprecision (1)
              << "the kept page's processes, while no editor shows it: " << marvokin::bench::memoryMiB (kept)
              << " MiB (proportional set size), " << (keptSeconds() - before) * 100000.0 / idleMs
              << " % of a core over " << idleMs / 1000 << " s\n";

    // A new web view each time, with the page and bare, in turns.
    std::vector<NewWebView> withPage, bare;
    std::cout << std::setprecision (0) << "new web views, ms from construction to the page's navigation and to its"
              << " first frame (processor time of this process and the web view's until then):\n";
    for (int i = 0; i < kOpenings; ++i)
    {
        letClosedWebViewsEnd (processor);
        bare.push_back (openBareWebView());
        letClosedWebViewsEnd (processor);
        withPage.push_back (openNewWebView (processor));
        if (std::isnan (bare.back().ms) || std::isnan (withPage.back().ms))
        {
            std::cerr << "web view " << i + 1 << ": no first frame within " << kTimeoutMs << " ms\n";
            return 1;
        }
        const auto row = [] (const NewWebView& one)
        {
            std::ostringstream text;
            text << std::fixed << std::setprecision (0) << std::setw (5) << one.navigation << std::setw (6) << one.ms
                 << " (" << one.cpuMs << ")";
            return text.str();
        };
        std::cout << std::setw (7) << i + 1 << "  with the page " << row (withPage.back()) << "   bare "
                  << row (bare.back()) << "\n";
    }
    const auto medianOfAll =
        [] (const std::vector<NewWebView>& all, const std::function<double (const NewWebView&)>& value)
    {
        std::vector<double> values;
        for (const auto& one : all)
            values.push_back (value (one));
        return marvokin::bench::median (values);
    };
    const auto firstFrame = [] (const NewWebView& one) { return one.ms; };
    const auto pagesOwn = [] (const NewWebView& one) { return one.ms - one.navigation; };
    const auto cpu = [] (const NewWebView& one) { return one.cpuMs; };
    std::cout << "new web view, median of " << kOpenings << ": " << medianOfAll (withPage, firstFrame) << " ms\n"
              << "bare web view, median of " << kOpenings << ": " << medianOfAll (bare, firstFrame) << " ms\n"
              << "  from the navigation to the first frame, medians: with the page " << medianOfAll (withPage, pagesOwn)
              << " ms, bare " << medianOfAll (bare, pagesOwn) << " ms\n"
              << "  processor time until the first frame, medians: with the page " << medianOfAll (withPage, cpu)
              << " ms, bare " << medianOfAll (bare, cpu) << " ms\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    return marvokin::bench::runEditorBenchmark (argc, argv, runBenchmark);
}
