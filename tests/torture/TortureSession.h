#pragma once

#include "OutputCheck.h"
#include "TortureSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <random>
#include <vector>

namespace marvokin::torture
{

struct SessionOptions
{
    std::vector<int> blockSizes;      // repeated in turn
    std::vector<SignalKind> segments; // in order
    int segmentSamples = 2048;        // each segment is at least this long, and at least 3 blocks
};

/** Drives a hosted plug-in the way a strict host's stress test does: blocks of the given sizes,
    every hosted parameter automated at random between blocks, the state saved and restored
    (sometimes an older one) while the stream runs, and every output sample checked. */
class TortureSession
{
public:
    static constexpr int kMaxBlockSize = 4096;

    TortureSession (juce::AudioPluginInstance& pluginToUse, std::mt19937& randomToUse);

    void run (const SessionOptions& options);

    const OutputCheck& check() const noexcept { return outputCheck; }
    long blocks() const noexcept { return numBlocks; }
    int stateRestores() const noexcept { return numRestores; }
    /** Blocks after which the host saw a latency other than kExpectedLatency. */
    int latencyMismatches() const noexcept { return numLatencyMismatches; }

private:
    void automate();
    void saveAndRestoreState();
    void processBlock (int numSamples);

    juce::AudioPluginInstance& plugin;
    std::mt19937& rng;
    TortureSignal signal;
    OutputCheck outputCheck;
    juce::AudioBuffer<float> input { 2, kMaxBlockSize };
    juce::AudioBuffer<float> io { 2, kMaxBlockSize };
    juce::MidiBuffer midi;
    std::vector<juce::MemoryBlock> savedStates;
    long numBlocks = 0;
    int numRestores = 0;
    int numLatencyMismatches = 0;
};

} // namespace marvokin::torture
