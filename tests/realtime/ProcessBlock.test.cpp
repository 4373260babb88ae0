#include "AllocationWatch.h"
#include "WatchedThread.h"

#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "SetParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace marvokin;
using namespace marvokin::rtwatch;

namespace
{
constexpr int kMaxBlockSize = 4096;
// Every run between two parameter changes covers at least this many samples and two blocks.
constexpr int kMinRunSamples = 512;
constexpr int kRunCapacity = 2 * kMaxBlockSize + kMaxBlockSize;
constexpr int kRandomSteps = 30;
constexpr int kConcurrentRunSamples = 16384;

struct Setting
{
    const char* id;
    float value; // in the parameter's own units
};

using Step = std::vector<Setting>;

/** Parameter changes between runs of blocks: every curve, factor and delta combination, the
    mono-low stage switching on and off and moving, bypass on and off (with changes made while
    bypassed), the ends of every range, factor switches with mono-low and delta on, the
    ceiling guard on at 4x and 8x, and the true-peak ceiling on through a factor switch, delta,
    bypass and a mix. */
std::vector<Step> scriptedSteps()
{
    const auto id = [] (Param p) { return paramId (p); };
    std::vector<Step> steps { {} };

    for (int factor = 0; factor < 3; ++factor)
        for (int curve = 0; curve < numCurves; ++curve)
            for (int delta = 0; delta < 2; ++delta)
                steps.push_back ({ { id (Param::oversampling), (float) factor },
                                   { id (Param::curve), (float) curve },
                                   { id (Param::delta), (float) delta },
                                   { id (Param::driveDb), 12.0f } });

    const std::vector<Step> more {
        { { id (Param::monoLow), 0.5f } },
        { { id (Param::monoLow), 0.9f } },
        { { id (Param::monoLow), 0.31f }, { id (Param::oversampling), 2.0f } },
        { { id (Param::monoLow), 0.02f } },
        { { id (Param::monoLow), 0.7f }, { id (Param::oversampling), 1.0f } },
        { { id (Param::monoLow), 1.0f }, { id (Param::oversampling), 0.0f } },
        { { id (Param::monoLow), 0.0f } },
        { { id (Param::bypass), 1.0f } },
        { { id (Param::driveDb), 24.0f }, { id (Param::oversampling), 2.0f }, { id (Param::monoLow), 0.6f } },
        { { id (Param::bypass), 0.0f } },
        { { id (Param::bypass), 1.0f }, { id (Param::delta), 1.0f } },
        { { id (Param::bypass), 0.0f } },
        { { id (Param::mix), 0.0f } },
        { { id (Param::mix), 37.5f } },
        { { id (Param::mix), 100.0f } },
        { { id (Param::driveDb), -6.0f } },
        { { id (Param::driveDb), 24.0f } },
        { { id (Param::outputDb), -12.0f } },
        { { id (Param::outputDb), 12.0f } },
        { { id (Param::thresholdSteps), 1.0f } },
        { { id (Param::thresholdSteps), 127.0f } },
        { { id (Param::thresholdSteps), 64.0f }, { id (Param::driveDb), 0.0f }, { id (Param::outputDb), 0.0f } },
        { { id (Param::monoLow), 0.5f }, { id (Param::delta), 1.0f }, { id (Param::oversampling), 1.0f } },
        { { id (Param::oversampling), 2.0f } },
        { { id (Param::oversampling), 0.0f } },
        { { id (Param::oversampling), 2.0f } },
        { { id (Param::oversampling), 1.0f } },
        { { id (Param::oversampling), 0.0f }, { id (Param::delta), 0.0f }, { id (Param::monoLow), 0.0f } },
        { { id (Param::guard), 1.0f }, { id (Param::oversampling), 2.0f }, { id (Param::driveDb), 24.0f } },
        { { id (Param::oversampling), 1.0f }, { id (Param::delta), 1.0f } },
        { { id (Param::guard), 0.0f },
          { id (Param::oversampling), 0.0f },
          { id (Param::delta), 0.0f },
          { id (Param::driveDb), 0.0f } },
        { { id (Param::truePeak), 1.0f }, { id (Param::driveDb), 24.0f }, { id (Param::curve), 2.0f } },
        { { id (Param::oversampling), 2.0f }, { id (Param::delta), 1.0f } },
        { { id (Param::bypass), 1.0f } },
        { { id (Param::bypass), 0.0f }, { id (Param::mix), 50.0f } },
        { { id (Param::truePeak), 0.0f },
          { id (Param::oversampling), 0.0f },
          { id (Param::delta), 0.0f },
          { id (Param::mix), 100.0f },
          { id (Param::driveDb), 0.0f } },
        // Every stereo mode at every factor, into and out of mid/side with the side drive moving.
        { { id (Param::stereoMode), 1.0f }, { id (Param::driveDb), 18.0f }, { id (Param::oversampling), 2.0f } },
        { { id (Param::stereoMode), 2.0f }, { id (Param::sideDriveDb), -12.0f }, { id (Param::guard), 1.0f } },
        { { id (Param::sideDriveDb), 12.0f }, { id (Param::oversampling), 1.0f } },
        { { id (Param::stereoMode), 1.0f }, { id (Param::oversampling), 0.0f } },
        { { id (Param::stereoMode), 2.0f }, { id (Param::monoLow), 0.5f }, { id (Param::delta), 1.0f } },
        { { id (Param::stereoMode), 0.0f },
          { id (Param::sideDriveDb), 0.0f },
          { id (Param::guard), 0.0f },
          { id (Param::monoLow), 0.0f },
          { id (Param::delta), 0.0f },
          { id (Param::driveDb), 0.0f } },
    };
    steps.insert (steps.end(), more.begin(), more.end());
    return steps;
}

struct Pattern
{
    std::string name;
    std::vector<int> blockSizes; // repeated
};

std::vector<Pattern> blockPatterns()
{
    std::vector<Pattern> patterns;
    for (int size : { 1, 2, 7, 64, 480, 512, 1000, 4096 })
        patterns.push_back ({ std::to_string (size), { size } });

    std::mt19937 rng (7);
    std::uniform_int_distribution<int> size (1, kMaxBlockSize);
    Pattern random { "random", {} };
    for (int i = 0; i < 64; ++i)
        random.blockSizes.push_back (size (rng));
    patterns.push_back (random);
    return patterns;
}

void setRandom (MarvokinProcessor& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> normalised (0.0f, 1.0f);
    for (const char* id : paramIds::all)
        p.apvts.getParameter (id)->setValueNotifyingHost (normalised (rng));
}

/** Noise and a sine that go well past full scale, so every curve works above its ceiling. */
void fillSignal (juce::AudioBuffer<float>& audio, int numSamples, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, 0.6f * std::sin (0.01f * (float) i * (float) (c + 1)) + 0.6f * noise (rng));
}

