// The editor of a real processor in the real web view (JUCE's WebKitGTK backend) on an X
// display: the page loads from the archive, the relays carry values both ways inside host
// gestures, "levels" events carry the meter values, the window's width and the output link are
// the stored ones, and every text fits its box as in Chromium.
#include "EditorHarness.h"
#include "ParameterTable.h"
#include "Screen.h"
#include "HostLog.h"
#include "SetParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

using marvokin::e2e::archiveHoldsBuiltPage;
using marvokin::e2e::runFor;
using marvokin::e2e::runUntil;
using marvokin::e2e::ShownEditor;
using marvokin::testsupport::HostLog;
using marvokin::testsupport::setParameter;

namespace
{

class WebViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    std::unique_ptr<ShownEditor> openAndWait()
    {
        auto shown = std::make_unique<ShownEditor> (processor);
        EXPECT_TRUE (shown->waitForPage()) << "the page did not load";
        return shown;
    }

    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void setFromHost (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->beginChangeGesture();
        setParameter (processor.apvts, id, value);
        p->endChangeGesture();
    }

    /** Sends one block of a sine with the given peak through the processor, as the host would. */
    void processSine (float peak)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (
                    ch, i, peak * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate));
        block.setSample (0, 12, peak); // the exact peak, whatever the phase
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        lastOutputPeak = block.getMagnitude (0, blockSize);
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    MarvokinProcessor processor;
    float lastOutputPeak = 0.0f;
};

juce::var parse (const juce::var& json)
{
    return juce::JSON::parse (json.toString());
}

/** Clicks the page's footer with the real pointer, so that the web view's window has the
    keyboard; the footer itself does nothing. */
void takeKeyboard (ShownEditor& shown)
{
    // Pointer events reach the page some time after XTEST sent them: wait for the click itself,
    // so that it cannot move the keyboard's focus later on.
    shown.run ("window.footerClicked = false, document.querySelector('footer').addEventListener('click',"
               " () => { window.footerClicked = true; }, { once: true }), true");
    const auto footer = parse (shown.run ("JSON.stringify(document.querySelector('footer').getBoundingClientRect())"));
    const auto origin = shown.editor().getScreenPosition();
    namespace screen = marvokin::e2e::screen;
    screen::movePointer (origin.x + juce::roundToInt ((double) footer["x"] + (double) footer["width"] / 2),
                         origin.y + juce::roundToInt ((double) footer["y"] + (double) footer["height"] / 2));
    runFor (50);
    screen::pressButton();
    runFor (30);
    screen::releaseButton();
    EXPECT_TRUE (runUntil ([&] { return (bool) shown.run ("window.footerClicked && document.hasFocus()"); }, 5000));
}

/** Moves the keyboard's focus to the element with this id. */
void focus (ShownEditor& shown, const char* id)
{
    shown.run ("document.getElementById('" + juce::String (id) + "').focus(), true");
}

} // namespace

