#pragma once

#include "PluginProcessor.h"

namespace marvokin::screenshot
{

/** Plays a loud, pulsing bass tone through the processor in real time on the message thread,
    as a host's audio thread would, so that the editor's meters, scope and gain-reduction
    readout have something to show. Runs from construction to destruction. */
class AudioFeed final : private juce::Timer
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    explicit AudioFeed (MarvokinProcessor& processor);
    ~AudioFeed() override;

private:
    void timerCallback() override;
    void processOneBlock();

    MarvokinProcessor& processor;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
    double startMs = 0.0;
    std::int64_t samplesDone = 0;
};

} // namespace marvokin::screenshot
