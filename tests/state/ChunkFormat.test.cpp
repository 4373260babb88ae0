#include "ProcessorState.h"

#include "dsp/ClipChain.h"

#include <gtest/gtest.h>

#include <random>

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
// guard, the true-peak ceiling, the stereo mode and side drive, which the chunk predates, take their
// defaults.)
TEST (StateChunk, ChunkListingOnlyDriveKeepsTheOthersThroughTheNextSave)
{
    MarvokinProcessor p;
    setUserState (p);
    const auto before = snapshot (p);

    restore (p, statechunk::fixture ("drive-only.bin"));
    auto expected = before;
    expected.values["drive_db"] = 6.0f;
    expected.values["guard"] = 0.0f;
    expected.values["true_peak"] = 0.0f;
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

// What is restored is heard: a project saved with the guard on, at a setting where it holds the
// oversampled peaks back, plays in a new instance exactly what the chain plays with the guard on.
TEST (StateChunk, ARestoredGuardIsHeard)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    MarvokinProcessor source;
    setParameter (source.apvts, "oversampling", 1.0f);
    setParameter (source.apvts, "curve", 1.0f);
    setParameter (source.apvts, "threshold_steps", 64.0f);
    setParameter (source.apvts, "drive_db", 6.0f);
    setParameter (source.apvts, "guard", 1.0f);
    MarvokinProcessor target;
    restore (target, save (source));
    target.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> input (2, 9600);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, noise (rng));

    const auto chainOutput = [&] (bool guard)
    {
        marvokin::ParamSnapshot settings;
        settings.curve = 1;
        settings.thresholdSteps = 64;
        settings.driveDb = 6.0f;
        settings.osFactor = 4;
        settings.guard = guard;
        marvokin::ClipChain chain;
        chain.prepare (rate, settings);
        chain.setParameters (settings);
        auto audio = input;
        const juce::ScopedNoDenormals noDenormals; // as the processor runs every block
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            float* channels[] { audio.getWritePointer (0, start), audio.getWritePointer (1, start) };
            chain.process (channels, 2, std::min (blockSize, audio.getNumSamples() - start));
        }
        return audio;
    };

    auto played = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < played.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (played.getArrayOfWritePointers(), 2, start,
                                        std::min (blockSize, played.getNumSamples() - start));
        target.processBlock (block, midi);
    }
    const auto guarded = chainOutput (true), unguarded = chainOutput (false);
    int differences = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            ASSERT_EQ (played.getSample (c, i), guarded.getSample (c, i)) << "channel " << c << " sample " << i;
            differences += juce::exactlyEqual (guarded.getSample (c, i), unguarded.getSample (c, i)) ? 0 : 1;
        }
    EXPECT_GT (differences, 0) << "the guard holds nothing back on this signal";
}
