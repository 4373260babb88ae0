#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layout (std::vector<Set> inputs, std::vector<Set> outputs)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.addArray (inputs.data(), (int) inputs.size());
    l.outputBuses.addArray (outputs.data(), (int) outputs.size());
    return l;
}
} // namespace

TEST (BusLayouts, OnlyMonoToMonoAndStereoToStereo)
{
    const struct
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    } cases[] {
        { "stereo -> stereo", layout ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono -> mono", layout ({ Set::mono() }, { Set::mono() }), true },
        { "mono -> stereo", layout ({ Set::mono() }, { Set::stereo() }), false },
        { "stereo -> mono", layout ({ Set::stereo() }, { Set::mono() }), false },
        { "5.1 -> 5.1", layout ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "stereo -> disabled", layout ({ Set::stereo() }, { Set::disabled() }), false },
        { "stereo, no output bus", layout ({ Set::stereo() }, {}), false },
        { "disabled -> stereo", layout ({ Set::disabled() }, { Set::stereo() }), false },
        { "no input bus -> stereo", layout ({}, { Set::stereo() }), false },
    };

    MarvokinProcessor p;
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.accepted) << c.name;
}
