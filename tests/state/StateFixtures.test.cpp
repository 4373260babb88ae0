#include "ProcessorState.h"

#include <gtest/gtest.h>

#include <vector>

using namespace processorstate;

namespace
{

const std::map<std::string, float> defaults {
    { "bypass", 0.0f },    { "curve", 0.0f },        { "delta", 0.0f },
    { "drive_db", 0.0f },  { "mix", 100.0f },        { "mono_low", 0.0f },
    { "output_db", 0.0f }, { "oversampling", 0.0f }, { "threshold_steps", 100.0f },
};

// The values of tests/data/state/project.bin (a user's project, editor 900 pixels wide).
const std::map<std::string, float> project {
    { "bypass", 0.0f },     { "curve", 1.0f },        { "delta", 0.0f },
    { "drive_db", 6.5f },   { "mix", 80.0f },         { "mono_low", 0.25f },
    { "output_db", -2.0f }, { "oversampling", 2.0f }, { "threshold_steps", 90.0f },
};

std::map<std::string, float> with (std::map<std::string, float> base, const std::map<std::string, float>& changes)
{
    for (const auto& [id, value] : changes)
        base[id] = value;
    return base;
}

struct FixtureRow
{
    const char* file;
    bool readable;
    std::map<std::string, float> changes; // parameters the restore sets; the others keep their values
    const char* width;                    // "editorWidth" afterwards; null: none stored
    const char* root = "PARAMETERS";
    std::vector<const char*> savedAgain {}; // texts the next save must still hold
};

// Every restore starts from setUserState(): values off their defaults, width 700.
const FixtureRow fixtureTable[] {
    { "fresh.bin", true, defaults, nullptr },
    { "project.bin", true, project, "900" },
    { "ten-parameters.bin", true, with (project, { { "guard", 1.0f } }), "900" },
    { "older-without-mono-low.bin", true, with (project, { { "mono_low", 0.5f } }), "900" },
    { "drive-only.bin", true, { { "drive_db", 6.0f } }, nullptr },
    { "unknown-child-and-attribute.bin",
      true,
      project,
      "900",
      "PARAMETERS",
      { "theme=\"dark\"", "<PARAM id=\"warmth\" value=\"3\"/>", "<MIDI_MAP cc=\"7\" target=\"drive_db\"/>",
        "locked=\"1\"" } },
    { "unicode-attribute.bin",
      true,
      project,
      "900",
      "PARAMETERS",
      { "title=\"Cr&#232;me &#10003; &#119070;\"" } }, // the writer escapes non-ASCII
    { "other-root.bin", true, project, "900", "MARVOKIN_STATE" },
    { "out-of-range.bin",
      true,
      { { "drive_db", 24.0f },
        { "threshold_steps", 1.0f },
        { "curve", 2.0f },
        { "oversampling", 0.0f },
        { "output_db", -12.0f },
        { "mono_low", 1.0f },
        { "mix", 0.0f },
        { "delta", 1.0f } },
      nullptr,
      "PARAMETERS",
      { "<PARAM id=\"drive_db\" value=\"24.0\"/>" } },
    { "missing-value.bin", true, { { "drive_db", 0.0f }, { "threshold_steps", 100.0f }, { "mix", 100.0f } }, nullptr },
    { "not-a-number.bin",
      true,
      { { "drive_db", 0.0f },
        { "output_db", -3.5f },
        { "mix", 0.0f },
        { "threshold_steps", 127.0f },
        { "mono_low", 0.0f } },
      nullptr },
    { "length-beyond-data.bin", true, project, "900" },

    // Valid text in forms this program never writes: the strict reader must keep reading them.
    { "no-declaration.bin", true, project, "900" },
    { "line-breaks.bin", true, project, "900" },
    { "comments.bin", true, project, "900" },
    { "attribute-order.bin", true, project, "900" },
    { "single-quotes.bin", true, project, "900" },
    { "references.bin",
      true,
      project,
      "900",
      "PARAMETERS",
      { "title=\"rock &amp; roll&#10;A&lt;&quot;'&gt;\"" } }, // the writer keeps ' as it is
    { "number-forms.bin", true, project, "900" },
    { "long-exponent.bin", true, { { "drive_db", 24.0f } }, nullptr },
    { "repeated-child-long-exponent.bin", true, { { "drive_db", 3.5f } }, nullptr },
    { "long-numbers.bin",
      true,
      { { "output_db", 0.0f }, { "mix", 0.0f }, { "threshold_steps", 127.0f }, { "mono_low", 1.0f } },
      nullptr },

    { "short.bin", false, {}, "700" },
    { "bad-magic.bin", false, {}, "700" },
    { "zero-length.bin", false, {}, "700" },
    { "negative-length.bin", false, {}, "700" },
    { "empty-text.bin", false, {}, "700" },
    { "not-xml.bin", false, {}, "700" },
    { "truncated.bin", false, {}, "700" },
    { "zeroed-block.bin", false, {}, "700" },
    { "damaged-tag.bin", false, {}, "700" },
    { "repeated-attribute.bin", false, {}, "700" },
    { "instruction-in-element.bin", false, {}, "700" },
    { "reference-at-end.bin", false, {}, "700" },
    { "invalid-utf8.bin", false, {}, "700" },
    { "bad-continuation.bin", false, {}, "700" },
    { "cut-utf8.bin", false, {}, "700" },
};

void PrintTo (const FixtureRow& row, std::ostream* os)
{
    *os << row.file;
}

class StateFixtures : public testing::TestWithParam<FixtureRow>
{
};

} // namespace