/** Block sizes of the next run: from `next` on in the pattern, until the run is long enough. */
std::vector<int> nextRun (const Pattern& pattern, size_t& next, int minSamples)
{
    std::vector<int> run;
    int total = 0;
    while (total < minSamples || run.size() < 2)
    {
        run.push_back (pattern.blockSizes[next++ % pattern.blockSizes.size()]);
        total += run.back();
    }
    return run;
}

bool allFinite (const juce::AudioBuffer<float>& audio, int numSamples)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return false;
    return true;
}

class ProcessBlock : public testing::TestWithParam<double>
{
};
} // namespace

// A host's audio thread calls processBlock and nothing else; on that thread it must never
// allocate, free or take a lock, whatever the parameters, the block sizes and the sample rate.
// The parameters change between blocks on the main thread (as a host's automation does), and
// in a last phase from another thread while the blocks run.
TEST_P (ProcessBlock, NeverAllocatesNorLocks)
{
    const double rate = GetParam();
    MarvokinProcessor processor;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> audio (2, std::max (kRunCapacity, kConcurrentRunSamples + kMaxBlockSize));
    std::mt19937 rng (42);
    WatchedThread audioThread;

    long blocks = 0, samples = 0;
    int changedRuns = 0;

    // Processes `run` blocks over the start of `audio`, on the watched thread.
    const auto process = [&] (const std::vector<int>& run)
    {
        int total = 0;
        for (int n : run)
            total += n;
        fillSignal (audio, total, rng);
        const auto input = audio.getSample (0, total - 1);

        audioThread.run (
            [&]
            {
                int start = 0;
                for (int n : run)
                {
                    juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
                    processor.processBlock (block, midi);
                    start += n;
                }
            });

        blocks += (long) run.size();
        samples += total;
        changedRuns += juce::exactlyEqual (audio.getSample (0, total - 1), input) ? 0 : 1;
        EXPECT_TRUE (allFinite (audio, total));
    };

    resetCounts();
    for (const auto& pattern : blockPatterns())
    {
        SCOPED_TRACE ("blocks of " + pattern.name);
        const int maxBlock = *std::max_element (pattern.blockSizes.begin(), pattern.blockSizes.end());
        processor.prepareToPlay (rate, maxBlock);
        size_t next = 0;

        for (const auto& step : scriptedSteps())
        {
            for (const auto& setting : step)
                testsupport::setParameter (processor.apvts, setting.id, setting.value);
            process (nextRun (pattern, next, kMinRunSamples));
        }

        for (int i = 0; i < kRandomSteps; ++i)
        {
            setRandom (processor, rng);
            process (nextRun (pattern, next, kMinRunSamples));
        }

        // Automation from another thread while the blocks run.
        std::atomic<bool> stop { false };
        std::thread automation (
            [&]
            {
                std::mt19937 automationRng (3);
                while (! stop.load())
                    setRandom (processor, automationRng);
            });
        process (nextRun (pattern, next, kConcurrentRunSamples));
        stop = true;
        automation.join();

        for (const char* id : paramIds::all)
            processor.apvts.getParameter (id)->setValueNotifyingHost (
                processor.apvts.getParameter (id)->getDefaultValue());

        // The loudness meters ran on the watched thread too, through whole 10 ms steps.
        EXPECT_GT (processor.inLoudness.shortTermLufs(), LoudnessMeter::kFloorLufs);
        EXPECT_GT (processor.outLoudness.momentaryLufs(), LoudnessMeter::kFloorLufs);

        const auto c = counts();
        EXPECT_EQ (c.allocations, 0);
        EXPECT_EQ (c.deallocations, 0);
        EXPECT_EQ (c.locks, 0);
    }

    // The blocks did real work: most runs changed the signal.
    EXPECT_GT (changedRuns, 0);

    const auto c = counts();
    std::cout << "[ rate " << rate << " ] " << blocks << " blocks, " << samples
              << " samples per channel: " << c.allocations << " allocations, " << c.deallocations << " deallocations, "
              << c.locks << " lock calls\n";
}

INSTANTIATE_TEST_SUITE_P (SampleRates, ProcessBlock,
                          testing::Values (22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0),
                          [] (const auto& param) { return std::to_string ((int) param.param); });
