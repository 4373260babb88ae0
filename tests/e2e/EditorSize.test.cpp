// The editor's size: chosen from the width stored in the state, clamped, written back, kept in
// ratio when the host proposes sizes, and not changed by a state restored while it is open.
#include "EditorHarness.h"

#include <gtest/gtest.h>

namespace
{

const juce::Identifier widthId { "editorWidth" };

std::unique_ptr<juce::AudioProcessorEditor> openEditor (MarvokinProcessor& processor)
{
    return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded());
}

juce::var storedWidth (MarvokinProcessor& processor)
{
    return processor.apvts.state.getProperty (widthId);
}

} // namespace

TEST (EditorSize, OpensAtTheStoredWidthClampedAndStoresIt)
{
    struct Case
    {
        const char* label;
        juce::var stored; // void: no width stored
        int width, height;
    };
    const Case cases[] = {
        { "no width", {}, 620, 380 },
        { "too wide", 2000, 1860, 1140 },
        { "too narrow", 300, 465, 285 },
        { "text from a project", "700", 700, 429 },
        { "text that is no number", "abc", 465, 285 },
        { "odd width", 1000, 1000, 613 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        MarvokinProcessor processor;
        if (! c.stored.isVoid())
            processor.apvts.state.setProperty (widthId, c.stored, nullptr); // as a restore leaves it

        auto editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_EQ (storedWidth (processor), juce::var (c.width));
        EXPECT_TRUE (storedWidth (processor).isInt());
    }
}

TEST (EditorSize, ResizingWritesTheWidthAndARestoreWaitsForTheNextEditor)
{
    MarvokinProcessor processor;

    {
        auto editor = openEditor (processor);
        editor->setSize (1000, 613);
        EXPECT_EQ (storedWidth (processor), juce::var (1000));
    }
    {
        auto editor = openEditor (processor);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 613));
        editor->setSize (620, 380);

        // A project saved with width 900, restored while this editor is open.
        MarvokinProcessor saved;
        saved.updateSession ([] (marvokin::SessionState& session) { session.editorWidth = 900; });
        juce::MemoryBlock chunk;
        saved.getStateInformation (chunk);
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

        EXPECT_EQ (editor->getWidth(), 620);
        EXPECT_EQ (editor->getHeight(), 380);
        EXPECT_EQ ((int) storedWidth (processor), 900);
    }
    {
        auto editor = openEditor (processor);
        EXPECT_EQ (editor->getWidth(), 900);
        EXPECT_EQ (editor->getHeight(), 552);
    }
}

TEST (EditorSize, SizesTheHostProposesKeepTheRatioWithinTheLimits)
{
    MarvokinProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_FALSE (editor->resizableCorner != nullptr);

    for (const auto proposed : { juce::Rectangle<int> (0, 0, 2000, 2000), juce::Rectangle<int> (0, 0, 100, 100),
                                 juce::Rectangle<int> (0, 0, 1240, 760), juce::Rectangle<int> (0, 0, 800, 300) })
    {
        SCOPED_TRACE (proposed.toString());
        editor->setBoundsConstrained (proposed);
        const int w = editor->getWidth(), h = editor->getHeight();
        EXPECT_GE (w, 465);
        EXPECT_LE (w, 1860);
        EXPECT_GE (h, 285);
        EXPECT_LE (h, 1140);
        EXPECT_NEAR (w * 19.0 / 31.0, h, 1.0);
        EXPECT_EQ (storedWidth (processor), juce::var (w));
    }
}