TEST_F (WebViewTest, PageShowsAndNamesTheRelaysInOrder)
{
    // Opened twice: the first editor in a process also loads the web view's libraries.
    std::unique_ptr<ShownEditor> shown;
    for (const auto* opening : { "first", "second" })
    {
        shown.reset();
        shown = openAndWait();

        // When the page's script ran, on the page's clock (the same wall clock as ours): module
        // scripts run after the document is parsed (interactive) and before DOMContentLoaded.
        const auto timing =
            parse (shown->run ("JSON.stringify((() => { const n = performance.getEntriesByType('navigation')[0];"
                               " return { origin: performance.timeOrigin, interactive: n.domInteractive,"
                               " loaded: n.domContentLoadedEventStart }; })())"));
        const double created = shown->createdAtMs(), origin = timing["origin"];
        std::cout << "[ figures  ] " << opening << " editor: constructed " << shown->constructedAtMs() - created
                  << " ms, navigation start " << origin - created << " ms, script ran between "
                  << origin + (double) timing["interactive"] - created << " and "
                  << origin + (double) timing["loaded"] - created << " ms after createEditor" << std::endl;
    }

    auto& editor = shown->editor();
    const auto data = parse (shown->run ("JSON.stringify(window.__JUCE__.initialisationData)"));
    const juce::StringArray sliders { "drive_db",     "threshold_steps", "curve",
                                      "oversampling", "output_db",       "mono_low",
                                      "mix",          "stereo_mode",     "side_drive_db" };
    const juce::StringArray toggles { "delta", "bypass", "guard", "true_peak" };
    juce::StringArray seenSliders, seenToggles;
    for (const auto& name : *data["__juce__sliders"].getArray())
        seenSliders.add (name.toString());
    for (const auto& name : *data["__juce__toggles"].getArray())
        seenToggles.add (name.toString());
    EXPECT_EQ (seenSliders, sliders);
    EXPECT_EQ (seenToggles, toggles);
    EXPECT_TRUE (data["__juce__comboBoxes"].isVoid() || data["__juce__comboBoxes"].size() == 0);

    // The web view fills the editor, and the page is drawn there (a blank area is one colour).
    EXPECT_EQ (shown->webView().getBounds(), editor.getLocalBounds());
    const auto area = editor.getScreenBounds();
    EXPECT_TRUE (runUntil (
        [&] {
            return marvokin::e2e::screen::countColours (area.getX(), area.getY(), area.getWidth(), area.getHeight())
                > 8;
        },
        10000))
        << "the editor's area shows no page";
}

TEST_F (WebViewTest, SliderValuesFromThePageReachTheParameterInsideAGesture)
{
    auto shown = openAndWait();
    HostLog host (processor);

    // The bridge's slider protocol, as the page's handles use it: drag start, a value, drag end.
    shown->run ("(() => { const b = window.__JUCE__.backend, id = '__juce__sliderdrive_db';"
                " b.emitEvent(id, { eventType: 'sliderDragStarted' });"
                " b.emitEvent(id, { eventType: 'valueChanged', value: 6 });"
                " b.emitEvent(id, { eventType: 'sliderDragEnded' }); return true; })()");
    ASSERT_TRUE (runUntil ([&] { return host.count ("end drive_db") == 1; }, 5000))
        << host.events.joinIntoString (", ");
    EXPECT_EQ (host.events, juce::StringArray ({ "begin drive_db", "set drive_db", "end drive_db" }));
    EXPECT_FLOAT_EQ (raw ("drive_db"), 6.0f);

    // The same value again changes nothing and sends nothing to the host: once a change sent after
    // it has arrived, it has been handled.
    host.events.clear();
    shown->run (
        "window.__JUCE__.backend.emitEvent('__juce__sliderdrive_db', { eventType: 'valueChanged', value: 6 }), true");
    shown->run (
        "window.__JUCE__.backend.emitEvent('__juce__slidercurve', { eventType: 'valueChanged', value: 2 }), true");
    ASSERT_TRUE (runUntil ([&] { return juce::exactlyEqual (raw ("curve"), 2.0f); }, 10000));
    EXPECT_EQ (host.count ("set drive_db"), 0) << host.events.joinIntoString (", ");
}

