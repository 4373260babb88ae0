// The preset bar in the real web view: a preset saved from the page becomes a file in the user's
// preset folder, the stepper reaches it, and a reopened editor shows its name; the A/B switch
// reaches the host as one gesture.
#include "EditorHarness.h"
#include "ParameterTable.h"
#include "Screen.h"
#include "SetParameter.h"
#include "state/PresetSession.h"

#include "HostLog.h"
#include "ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>

using marvokin::e2e::runUntil;
using marvokin::e2e::ShownEditor;

namespace
{

using marvokin::testsupport::HostLog;

class PresetsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MARVOKIN_NEEDS_BUILT_PAGE();
        ASSERT_TRUE (configHome.createDirectory().wasOk());
        pointedHere.emplace ("XDG_CONFIG_HOME", configHome.getFullPathName().toStdString());
        open();
    }

    void TearDown() override
    {
        shown.reset();
        pointedHere.reset();
        configHome.deleteRecursively();
    }

    void open()
    {
        shown.reset();
        shown = std::make_unique<ShownEditor> (processor);
        ASSERT_TRUE (shown->waitForPage()) << "the page did not load";
    }

    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    juce::String presetName() { return shown->run ("document.getElementById('preset-name').textContent").toString(); }

    bool nameBecomes (const juce::String& expected)
    {
        return runUntil ([&] { return presetName() == expected; }, 5000);
    }

    void click (const char* id)
    {
        ASSERT_TRUE (shown->click ("document.getElementById('" + juce::String (id) + "')")) << id;
    }

    juce::TemporaryFile temporary;
    juce::File configHome = temporary.getFile();
    std::optional<marvokin::testsupport::ScopedEnvironmentVariable> pointedHere;
    MarvokinProcessor processor;
    std::unique_ptr<ShownEditor> shown;
};

} // namespace

TEST_F (PresetsTest, ASavedPresetIsAFileTheStepperReachesAndTheProjectRemembers)
{
    click ("next");
    ASSERT_TRUE (nameBecomes ("808 GLUE")) << presetName();
    ASSERT_TRUE (runUntil ([&] { return juce::exactlyEqual (raw ("drive_db"), 6.0f); }, 5000));
    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.5f); // 50 %
    ASSERT_TRUE (nameBecomes ("808 GLUE *")) << presetName();

    click ("preset-save");
    ASSERT_TRUE (
        runUntil ([&] { return (bool) shown->run ("document.activeElement?.id === 'preset-name-input'"); }, 5000));
    ASSERT_TRUE (marvokin::e2e::screen::typeText ("my bus 2", true));
    ASSERT_TRUE (nameBecomes ("my bus 2")) << presetName();

    const auto file = configHome.getChildFile ("Marvokin/Presets/my bus 2.marvokinpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("<PARAM id=\"mix\" value=\"50\"/>")) << file.loadFileAsString();

    // Past the last factory preset to INIT, and back to the user's preset.
    click ("next");
    ASSERT_TRUE (nameBecomes ("INIT")) << presetName();
    ASSERT_TRUE (runUntil ([&] { return juce::exactlyEqual (raw ("mix"), 100.0f); }, 5000));
    click ("prev");
    ASSERT_TRUE (nameBecomes ("my bus 2")) << presetName();
    ASSERT_TRUE (runUntil ([&] { return juce::exactlyEqual (raw ("mix"), 50.0f); }, 5000)) << raw ("mix");
    EXPECT_EQ (raw ("drive_db"), 6.0f);

    // A new editor, as when the project is opened again, shows the name the project kept.
    open();
    EXPECT_TRUE (nameBecomes ("my bus 2")) << presetName();
    processor.apvts.getParameter ("curve")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (nameBecomes ("my bus 2 *")) << presetName();
}

