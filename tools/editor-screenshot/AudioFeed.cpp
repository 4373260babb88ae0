#include "AudioFeed.h"

#include <cmath>

namespace marvokin::screenshot
{

namespace
{

constexpr int feedPeriodMs = 5;
constexpr double pulsePeriodSeconds = 0.5; // a kick-like swell twice a second
constexpr double pulseDecaySeconds = 0.15;
constexpr double toneHz = 55.0;
constexpr double overtoneHz = 220.0;
constexpr double peak = 0.95;

/** Never more than this much audio per tick, so that a stalled loop does not pile up work. */
constexpr int maxBlocksPerTick = 16;

/** The test signal at time t for one channel; the right channel is a little quieter. */
float signalAt (double t, int channel)
{
    const double phase = std::fmod (t, pulsePeriodSeconds);
    const double envelope = 0.3 + 0.7 * std::exp (-phase / pulseDecaySeconds);
    const double tone = 0.8 * std::sin (juce::MathConstants<double>::twoPi * toneHz * t)
        + 0.2 * std::sin (juce::MathConstants<double>::twoPi * overtoneHz * t);
    return (float) (peak * envelope * tone * (channel == 0 ? 1.0 : 0.9));
}

} // namespace

AudioFeed::AudioFeed (MarvokinProcessor& p) :
    processor (p)
{
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    startMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (feedPeriodMs);
}

AudioFeed::~AudioFeed()
{
    stopTimer();
    processor.releaseResources();
}

void AudioFeed::timerCallback()
{
    const auto due = (std::int64_t) ((juce::Time::getMillisecondCounterHiRes() - startMs) * sampleRate / 1000.0);
    for (int n = 0; n < maxBlocksPerTick && samplesDone + blockSize <= due; ++n)
        processOneBlock();
    if (samplesDone + blockSize * maxBlocksPerTick < due)
        samplesDone = due - blockSize; // fell behind: skip ahead rather than catch up
}

void AudioFeed::processOneBlock()
{
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (channel, i, signalAt ((double) (samplesDone + i) / sampleRate, channel));
    processor.processBlock (block, midi);
    samplesDone += blockSize;
}

} // namespace marvokin::screenshot