TEST_F (WebViewTest, ThePagesControlsSetParametersInHostGestures)
{
    MARVOKIN_NEEDS_BUILT_PAGE();

    auto shown = openAndWait();
    auto& editor = shown->editor();
    HostLog host (processor);

    // The power button toggles bypass in one complete gesture.
    shown->run ("document.getElementById('power').click(), true");
    ASSERT_TRUE (runUntil ([&] { return host.count ("end bypass") == 1; }, 5000)) << host.events.joinIntoString (", ");
    EXPECT_EQ (host.events, juce::StringArray ({ "begin bypass", "set bypass", "end bypass" }));
    EXPECT_EQ (raw ("bypass"), 1.0f);
    EXPECT_TRUE (runUntil (
        [&] { return (bool) shown->run ("document.getElementById('plugin').classList.contains('bypassed')"); }, 5000));

    // A real mouse drag on the drive knob: press, move up, release, through the X server.
    host.events.clear();
    const auto knob = parse (shown->run ("JSON.stringify(document.getElementById('drive').getBoundingClientRect())"));
    const auto origin = editor.getScreenPosition();
    const int x = origin.x + juce::roundToInt ((double) knob["x"] + (double) knob["width"] / 2);
    const int y = origin.y + juce::roundToInt ((double) knob["y"] + (double) knob["height"] / 2);
    namespace screen = marvokin::e2e::screen;
    ASSERT_TRUE (screen::movePointer (x, y));
    runFor (100);
    screen::pressButton();
    for (int step = 1; step <= 6; ++step)
    {
        runFor (50);
        screen::movePointer (x, y - 10 * step);
    }
    runFor (100);
    screen::releaseButton();
    ASSERT_TRUE (runUntil ([&] { return host.count ("end drive_db") == 1; }, 5000))
        << host.events.joinIntoString (", ");

    EXPECT_EQ (host.events[0], "begin drive_db");
    EXPECT_EQ (host.events[host.events.size() - 1], "end drive_db");
    EXPECT_GE (host.count ("set drive_db"), 1);
    EXPECT_EQ (host.count ("set drive_db"), host.events.size() - 2) << host.events.joinIntoString (", ");
    EXPECT_GT (raw ("drive_db"), 0.0f);
    std::cout << "[ figures  ] a 60 px drag set drive to " << raw ("drive_db") << " dB in "
              << host.count ("set drive_db") << " values" << std::endl;
}

TEST_F (WebViewTest, HostChangesReachThePage)
{
    auto shown = openAndWait();
    shown->run ("window.__seen = []; for (const id of ['__juce__sliderdrive_db', '__juce__togglebypass'])"
                " window.__JUCE__.backend.addEventListener(id, e => { if (e.eventType === 'valueChanged') "
                "window.__seen.push([id, e.value]); });"
                " true");

    setFromHost ("drive_db", 12.0f);
    setFromHost ("bypass", 1.0f);
    // Only the new values: the answers to the page's initial requests may still be arriving.
    const auto seen = [&]
    { return shown->run ("JSON.stringify(window.__seen.filter(s => s[1] === 12 || s[1] === true))").toString(); };
    EXPECT_TRUE (
        runUntil ([&] { return seen() == R"([["__juce__sliderdrive_db",12],["__juce__togglebypass",true]])"; }, 5000))
        << seen();

    if (archiveHoldsBuiltPage())
    {
        const auto knobText = [&]
        { return shown->run ("document.getElementById('drive').getAttribute('aria-valuetext')").toString(); };
        EXPECT_TRUE (runUntil ([&] { return knobText() == "+12.0 dB"; }, 5000)) << knobText();
        EXPECT_TRUE ((bool) shown->run ("document.getElementById('plugin').classList.contains('bypassed')"));
    }
}

// A host's automation changes the parameters on its audio thread, faster than the page is
// updated: the page ends on the last value of each.
TEST_F (WebViewTest, AutomationFromAnotherThreadEndsOnThePageOnItsLastValue)
{
    auto shown = openAndWait();
    shown->run ("window.__last = {}; for (const id of ['__juce__sliderdrive_db', '__juce__togglebypass'])"
                " window.__JUCE__.backend.addEventListener(id, e => { if (e.eventType === 'valueChanged') "
                "window.__last[id] = e.value; });"
                " true");

    std::thread automation (
        [this]
        {
            auto* bypass = processor.apvts.getParameter ("bypass");
            for (int step = 0; step <= 36; ++step)
            {
                setParameter (processor.apvts, "drive_db", -6.0f + (float) step * 0.5f); // to +12 dB
                bypass->setValueNotifyingHost (step % 2 == 0 ? 1.0f : 0.0f);             // ends on
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
            }
        });
    runFor (300);
    automation.join();

    const auto last = [&]
    {
        return shown->run ("window.__last['__juce__sliderdrive_db'] + ' ' + window.__last['__juce__togglebypass']")
            .toString();
    };
    EXPECT_TRUE (runUntil ([&] { return last() == "12 true"; }, 5000)) << last();
}