TEST_P (StateFixtures, RestoreThenSaveThenRestoreIntoANewInstance)
{
    const auto& row = GetParam();
    MarvokinProcessor p;
    setUserState (p);
    const auto before = snapshot (p);
    const auto chunkBefore = save (p);

    restore (p, statechunk::fixture (row.file));

    Snapshot expected { with (before.values, row.changes), row.width == nullptr ? juce::var() : juce::var (row.width) };
    if (row.readable && ! row.changes.contains ("guard"))
        expected.values["guard"] = 0.0f; // every fixture but one predates the guard: it restores off
    // Every fixture predates the true-peak ceiling, the stereo mode and the side drive: they restore
    // at their defaults.
    if (row.readable)
        for (const char* id : { "true_peak", "stereo_mode", "side_drive_db" })
            expected.values[id] = 0.0f;
    ASSERT_EQ (snapshot (p), expected) << describe (snapshot (p));

    const auto chunk = save (p);
    if (! row.readable)
    {
        EXPECT_EQ (chunk, chunkBefore);
        return;
    }

    // The next save is well-formed, keeps the root's name and what the plug-in does not know,
    // and every parameter's child carries the parameter's current value.
    const auto root = statechunk::parse (chunk);
    ASSERT_NE (root, nullptr) << statechunk::formatProblem (chunk);
    EXPECT_EQ (root->getTagName(), row.root);
    const auto text = juce::String::fromUTF8 ((const char*) chunk.getData() + 8, (int) chunk.getSize() - 9);
    for (const auto* saved : row.savedAgain)
        EXPECT_TRUE (text.contains (juce::String::fromUTF8 (saved))) << saved << " missing from " << text;
    for (const auto& [id, value] : expected.values)
    {
        const auto* child = statechunk::childFor (*root, id);
        ASSERT_NE (child, nullptr) << id;
        ASSERT_TRUE (child->hasAttribute ("value")) << id;
        EXPECT_EQ ((float) child->getDoubleAttribute ("value"), value) << id;
    }

    MarvokinProcessor fresh;
    restore (fresh, chunk);
    EXPECT_EQ (snapshot (fresh), expected) << describe (snapshot (fresh));
}

INSTANTIATE_TEST_SUITE_P (Fixtures, StateFixtures, testing::ValuesIn (fixtureTable),
                          [] (const testing::TestParamInfo<FixtureRow>& row)
                          {
                              return juce::File::createLegalFileName (row.param.file)
                                  .upToLastOccurrenceOf (".", false, false)
                                  .replaceCharacter ('-', '_')
                                  .toStdString();
                          });

// The XML parser, the tree and the writer each recurse once per level of nesting: a text nested
// deep enough would overflow the stack of whatever host thread restores it. Such a text is refused;
// a moderately nested child the plug-in does not know is carried along like any other.
TEST (StateBadInput, DeeplyNestedTextIsRefusedModeratelyNestedIsKept)
{
    const auto nested = [] (int depth)
    {
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>");
        text << juce::String::repeatedString ("<a>", depth) << juce::String::repeatedString ("</a>", depth)
             << "</PARAMETERS>";
        const auto utf8 = text.toStdString();
        return statechunk::wrap (utf8.data(), utf8.size());
    };

    MarvokinProcessor p;
    setUserState (p);
    const auto values = snapshot (p).values;
    const auto before = save (p);
    restore (p, nested (300000));
    EXPECT_EQ (save (p), before);

    restore (p, nested (20));
    const auto root = statechunk::parse (save (p));
    ASSERT_NE (root, nullptr);
    int depth = 0;
    for (auto* e = root->getChildByName ("a"); e != nullptr; e = e->getChildByName ("a"))
        ++depth;
    EXPECT_EQ (depth, 20);
    auto expected = values;
    // No parameter is listed: the first nine keep their values, the later ones take their defaults.
    for (const char* id : { "guard", "true_peak", "stereo_mode", "side_drive_db" })
        expected[id] = 0.0f;
    EXPECT_EQ (snapshot (p).values, expected);
}
