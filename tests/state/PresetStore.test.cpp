// The user's preset files on a real temporary folder: round trip, atomic replacement, every
// failure as a short message with nothing saved lost, and names that must never become paths.
#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "ScopedEnvironmentVariable.h"
#include "state/FactoryPresets.h"
#include "state/PresetStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using marvokin::PresetStore;
using marvokin::PresetValues;

namespace
{

class PresetStoreTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (root.createDirectory().wasOk()); }
    void TearDown() override { root.deleteRecursively(); }

    /** Values off every default, as a user would save them. */
    static PresetValues someValues (float drive = 7.5f)
    {
        PresetValues v;
        for (const auto& [id, value] :
             std::initializer_list<std::pair<const char*, float>> { { "drive_db", drive },
                                                                    { "threshold_steps", 77.0f },
                                                                    { "curve", 2.0f },
                                                                    { "oversampling", 1.0f },
                                                                    { "output_db", -3.5f },
                                                                    { "mono_low", 0.42f },
                                                                    { "mix", 63.5f },
                                                                    { "delta", 0.0f },
                                                                    { "bypass", 0.0f } })
            v.set (id, value);
        return v;
    }

    static std::vector<juce::String> names (const std::vector<PresetStore::Entry>& entries)
    {
        std::vector<juce::String> result;
        for (const auto& entry : entries)
            result.push_back (entry.name);
        return result;
    }

    juce::TemporaryFile temporary;
    juce::File root = temporary.getFile();
    juce::File folder = root.getChildFile ("Marvokin").getChildFile ("Presets");
    PresetStore store { folder };
};

void expectSameValues (const PresetValues& a, const PresetValues& b)
{
    ASSERT_EQ (a.values.size(), b.values.size());
    for (const auto& [id, value] : a.values)
    {
        ASSERT_TRUE (b.find (id).has_value()) << id;
        EXPECT_EQ (*b.find (id), value) << id;
    }
}

} // namespace

TEST_F (PresetStoreTest, SaveListLoadDeleteRoundTrip)
{
    EXPECT_TRUE (store.list().empty()) << "a folder that does not exist yet lists nothing";

    ASSERT_TRUE (store.save ("Warm bus", someValues(), false).ok());
    ASSERT_TRUE (store.save ("808 soft", someValues (1.0f), false).ok());
    ASSERT_TRUE (store.save ("alpha", someValues (2.0f), false).ok());

    // The folder was created; one plain XML file per preset, named after it.
    const auto file = folder.getChildFile ("Warm bus.marvokinpreset");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"drive_db\" value=\"7.5\"/>")) << text;
    EXPECT_FALSE (text.contains ("editorWidth"));

    EXPECT_EQ (names (store.list()), (std::vector<juce::String> { "808 soft", "alpha", "Warm bus" }));

    juce::String error;
    const auto loaded = store.load ("Warm bus", error);
    ASSERT_TRUE (loaded.has_value()) << error;
    expectSameValues (someValues(), *loaded);

    // Saved from a processor and applied to another, every parameter comes back.
    MarvokinProcessor source, target;
    someValues().applyTo (source.apvts, false);
    ASSERT_TRUE (store.save ("From processor", PresetValues::capture (source.apvts), false).ok());
    store.load ("From processor", error)->applyTo (target.apvts, false);
    for (const auto* id : marvokin::paramIds::all)
        EXPECT_EQ (target.apvts.getRawParameterValue (id)->load(), source.apvts.getRawParameterValue (id)->load())
            << id;

    ASSERT_TRUE (store.remove ("alpha").ok());
    EXPECT_EQ (names (store.list()), (std::vector<juce::String> { "808 soft", "From processor", "Warm bus" }));
    EXPECT_EQ (store.remove ("alpha").error, "no such preset");
}

// Preset files as users share them (tests/data/presets): each that loads, saved again as a preset of
// one's own and loaded back, gives the very same values, however many digits they have.
TEST_F (PresetStoreTest, EveryFileSavedAgainLoadsTheSameValues)
{
    const auto files = juce::File (MARVOKIN_PRESET_FIXTURES).findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty());
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::String error;
        const auto loaded = PresetStore::loadFile (file, error);
        ASSERT_TRUE (loaded.has_value()) << error;
        ASSERT_TRUE (store.save ("Again", *loaded, true).ok());
        const auto again = store.load ("Again", error);
        ASSERT_TRUE (again.has_value()) << error;
        EXPECT_EQ (again->values, loaded->values) << folder.getChildFile ("Again.marvokinpreset").loadFileAsString();
    }
}