TEST_F (WebViewTest, LevelsEventsCarryTheMeterValuesAboutThirtyTimesASecond)
{
    setFromHost ("drive_db", 12.0f); // so that the clipper reduces the gain
    auto shown = openAndWait();
    shown->run ("window.__levels = []; window.__JUCE__.backend.addEventListener('levels',"
                " e => window.__levels.push({ t: performance.now(), keys: Object.keys(e), e })); true");
    const auto eventsSeen = [&] { return (int) shown->run ("window.__levels.length"); };
    ASSERT_TRUE (runUntil ([&] { return eventsSeen() >= 2; }, 10000)) << "no levels events before the block";

    processSine (0.5f);
    const float gr = processor.grDb.load();
    ASSERT_LT (gr, 0.0f);
    // The block holds a whole 10 ms loudness step, so the loudness readings leave the floor.
    const float loudness[] { processor.inLoudness.momentaryLufs(), processor.inLoudness.shortTermLufs(),
                             processor.outLoudness.momentaryLufs(), processor.outLoudness.shortTermLufs() };
    for (float lufs : loudness)
        ASSERT_GT (lufs, marvokin::LoudnessMeter::kFloorLufs);
    // The tick that takes the block's peaks, and a few after it.
    const auto eventsAfterTheBlock = [&]
    {
        return (int) shown->run (
            "(i => i < 0 ? 0 : window.__levels.length - i)(window.__levels.findIndex(l => l.e.in > 0))");
    };
    ASSERT_TRUE (runUntil ([&] { return eventsAfterTheBlock() >= 5 && eventsSeen() > 10; }, 20000))
        << eventsSeen() << " levels events, " << eventsAfterTheBlock() << " from the block's";

    const auto all = parse (shown->run ("JSON.stringify(window.__levels)"));
    ASSERT_TRUE (all.isArray());
    ASSERT_GT (all.size(), 10);

    // Before the block: nothing processed since the last tick. The first tick after it carries
    // the block's peaks and takes them; later ticks have none, and gr and the loudness stay.
    const char* const loudnessKeys[] { "inLufsM", "inLufsS", "outLufsM", "outLufsS" };
    int afterBlock = -1;
    for (int i = 0; i < all.size(); ++i)
    {
        const auto& e = all[i]["e"];
        juce::StringArray keys;
        for (const auto& key : *all[i]["keys"].getArray())
            keys.add (key.toString());
        EXPECT_EQ (keys.joinIntoString (","), "in,out,gr,inTp,outTp,inLufsM,inLufsS,outLufsM,outLufsS");
        if (afterBlock < 0 && (double) e["in"] > 0.0)
            afterBlock = i;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR ((double) e[loudnessKeys[k]],
                         afterBlock >= 0 ? (double) loudness[k] : (double) marvokin::LoudnessMeter::kFloorLufs, 1e-9)
                << "event " << i << ", " << loudnessKeys[k];
    }
    ASSERT_GE (afterBlock, 1);
    for (int i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE ("event " + std::to_string (i));
        const auto& e = all[i]["e"];
        if (i < afterBlock)
        {
            EXPECT_EQ ((double) e["in"], 0.0);
            EXPECT_EQ ((double) e["out"], 0.0);
            EXPECT_EQ ((double) e["gr"], 0.0);
        }
        else if (i == afterBlock)
        {
            EXPECT_EQ ((double) e["in"], 0.5);
            // Numbers travel as JSON text with 15 decimals.
            EXPECT_NEAR ((double) e["out"], (double) lastOutputPeak, 1e-9);
            EXPECT_NEAR ((double) e["gr"], (double) gr, 1e-9);
        }
        else
        {
            EXPECT_EQ ((double) e["in"], 0.0);
            EXPECT_EQ ((double) e["out"], 0.0);
            EXPECT_NEAR ((double) e["gr"], (double) gr, 1e-9);
        }
    }

    // The rate is the editor's timer's, so it is counted here, on the message thread the timer
    // runs on: each tick takes the input peak, which is set again as soon as it has gone, and the
    // page must receive exactly one event per tick. A tick never comes before its 33 ms period is
    // up (give or take the millisecond the timer counts in); a busy machine may delay some, but
    // most come within a second period.
    constexpr double periodMs = 33.0;
    constexpr int ticksCounted = 31;
    constexpr float marker = 0.25f;
    std::vector<double> tickTimes;
    processor.inPeak = marker;
    ASSERT_TRUE (runUntil (
        [&]
        {
            if (juce::exactlyEqual (processor.inPeak.load(), 0.0f))
            {
                tickTimes.push_back (juce::Time::getMillisecondCounterHiRes());
                if ((int) tickTimes.size() < ticksCounted)
                    processor.inPeak = marker;
            }
            return (int) tickTimes.size() == ticksCounted;
        },
        30000))
        << tickTimes.size() << " ticks";
    const auto markedEvents = [&] { return (int) shown->run ("window.__levels.filter(l => l.e.in === 0.25).length"); };
    EXPECT_TRUE (runUntil ([&] { return markedEvents() >= ticksCounted; }, 10000)) << markedEvents();
    EXPECT_EQ (markedEvents(), ticksCounted) << "one levels event per tick";

    std::vector<double> intervals;
    for (size_t i = 1; i < tickTimes.size(); ++i)
        intervals.push_back (tickTimes[i] - tickTimes[i - 1]);
    const double mean = (tickTimes.back() - tickTimes.front()) / (double) intervals.size();
    std::nth_element (intervals.begin(), intervals.begin() + (long) intervals.size() / 2, intervals.end());
    const double median = intervals[intervals.size() / 2];
    std::cout << "[ figures  ] " << ticksCounted << " ticks: " << mean << " ms apart on average, median " << median
              << " ms, " << 1000.0 / mean << " per second" << std::endl;
    EXPECT_GE (mean, periodMs - 1.0);
    EXPECT_LE (median, 2.0 * periodMs);
}

