// The session kept beside the parameters (editor width, output link, preset session), read from
// projects that earlier versions saved: every property reads as it always did, an untouched
// project is saved again byte for byte, and writing one field leaves every other property as it was.
#include "ProcessorState.h"
#include "state/SessionState.h"

#include <gtest/gtest.h>

using namespace processorstate;
using marvokin::AbSlot;
using marvokin::PresetValues;
using marvokin::SessionSlot;
using marvokin::SessionState;

namespace marvokin
{
static void PrintTo (const SessionState& s, std::ostream* os)
{
    const auto values = [] (const PresetValues& v) { return juce::JSON::toString (v.toVar(), true); };
    const auto slot = [&] (const std::optional<SessionSlot>& x)
    { return x ? x->name + " " + values (x->preset) + " " + values (x->values) : juce::String ("(none)"); };
    *os << "width " << (s.editorWidth ? juce::String (*s.editorWidth) : "(none)") << ", link "
        << (s.outputLink ? juce::String ((int) *s.outputLink) : "(none)") << ", name "
        << s.presetName.value_or ("(none)") << ", values " << (s.presetValues ? values (*s.presetValues) : "(none)")
        << ", shown " << (s.abShown ? (*s.abShown == AbSlot::b ? "B" : "A") : "(none)") << ", A " << slot (s.abSlotA)
        << ", B " << slot (s.abSlotB);
}
} // namespace marvokin

namespace
{

PresetValues values (std::initializer_list<std::pair<const char*, float>> pairs)
{
    PresetValues v;
    for (const auto& [id, value] : pairs)
        v.set (id, value);
    return v;
}

// What tools/make-state-fixtures.py puts into session.bin.
const auto slotAValues = values ({ { "drive_db", 6.5f },
                                   { "threshold_steps", 90.0f },
                                   { "curve", 1.0f },
                                   { "oversampling", 2.0f },
                                   { "output_db", -2.0f },
                                   { "mono_low", 0.25f },
                                   { "mix", 80.0f },
                                   { "delta", 0.0f },
                                   { "bypass", 0.0f },
                                   { "guard", 0.0f } });
const auto slotBValues = [] (PresetValues v)
{
    v.set ("drive_db", 3.0f);
    return v;
}(slotAValues);
const auto slotBPreset = values ({ { "drive_db", 3.0f }, { "output_db", -1.5f }, { "mono_low", 0.5f } });
const auto userName = juce::String::fromUTF8 ("Cr\xc3\xa8me & <bus>");

const SessionState wholeSession {
    .editorWidth = 900,
    .outputLink = true,
    .presetName = userName,
    .presetValues = slotBPreset,
    .abShown = AbSlot::b,
    .abSlotA =
        SessionSlot {
            "808 & co",
            values ({ { "drive_db", 6.0f }, { "threshold_steps", 84.0f }, { "curve", 0.0f }, { "mix", 100.0f } }),
            slotAValues },
    .abSlotB = SessionSlot { userName, slotBPreset, slotBValues },
};

struct SessionRow
{
    const char* file;
    SessionState expected;
    bool savedAsIs; // the fixture is what the plug-in itself saves, so saving again gives its bytes
};

const SessionRow sessionTable[] {
    { "fresh.bin", {}, true },
    { "project.bin", { .editorWidth = 900 }, false }, // saved before the guard: the next save adds it
    { "session.bin", wholeSession, true },
    // The forms of a hand-edited project: a width's leading integer counts, "yes" is on, any
    // shown slot but "B" is A, values that are no JSON read as none, a slot without values is empty
    // and one whose preset cannot be read keeps its values.
    { "session-other-forms.bin",
      { .editorWidth = 900,
        .outputLink = true,
        .presetName = "",
        .presetValues = PresetValues {},
        .abShown = AbSlot::a,
        .abSlotB = SessionSlot { "", {}, values ({ { "drive_db", 3.0f } }) } },
      true },
};

void PrintTo (const SessionRow& row, std::ostream* os)
{
    *os << row.file;
}

/** A chunk's bytes, which a failing comparison prints as text. */
std::string bytes (const juce::MemoryBlock& chunk)
{
    return chunk.isEmpty() ? std::string() : std::string (static_cast<const char*> (chunk.getData()), chunk.getSize());
}

/** The root's attributes of a saved chunk, by name. */
std::map<juce::String, juce::String> rootAttributes (const juce::MemoryBlock& chunk)
{
    std::map<juce::String, juce::String> attributes;
    if (const auto root = statechunk::parse (chunk))
        for (int i = 0; i < root->getNumAttributes(); ++i)
            attributes[root->getAttributeName (i)] = root->getAttributeValue (i);
    return attributes;
}

class SessionFixtures : public testing::TestWithParam<SessionRow>
{
};

} // namespace

TEST_P (SessionFixtures, ReadsAsBeforeAndSavesAgainUnchanged)
{
    const auto& row = GetParam();
    const auto fixture = statechunk::fixture (row.file);
    MarvokinProcessor p;
    restore (p, fixture);
    EXPECT_EQ (p.session(), row.expected);

    const auto saved = save (p);
    if (row.savedAsIs)
    {
        EXPECT_EQ (bytes (saved), bytes (fixture));
    }

    // Read and written back, untouched or with every field set to the value it read: nothing moves.
    p.updateSession ([] (SessionState&) {});
    EXPECT_EQ (bytes (save (p)), bytes (saved));
    p.updateSession ([&] (SessionState& session) { session = row.expected; });
    EXPECT_EQ (bytes (save (p)), bytes (saved));

    // One field written: its property alone changes, and no other appears.
    const bool link = ! row.expected.outputLink.value_or (false);
    p.updateSession ([link] (SessionState& session) { session.outputLink = link; });
    auto expected = rootAttributes (saved);
    expected["outputLink"] = link ? "1" : "0";
    EXPECT_EQ (rootAttributes (save (p)), expected);
    EXPECT_EQ (p.session().outputLink, link);
}

INSTANTIATE_TEST_SUITE_P (Fixtures, SessionFixtures, testing::ValuesIn (sessionTable),
                          [] (const testing::TestParamInfo<SessionRow>& row)
                          {
                              return juce::String (row.param.file)
                                  .upToLastOccurrenceOf (".", false, false)
                                  .replaceCharacter ('-', '_')
                                  .toStdString();
                          });

// A new instance given the whole session writes it in the very text earlier versions wrote.
TEST (SessionState, AWrittenSessionIsSavedAsEarlierVersionsSavedIt)
{
    MarvokinProcessor p;
    p.updateSession ([] (SessionState& session) { session = wholeSession; });
    EXPECT_EQ (bytes (save (p)), bytes (statechunk::fixture ("session.bin")));
}

// The editor writes its width every time it opens. A width restored as the text "900" then becomes
// the number 900 (the same text in the next save); a text in another form is kept.
TEST (SessionState, AnUnchangedValueIsWrittenAgainOnlyWhereItsTextStaysTheSame)
{
    const struct
    {
        const char* file;
        const char* text;
        bool number;
    } cases[] { { "project.bin", "900", true }, { "session-other-forms.bin", "0900px", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        MarvokinProcessor p;
        restore (p, statechunk::fixture (c.file));
        ASSERT_TRUE (p.apvts.state[editorWidth].isString());
        p.updateSession ([] (SessionState& session) { session.editorWidth = 900; });
        EXPECT_EQ (p.apvts.state[editorWidth].isInt(), c.number);
        EXPECT_EQ (p.apvts.state[editorWidth].toString(), c.text);
    }
}