TEST_F (PresetStoreTest, AnExistingNameIsOnlyReplacedWhenAsked)
{
    ASSERT_TRUE (store.save ("Glue", someValues (1.0f), false).ok());

    const auto refused = store.save ("Glue", someValues (9.0f), false);
    EXPECT_TRUE (refused.exists);
    EXPECT_TRUE (refused.error.isEmpty());
    juce::String error;
    EXPECT_EQ (store.load ("Glue", error)->find ("drive_db"), 1.0f);

    ASSERT_TRUE (store.save ("Glue", someValues (9.0f), true).ok());
    EXPECT_EQ (store.load ("Glue", error)->find ("drive_db"), 9.0f);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
}

TEST_F (PresetStoreTest, ACrashWhileWritingLeavesTheOldPreset)
{
    ASSERT_TRUE (store.save ("Glue", someValues (1.0f), false).ok());
    const auto file = folder.getChildFile ("Glue.marvokinpreset");
    const auto before = file.loadFileAsString();

    // A child process is killed by the file-size limit in the middle of writing the new version.
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        const rlimit limit { 64, 64 };
        setrlimit (RLIMIT_FSIZE, &limit);
        std::signal (SIGXFSZ, SIG_DFL);
        store.save ("Glue", someValues (9.0f), true);
        _exit (0);
    }
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status)) << "the write was meant to be cut off";
    EXPECT_EQ (WTERMSIG (status), SIGXFSZ);

    EXPECT_EQ (file.loadFileAsString(), before);
    const auto entries = store.list();
    ASSERT_EQ (entries.size(), 1u) << "the half-written temporary file is never listed";
    EXPECT_FALSE (entries[0].damaged);
    juce::String error;
    EXPECT_EQ (store.load ("Glue", error)->find ("drive_db"), 1.0f);
}

TEST_F (PresetStoreTest, FailuresComeBackAsShortMessagesAndLoseNothing)
{
    ASSERT_TRUE (store.save ("Kept", someValues (1.0f), false).ok());

    // A write that the disk refuses part way (a file-size limit, as a full disk does).
    {
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit previous {};
        getrlimit (RLIMIT_FSIZE, &previous);
        const rlimit limit { 64, previous.rlim_max };
        setrlimit (RLIMIT_FSIZE, &limit);
        const auto full = store.save ("Kept", someValues (9.0f), true);
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
        EXPECT_EQ (full.error, "cannot save: the disk is full");
    }
    juce::String error;
    EXPECT_EQ (store.load ("Kept", error)->find ("drive_db"), 1.0f);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left";

    // A folder that cannot be created (its parent is a file).
    const auto blocker = root.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    PresetStore unwritable (blocker.getChildFile ("Presets"));
    EXPECT_TRUE (unwritable.save ("Any", someValues(), false).error.startsWith ("cannot create the preset folder"));
    EXPECT_TRUE (unwritable.list().empty());

    // Files that are damaged, foreign or too large: listed as damaged, never loaded.
    const std::string tooLarge =
        "<PARAMETERS><PARAM id=\"drive_db\" value=\"6\"/>" + std::string (70000, ' ') + "</PARAMETERS>";
    const struct
    {
        const char* name;
        std::string bytes;
        const char* error;
    } files[] = {
        { "empty", "", "the preset file is damaged (not readable XML)" },
        { "cut off", "<PARAMETERS><PARAM id=\"drive_db\" val", "the preset file is damaged (not readable XML)" },
        { "invalid utf-8", "<PARAMETERS a=\"\xc3\"/>", "the preset file is damaged (not readable XML)" },
        { "foreign", "<svg width=\"1\"/>", "the preset file is damaged (not a Marvokin preset)" },
        { "no parameters", "<PARAMETERS><PARAM id=\"warmth\" value=\"1\"/></PARAMETERS>",
          "the preset file is damaged (holds no Marvokin parameter)" },
        { "not a number", "<PARAMETERS><PARAM id=\"drive_db\" value=\"6dB\"/></PARAMETERS>",
          "the preset file is damaged (the value of drive_db is not a number)" },
        { "too large", tooLarge, "the preset file is too large" },
    };
    for (const auto& row : files)
    {
        SCOPED_TRACE (row.name);
        const auto file = folder.getChildFile (juce::String (row.name) + ".marvokinpreset");
        // (The framework deletes a file that it is asked to fill with nothing.)
        ASSERT_TRUE (row.bytes.empty() ? file.create().wasOk()
                                       : file.replaceWithData (row.bytes.data(), row.bytes.size()));
        juce::String loadError;
        EXPECT_FALSE (store.load (row.name, loadError).has_value());
        EXPECT_EQ (loadError, row.error);
    }

    const auto entries = store.list();
    ASSERT_EQ (entries.size(), std::size (files) + 1);
    for (const auto& entry : entries)
        EXPECT_EQ (entry.damaged, entry.name != "Kept") << entry.name << ": " << entry.problem;

    EXPECT_FALSE (store.load ("missing", error).has_value());
    EXPECT_EQ (error, "no such preset");
}