TEST_F (WebViewTest, TheStoredWidthSizesThePageAndResizingWritesItBack)
{
    processor.updateSession ([] (marvokin::SessionState& session) { session.editorWidth = 900; });
    auto shown = openAndWait();
    auto& editor = shown->editor();
    EXPECT_EQ (editor.getWidth(), 900);
    EXPECT_EQ (editor.getHeight(), 552);

    const auto viewport = [&] { return shown->run ("window.innerWidth + 'x' + window.innerHeight").toString(); };
    EXPECT_TRUE (runUntil ([&] { return viewport() == "900x552"; }, 5000)) << viewport();

    editor.setSize (1240, 760);
    EXPECT_EQ (processor.apvts.state.getProperty ("editorWidth"), juce::var (1240));
    EXPECT_TRUE (runUntil ([&] { return viewport() == "1240x760"; }, 5000)) << viewport();
    if (archiveHoldsBuiltPage())
    {
        const auto scale = [&]
        { return shown->run ("document.documentElement.style.getPropertyValue('--ui-scale')").toString(); };
        EXPECT_TRUE (runUntil ([&] { return scale() == "2"; }, 5000)) << scale();
    }
}

TEST_F (WebViewTest, ATypedValueAndAKeyPressEachReachTheParameterInOneGesture)
{
    MARVOKIN_NEEDS_BUILT_PAGE();

    auto shown = openAndWait();
    takeKeyboard (*shown);
    focus (*shown, "threshold");
    HostLog host (processor);
    namespace screen = marvokin::e2e::screen;

    // Enter opens the field over the value, the text typed replaces it, Enter commits.
    screen::pressKey ("Return");
    ASSERT_TRUE (runUntil (
        [&] { return (bool) shown->run ("document.activeElement === document.querySelector('#threshold input')"); },
        5000))
        << shown->run ("[document.activeElement.id, document.hasFocus(), !!document.querySelector('input')].join()")
               .toString();
    screen::typeText ("-3.7 dbfs");
    screen::pressKey ("Return");
    ASSERT_TRUE (runUntil ([&] { return host.count ("end threshold_steps") == 1; }, 5000))
        << host.events.joinIntoString (", ") << " | "
        << shown->run ("(document.querySelector('#threshold input') || {}).value").toString();
    EXPECT_EQ (host.events,
               juce::StringArray ({ "begin threshold_steps", "set threshold_steps", "end threshold_steps" }));
    EXPECT_EQ (raw ("threshold_steps"), 84.0f);

    // The field is gone and the knob has the keyboard again: one arrow key is one more step.
    host.events.clear();
    screen::pressKey ("Up");
    ASSERT_TRUE (runUntil ([&] { return host.count ("end threshold_steps") == 1; }, 5000))
        << host.events.joinIntoString (", ");
    EXPECT_EQ (host.events,
               juce::StringArray ({ "begin threshold_steps", "set threshold_steps", "end threshold_steps" }));
    EXPECT_EQ (raw ("threshold_steps"), 85.0f);
    // The text comes back URI-encoded: the minus sign U+2212 as its UTF-8 bytes.
    const auto ceiling = [&]
    {
        return shown->run ("encodeURIComponent(document.querySelector('#ceiling-db .knob-aside-text').textContent)")
            .toString();
    };
    EXPECT_TRUE (runUntil ([&] { return ceiling() == "%E2%88%923.6%20dBFS"; }, 5000)) << ceiling();
}