TEST_F (PresetsTest, TheAbSwitchIsOneHostGesture)
{
    click ("ab"); // to B, a copy of A
    ASSERT_TRUE (runUntil (
        [&] { return shown->run ("document.querySelector('#ab .on')?.textContent").toString() == "B"; }, 5000));
    marvokin::testsupport::setParameter (processor.apvts, "drive_db", 9.0f);

    HostLog log (processor);
    click ("ab");
    ASSERT_TRUE (runUntil ([&] { return juce::exactlyEqual (raw ("drive_db"), 0.0f); }, 5000)) << raw ("drive_db");
    // Every parameter's gesture, each value set once (the switch sets all of them).
    const int n = (int) std::size (marvokin::paramIds::all);
    ASSERT_TRUE (runUntil ([&] { return log.events.size() >= 3 * n; }, 10000)) << log.events.joinIntoString (", ");
    EXPECT_EQ (log.events.size(), 3 * n) << log.events.joinIntoString (", ");
    EXPECT_EQ (marvokin::testsupport::oneGestureFault (log.events, n), "");
    EXPECT_TRUE (runUntil (
        [&] { return shown->run ("document.querySelector('#ab .on')?.textContent").toString() == "A"; }, 5000));
}

TEST_F (PresetsTest, ADamagedPresetIsListedButNeverApplied)
{
    const auto folder = configHome.getChildFile ("Marvokin/Presets");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (
        folder.getChildFile ("broken.marvokinpreset").replaceWithText ("<PARAMETERS><PARAM id=\"drive_db\" va"));
    open(); // lists the folder as it is now

    // Back from INIT wraps to the last entry: the user's preset after the factory ones.
    click ("prev");
    EXPECT_TRUE (nameBecomes ("broken (damaged)")) << presetName();
    EXPECT_EQ (raw ("drive_db"), 0.0f);
    EXPECT_EQ (raw ("threshold_steps"), 100.0f);
    EXPECT_TRUE (shown->run ("document.getElementById('preset-name').title").toString().contains ("damaged"));
}

TEST_F (PresetsTest, NamesBeyondAsciiComeWithTheOpeningPage)
{
    // A user's preset and the preset last applied, both named beyond ASCII, as the page gets them
    // when it opens.
    const auto name = juce::String (juce::CharPointer_UTF8 ("Cr\xc3\xa8me \xe2\x98\x83 \xf0\x9f\x8e\xb8"));
    const auto folder = configHome.getChildFile ("Marvokin/Presets");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile (name + ".marvokinpreset").replaceWithText ("not a preset"));
    marvokin::PresetSession (processor).presetApplied (name, {});
    open();

    // Compared in the page: JUCE's pipe would cut a script or result beyond ASCII short as well.
    const auto literal =
        juce::JSON::toString (name, juce::JSON::FormatOptions {}.withEncoding (juce::JSON::Encoding::ascii));
    EXPECT_TRUE (runUntil (
        [&] {
            return (bool) shown->run ("document.getElementById('preset-name').textContent.startsWith(" + literal + ")");
        },
        5000));
}

TEST_F (PresetsTest, APresetNamedBeyondAsciiIsSavedListedAndStepped)
{
    const auto name = juce::String (juce::CharPointer_UTF8 ("Cr\xc3\xa8me \xe2\x98\x83 \xf0\x9f\x8e\xb8"));
    const auto literal =
        juce::JSON::toString (name, juce::JSON::FormatOptions {}.withEncoding (juce::JSON::Encoding::ascii));
    const auto shownIs = [&] (const juce::String& suffix)
    {
        return runUntil (
            [&]
            {
                return (bool) shown->run ("document.getElementById('preset-name').textContent === " + literal + " + '"
                                          + suffix + "'");
            },
            5000);
    };

    click ("preset-save");
    ASSERT_TRUE (
        runUntil ([&] { return (bool) shown->run ("document.activeElement?.id === 'preset-name-input'"); }, 5000));
    // Typed into the field as a user's keyboard would (the test's pointer types ASCII only).
    shown->run ("(() => { const input = document.activeElement;"
                " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, "
                + literal + "); input.dispatchEvent(new Event('input', { bubbles: true })); return true; })()");
    ASSERT_TRUE (marvokin::e2e::screen::pressKey ("Return"));
    ASSERT_TRUE (shownIs ("")) << "the saved name";
    EXPECT_TRUE (configHome.getChildFile ("Marvokin/Presets/" + name + ".marvokinpreset").existsAsFile());

    // The list that came back after saving holds it: away to INIT and back.
    click ("next");
    ASSERT_TRUE (nameBecomes ("INIT")) << presetName();
    click ("prev");
    EXPECT_TRUE (shownIs ("")) << "stepped back to it";
    EXPECT_EQ ((int) shown->run ("1 + 1"), 2) << "the bridge still answers";
}
