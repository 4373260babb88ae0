// The page's panel buttons inside the plug-in: preset stepper, curve chips and oversampling
// button, clicked with the real mouse through the X server in the real web view, change the
// processor's parameters (snapped by the bridge to the parameters' own intervals).
#include "EditorHarness.h"
#include "Screen.h"

#include <gtest/gtest.h>

#include <array>

using marvokin::e2e::archiveHoldsBuiltPage;
using marvokin::e2e::runFor;
using marvokin::e2e::runUntil;
using marvokin::e2e::ShownEditor;

namespace
{

/** What a preset sets, in the parameters' own units. */
struct PresetValues
{
    const char* name;
    float drive, threshold, output, monoLow, mix, curve, oversampling;
};

class PagePanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MARVOKIN_NEEDS_BUILT_PAGE();
        shown = std::make_unique<ShownEditor> (processor);
        ASSERT_TRUE (shown->waitForPage()) << "the page did not load";
    }

    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    /** Clicks the middle of the element that the script `element` gives, with the real pointer. */
    void click (const juce::String& element)
    {
        const auto box = juce::JSON::parse (
            shown->run ("JSON.stringify((" + element + ")?.getBoundingClientRect() ?? null)").toString());
        ASSERT_TRUE (box.isObject()) << "no element " << element;
        // The page is drawn at scale 1 at the editor's default size, so CSS pixels are screen pixels.
        const auto origin = shown->editor().getScreenPosition();
        const int x = origin.x + juce::roundToInt ((double) box["x"] + (double) box["width"] / 2);
        const int y = origin.y + juce::roundToInt ((double) box["y"] + (double) box["height"] / 2);
        namespace screen = marvokin::e2e::screen;
        ASSERT_TRUE (screen::movePointer (x, y));
        runFor (50);
        screen::pressButton();
        runFor (30);
        screen::releaseButton();
    }

    juce::String pageText (const juce::String& script) { return shown->run (script).toString(); }

    /** Waits until the processor holds `expected`, then checks each parameter by name. */
    void expectPreset (const PresetValues& expected)
    {
        const std::array<std::pair<const char*, float>, 7> wanted { {
            { "drive_db", expected.drive },
            { "threshold_steps", expected.threshold },
            { "output_db", expected.output },
            { "mono_low", expected.monoLow },
            { "mix", expected.mix },
            { "curve", expected.curve },
            { "oversampling", expected.oversampling },
        } };
        // Float parameters hold the nearest float to a multiple of their interval.
        constexpr float tolerance = 1.0e-4f;
        const auto allThere = [&]
        {
            for (const auto& [id, value] : wanted)
                if (std::abs (raw (id) - value) > tolerance)
                    return false;
            return true;
        };
        runUntil (allThere, 5000);
        for (const auto& [id, value] : wanted)
            EXPECT_NEAR (raw (id), value, tolerance) << id << " after " << expected.name;

        const auto name = [&] { return pageText ("document.getElementById('preset-name').textContent"); };
        EXPECT_TRUE (runUntil ([&] { return name() == expected.name; }, 5000)) << name();
    }

    MarvokinProcessor processor;
    std::unique_ptr<ShownEditor> shown;
};

} // namespace

TEST_F (PagePanelTest, ThePresetStepperAppliesEachPresetsValues)
{
    // From "INIT" forward to "808 GLUE", back to "INIT", and back again, wrapping to the last row.
    const struct
    {
        const char* button;
        PresetValues values;
    } steps[] = {
        { "next", { "808 GLUE", 6.0f, 84.0f, -1.0f, 0.67f, 100.0f, 0.0f, 2.0f } },
        { "prev", { "INIT", 0.0f, 100.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f } },
        { "prev", { "PARALLEL 808", 12.0f, 64.0f, 0.0f, 0.0f, 45.0f, 0.0f, 2.0f } },
    };

    // A curve that no preset here holds, so that the first step has to change it too.
    processor.apvts.getParameter ("curve")->setValueNotifyingHost (1.0f);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.button) + " to " + step.values.name);
        click ("document.getElementById('" + juce::String (step.button) + "')");
        expectPreset (step.values);
    }
}

TEST_F (PagePanelTest, CurveChipsAndTheOversamplingButtonSetTheirParameters)
{
    const struct
    {
        const char* label;
        float curve;
    } chips[] = { { "HARD", 1.0f }, { "TANH", 2.0f }, { "DEFAULT", 0.0f } };

    for (const auto& chip : chips)
    {
        SCOPED_TRACE (chip.label);
        click ("[...document.querySelectorAll('#curve-row .chip')].find(c => c.textContent === '"
               + juce::String (chip.label) + "')");
        EXPECT_TRUE (runUntil ([&] { return juce::exactlyEqual (raw ("curve"), chip.curve); }, 5000)) << raw ("curve");
        const auto marked = [&]
        { return pageText ("document.querySelector('#curve-row .chip.on')?.textContent ?? ''"); };
        EXPECT_TRUE (runUntil ([&] { return marked() == chip.label; }, 5000)) << marked();
    }

    // Off, 4x, 8x, Off: each click takes the next factor from the value the plug-in sent back.
    const struct
    {
        float oversampling;
        const char* text;
        const char* classes;
    } cycle[] = {
        { 1.0f, "Oversampling 4x", "on" },
        { 2.0f, "Oversampling 8x", "on on8" },
        { 0.0f, "Oversampling OFF", "" },
    };
    for (const auto& expected : cycle)
    {
        SCOPED_TRACE (expected.text);
        click ("document.getElementById('os-toggle')");
        EXPECT_TRUE (runUntil ([&] { return juce::exactlyEqual (raw ("oversampling"), expected.oversampling); }, 5000))
            << raw ("oversampling");
        const auto button = [&]
        { return pageText ("(b => b.textContent + '|' + b.className)(document.getElementById('os-toggle'))"); };
        const auto wanted = juce::String (expected.text) + "|" + expected.classes;
        EXPECT_TRUE (runUntil ([&] { return button() == wanted; }, 5000)) << button();
    }
}