TEST_F (WebViewTest, TheOutputLinkIsKeptInTheStateAcrossReopeningAndRestoring)
{
    MARVOKIN_NEEDS_BUILT_PAGE();

    const auto linkShown = [] (ShownEditor& shown)
    { return shown.run ("document.getElementById('link').getAttribute('aria-pressed')").toString(); };

    EXPECT_FALSE (processor.session().outputLink.value_or (false));
    {
        auto shown = openAndWait();
        EXPECT_EQ (linkShown (*shown), "false");
        shown->run ("document.getElementById('link').click(), true");
        ASSERT_TRUE (runUntil ([&] { return processor.session().outputLink.value_or (false); }, 5000));
    }

    // The next editor starts with it on, and a drive key press moves output in the same gesture.
    {
        auto shown = openAndWait();
        EXPECT_EQ (linkShown (*shown), "true");
        takeKeyboard (*shown);
        focus (*shown, "drive");
        HostLog host (processor);
        marvokin::e2e::screen::pressKey ("End");
        ASSERT_TRUE (
            runUntil ([&] { return host.count ("end drive_db") == 1 && host.count ("end output_db") == 1; }, 5000))
            << host.events.joinIntoString (", ");
        EXPECT_EQ (host.events,
                   juce::StringArray ({ "begin drive_db", "begin output_db", "set drive_db", "set output_db",
                                        "end drive_db", "end output_db" }));
        EXPECT_EQ (raw ("drive_db"), 24.0f);
        EXPECT_EQ (raw ("output_db"), -12.0f);
    }

    // Saved with the project and restored into another instance, whose editor shows it on.
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    MarvokinProcessor restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE (restored.session().outputLink.value_or (false));
    {
        ShownEditor shown (restored);
        ASSERT_TRUE (shown.waitForPage());
        EXPECT_EQ (linkShown (shown), "true");
        shown.run ("document.getElementById('link').click(), true");
        EXPECT_TRUE (runUntil ([&] { return ! restored.session().outputLink.value_or (true); }, 5000));
    }
}

