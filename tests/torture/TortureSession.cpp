#include "TortureSession.h"

namespace marvokin::torture
{

namespace
{
// The states kept for restoring an older one.
constexpr size_t kKeptStates = 4;
} // namespace

TortureSession::TortureSession (juce::AudioPluginInstance& pluginToUse, std::mt19937& randomToUse) :
    plugin (pluginToUse),
    rng (randomToUse),
    signal (randomToUse)
{
}

void TortureSession::run (const SessionOptions& options)
{
    size_t next = 0;
    for (const auto kind : options.segments)
    {
        signal.startSegment (kind);
        saveAndRestoreState();

        int done = 0, blocksDone = 0;
        bool restoredMidway = false;
        while (done < options.segmentSamples || blocksDone < 3)
        {
            const int n = std::min (kMaxBlockSize, options.blockSizes[next++ % options.blockSizes.size()]);
            automate();
            processBlock (n);
            done += n;
            ++blocksDone;

            if (! restoredMidway && done >= options.segmentSamples / 2)
            {
                restoredMidway = true;
                saveAndRestoreState();
            }
        }
    }
}

void TortureSession::automate()
{
    std::uniform_real_distribution<float> normalised (0.0f, 1.0f);
    std::uniform_int_distribution<int> oneIn (0, 3);
    for (auto* parameter : plugin.getParameters())
        if (oneIn (rng) == 0 && ! changesLatency (*parameter))
            parameter->setValueNotifyingHost (normalised (rng));
}

void TortureSession::saveAndRestoreState()
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    savedStates.push_back (state);
    if (savedStates.size() > kKeptStates)
        savedStates.erase (savedStates.begin());

    // Half the time the state just saved (a round trip), else an older one (a host's undo).
    const auto& chosen = std::uniform_int_distribution<int> (0, 1) (rng) == 0
        ? savedStates.back()
        : savedStates[std::uniform_int_distribution<size_t> (0, savedStates.size() - 1) (rng)];
    plugin.setStateInformation (chosen.getData(), (int) chosen.getSize());
    ++numRestores;
}

void TortureSession::processBlock (int numSamples)
{
    signal.fill (input, numSamples);
    for (int c = 0; c < io.getNumChannels(); ++c)
        io.copyFrom (c, 0, input, c, 0, numSamples);

    juce::AudioBuffer<float> block (io.getArrayOfWritePointers(), io.getNumChannels(), 0, numSamples);
    plugin.processBlock (block, midi);

    outputCheck.observe (input, io, numSamples);
    ++numBlocks;
    if (plugin.getLatencySamples() != kExpectedLatency)
        ++numLatencyMismatches;
}

} // namespace marvokin::torture
