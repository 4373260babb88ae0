#include "ProcessorState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace processorstate;

namespace
{
/** Stands in for the editor being resized: on every tick of the message thread it stores a new
    width, and moves a parameter so that the parameter tree's own timer writes into the tree too. */
struct Resizer : juce::Timer
{
    explicit Resizer (MarvokinProcessor& p) :
        processor (p)
    {
        startTimer (1);
    }
    ~Resizer() override { stopTimer(); }

    void timerCallback() override
    {
        width = width < 1240 ? width + 1 : 620;
        processor.updateSession ([this] (marvokin::SessionState& session) { session.editorWidth = width; });
        setParameter (processor.apvts, "output_db", (float) (width % 24 - 12));
    }

    MarvokinProcessor& processor;
    int width = 620;
};
} // namespace

// A host saving on one thread and restoring on another while the editor stores its width on the
// message thread. Built with ThreadSanitizer (scripts/test-sanitizers), any unguarded access to
// the tree is reported; in every build each save must still be a whole, well-formed chunk.
TEST (StateThreads, SaveRestoreAndWidthWritesOnThreeThreads)
{
    constexpr int rounds = 2000;

    MarvokinProcessor p;
    setUserState (p);
    const juce::MemoryBlock chunks[] { statechunk::fixture ("project.bin"), statechunk::fixture ("drive-only.bin"),
                                       save (p) };

    std::atomic<int> badSaves { 0 };
    std::atomic<int> running { 2 };
    const auto finished = [&running]
    {
        if (--running == 0)
            juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    };

    std::thread saver (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                const auto root = statechunk::parse (save (p));
                if (root == nullptr || root->getNumChildElements() != (int) statechunk::idsByName.size())
                    ++badSaves;
            }
            finished();
        });

    std::thread restorer (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
                restore (p, chunks[i % 3]);
            finished();
        });

    {
        Resizer resizer (p);
        juce::MessageManager::getInstance()->runDispatchLoop();
        EXPECT_GT (resizer.width, 620);
    }

    saver.join();
    restorer.join();
    EXPECT_EQ (badSaves.load(), 0);
}