TEST_F (WebViewTest, EveryTextFitsItsBox)
{
    MARVOKIN_NEEDS_BUILT_PAGE();

    // Every element that holds text directly and has a box of its own: its text, with its letter
    // spacing, stays inside the box's content area (whole pixels: clientWidth is rounded), and
    // nothing overflows the box itself (scrollWidth).
    const juce::String overflowing =
        "JSON.stringify((() => { const scale = Number(document.documentElement.style.getPropertyValue('--ui-scale'));"
        " return [...document.querySelectorAll('#plugin *')]"
        ".filter(e => e.clientWidth > 0 && [...e.childNodes].some(n => n.nodeType === 3 && n.textContent.trim()))"
        ".map(e => { const s = getComputedStyle(e), r = document.createRange(); r.selectNodeContents(e);"
        " return { name: e.id || e.className || e.tagName, text: r.getBoundingClientRect().width / scale,"
        " box: e.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight),"
        " scroll: e.scrollWidth, client: e.clientWidth }; })"
        ".filter(x => x.text > x.box + 1 || x.scroll > x.client)"
        ".map(x => x.name + ': text ' + x.text.toFixed(2) + ' in ' + x.box + ', scroll ' + x.scroll + ' > ' + "
        "x.client);"
        " })())";
    const juce::String osText = "(() => { const r = document.createRange();"
                                " r.selectNodeContents(document.getElementById('os-toggle'));"
                                " return r.getBoundingClientRect().width; })()";

    auto shown = openAndWait();
    for (const int width : { 620, 1240 })
    {
        SCOPED_TRACE (width);
        shown->editor().setSize (width, width * 380 / 620);
        // The page fills the window in CSS pixels: device pixels over the density (GDK_SCALE).
        const auto laidOut = [&]
        {
            return (bool) shown->run ("Math.round(window.innerWidth * devicePixelRatio) === " + juce::String (width)
                                      + " && document.documentElement.style.getPropertyValue('--ui-scale') !== ''");
        };
        ASSERT_TRUE (runUntil (laidOut, 5000));
        runFor (200);
        EXPECT_EQ (shown->run (overflowing).toString(), "[]");
        const double scale = shown->run ("Number(document.documentElement.style.getPropertyValue('--ui-scale'))");
        // The ctest run with GDK_SCALE=2 draws at twice the density; it must really do so.
        const double density = shown->run ("devicePixelRatio");
        EXPECT_EQ (density, std::getenv ("GDK_SCALE") != nullptr ? std::atof (std::getenv ("GDK_SCALE")) : 1.0);
        std::cout << "[ figures  ] at " << width << " px, density " << density << ": 'OVERSAMPLING OFF' is "
                  << (double) shown->run (osText) / scale << " CSS px wide in its 108 px box" << std::endl;
    }
}

TEST_F (WebViewTest, TheStartUpDataHoldsTheParametersAsTheirRelaysReportThem)
{
    setParameter (processor.apvts, "drive_db", 7.5f);
    setParameter (processor.apvts, "threshold_steps", 90.0f);
    setParameter (processor.apvts, "oversampling", 2.0f);
    setParameter (processor.apvts, "bypass", 1.0f);

    // What the page is given as it opens (or is taken over), beside the parameters' values.
    const auto given = juce::JSON::parse (marvokin::PageView::startupData (processor))["parameters"];
    for (const auto* id : marvokin::paramIds::all)
    {
        SCOPED_TRACE (id);
        const auto* parameter = processor.apvts.getParameter (id);
        EXPECT_NEAR ((double) given[id], parameter->convertFrom0to1 (parameter->getValue()), 1e-6);
    }
    EXPECT_EQ ((double) given["drive_db"], 7.5);
    EXPECT_EQ ((double) given["threshold_steps"], 90.0);
    EXPECT_EQ ((double) given["oversampling"], 2.0);
    EXPECT_EQ ((double) given["bypass"], 1.0);
    EXPECT_EQ ((double) given["delta"], 0.0);
}
