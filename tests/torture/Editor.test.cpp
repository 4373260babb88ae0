#include "MessagePump.h"
#include "OutputCheck.h"
#include "TestHost.h"
#include "TortureSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace marvokin::torture;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kOpenings = 20;
constexpr int kPumpMs = 200;

/** Feeds noise through the plug-in on its own thread, one block per block period, as a host's
    audio thread does, and checks the output. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& pluginToUse) :
        plugin (pluginToUse),
        thread ([this] { loop(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    long blocks() const { return numBlocks; }
    const OutputCheck& check() const { return outputCheck; } // after stop()

private:
    void loop()
    {
        std::mt19937 rng (5);
        TortureSignal signal (rng);
        signal.startSegment (SignalKind::noise);
        juce::AudioBuffer<float> input (2, kBlockSize), io (2, kBlockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds ((long) (1.0e6 * kBlockSize / kRate));
        auto due = std::chrono::steady_clock::now();

        while (running)
        {
            signal.fill (input, kBlockSize);
            io.makeCopyOf (input, true);
            plugin.processBlock (io, midi);
            outputCheck.observe (input, io, kBlockSize);
            ++numBlocks;
            due += period;
            std::this_thread::sleep_until (due);
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::atomic<long> numBlocks { 0 };
    OutputCheck outputCheck;
    std::thread thread;
};
} // namespace

// The editor (a web view) opened and closed again and again while the audio thread runs and the
// parameters move, as when a user clicks a plug-in's window open and shut during playback.
TEST (Editor, OpensAndClosesTwentyTimesWhileAudioRuns)
{
    auto plugin = marvokin::testhost::loadPlugin (marvokin::testhost::builtBundle(), kRate, kBlockSize);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    std::mt19937 rng (9);
    std::uniform_real_distribution<float> normalised (0.0f, 1.0f);
    auto& parameters = plugin->getParameters();

    AudioThread audio (*plugin);
    for (int i = 0; i < kOpenings; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "opening " << i;
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_GT (editor->getWidth(), 0);

        if (auto* parameter = parameters[(int) (rng() % (unsigned) parameters.size())]; ! changesLatency (*parameter))
            parameter->setValueNotifyingHost (normalised (rng));
        pumpMessages (kPumpMs);

        editor.reset();
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
    pumpMessages (kPumpMs);
    audio.stop();

    EXPECT_GT (audio.blocks(), 0);
    EXPECT_EQ (audio.check().problems(), 0) << audio.check().firstProblem();
    EXPECT_EQ (plugin->getLatencySamples(), kExpectedLatency);
}