TEST_F (PresetStoreTest, HostileNamesNeverBecomePaths)
{
    const struct
    {
        juce::String name;
        const char* error; // null: accepted
        const char* fileName = nullptr;
    } names[] = {
        { "  Glue 2  ", nullptr, "Glue 2.marvokinpreset" },
        { "a..b", nullptr, "a..b.marvokinpreset" },
        { juce::String::fromUTF8 ("Cr\xc3\xa8me \xe2\x98\x83"), nullptr, "Cr\xc3\xa8me \xe2\x98\x83.marvokinpreset" },
        { juce::String::repeatedString ("x", 64), nullptr },
        { "", "give the preset a name" },
        { "   ", "give the preset a name" },
        { juce::String::repeatedString ("x", 65), "the name is too long" },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\x9b"), 51),
          "the name is too long" }, // 51 characters, 204 bytes

        { "../evil", "the name cannot start with \".\"" },
        { "..", "the name cannot start with \".\"" },
        { ".hidden", "the name cannot start with \".\"" },
        { "a/../../evil", "the name cannot hold \"/\" or \"\\\"" },
        { "/etc/passwd", "the name cannot hold \"/\" or \"\\\"" },
        { "a\\b", "the name cannot hold \"/\" or \"\\\"" },
        { "tab\there", "the name cannot hold control characters" },
        { "line\nbreak", "the name cannot hold control characters" },
        { "bell\x7f", "the name cannot hold control characters" },
        { "INIT", "a factory preset has that name" },
        { "808 glue", "a factory preset has that name" },
    };
    for (const auto& row : names)
    {
        SCOPED_TRACE (row.name);
        juce::String error;
        const auto fileName = PresetStore::fileNameFor (row.name, error);
        if (row.error == nullptr)
        {
            ASSERT_TRUE (fileName.has_value()) << error;
            if (row.fileName != nullptr)
            {
                EXPECT_EQ (*fileName, juce::String::fromUTF8 (row.fileName));
            }
            EXPECT_TRUE (store.save (row.name, someValues(), false).ok());
            EXPECT_TRUE (store.load (row.name, error).has_value()) << error;
        }
        else
        {
            EXPECT_FALSE (fileName.has_value());
            EXPECT_EQ (error, row.error);
            EXPECT_EQ (store.save (row.name, someValues(), true).error, row.error);
            EXPECT_EQ (store.remove (row.name).error, row.error);
        }
    }
    // Nothing was written outside the preset folder.
    EXPECT_EQ (root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no).size(), 4);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 4);
}

TEST (PresetFolder, FollowsXdgConfigHome)
{
    marvokin::testsupport::ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", "/tmp/config-here");
    EXPECT_EQ (PresetStore::defaultFolder().getFullPathName(), "/tmp/config-here/Marvokin/Presets");
    for (const char* unusable : { "", "relative/path" })
    {
        configHome.set (unusable);
        EXPECT_EQ (
            PresetStore::defaultFolder(),
            juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Marvokin/Presets"));
    }
}

TEST (FactoryPresets, TheSixPresetsSetTheirValues)
{
    // drive, threshold, curve, oversampling, output, mono low, mix
    const struct
    {
        const char* name;
        float values[7];
    } table[] = {
        { "INIT", { 0, 100, 0, 0, 0, 0, 100 } },         { "808 GLUE", { 6, 84, 0, 2, -1, 0.67f, 100 } },
        { "DRUMBUS", { 3, 92, 0, 2, 0, 0, 100 } },       { "FL SOFT CLIP", { 0, 100, 0, 0, 0, 0, 100 } },
        { "TAPE SOFT", { 8, 51, 2, 2, -2, 0.6f, 100 } }, { "PARALLEL 808", { 12, 64, 0, 2, 0, 0, 45 } },
    };
    const auto& presets = marvokin::factoryPresets();
    ASSERT_EQ (presets.size(), std::size (table));
    for (size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE (table[i].name);
        EXPECT_EQ (presets[i].name, table[i].name);

        // Delta and bypass are not part of a factory preset and stay as they are.
        MarvokinProcessor processor;
        processor.apvts.getParameter ("delta")->setValueNotifyingHost (1.0f);
        presets[i].values.applyTo (processor.apvts, false);
        for (size_t k = 0; k < 7; ++k)
            EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (marvokin::paramIds::all[k])->load(),
                             table[i].values[k])
                << marvokin::paramIds::all[k];
        EXPECT_EQ (processor.apvts.getRawParameterValue ("delta")->load(), 1.0f);
    }
    EXPECT_EQ (marvokin::findFactoryPreset ("tape soft"), &presets[4]);
    EXPECT_EQ (marvokin::findFactoryPreset ("TAPE"), nullptr);
}
