#include "ProcessorState.h"

#include <gtest/gtest.h>

using namespace processorstate;

TEST (StateChunk, NewInstanceWritesTheFreshFixtureByteForByte)
{
    MarvokinProcessor p;
    const auto chunk = save (p);
    EXPECT_EQ (statechunk::formatProblem (chunk), "");
    EXPECT_EQ (chunk, statechunk::fixture ("fresh.bin"))
        << "saved: " << juce::String::fromUTF8 ((const char*) chunk.getData() + 8, (int) chunk.getSize() - 9);
}

TEST (StateChunk, SaveReplacesTheBlockAndTwoSavesAreIdentical)
{
    MarvokinProcessor p;
    setUserState (p);

    juce::MemoryBlock first ("left over from the host", 23);
    p.getStateInformation (first);
    EXPECT_EQ (statechunk::formatProblem (first), "");
    EXPECT_EQ (first, save (p));
}

TEST (StateChunk, RoundTripIntoANewInstanceKeepsAllNineValuesAndTheWidth)
{
    MarvokinProcessor source;
    setUserState (source);
    const auto chunk = save (source);

    MarvokinProcessor target;
    restore (target, chunk);
    EXPECT_EQ (snapshot (target), snapshot (source)) << describe (snapshot (target));
    EXPECT_EQ (target.apvts.state.getProperty (editorWidth).toString(), "700");
    EXPECT_EQ (save (target), chunk);
}

// A parameter the restored text does not mention keeps its value, and its child is written with
// that value at once: a save made right after the restore must bring back all the values. (The
// guard and the stereo mode and side drive, which the chunk predates, take their defaults.)
TEST (StateChunk, ChunkListingOnlyDriveKeepsTheOthersThroughTheNextSave)
{
    MarvokinProcessor p;
    setUserState (p);
    const auto before = snapshot (p);

    restore (p, statechunk::fixture ("drive-only.bin"));
    auto expected = before;
    expected.values["drive_db"] = 6.0f;
    expected.values["guard"] = 0.0f;
    expected.values["stereo_mode"] = 0.0f;
    expected.values["side_drive_db"] = 0.0f;
    expected.width = juce::var();
    EXPECT_EQ (snapshot (p), expected) << describe (snapshot (p));

    const auto chunk = save (p);
    const auto root = statechunk::parse (chunk);
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumChildElements(), (int) statechunk::idsByName.size());
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("id"), "drive_db");
    int next = 1;
    for (const auto* id : statechunk::idsByName)
    {
        if (juce::String (id) == "drive_db")
            continue;
        const auto* child = root->getChildElement (next++);
        EXPECT_EQ (child->getStringAttribute ("id"), id);
        EXPECT_TRUE (child->hasAttribute ("value")) << id;
    }

    MarvokinProcessor fresh;
    restore (fresh, chunk);
    EXPECT_EQ (snapshot (fresh), expected) << describe (snapshot (fresh));
}
