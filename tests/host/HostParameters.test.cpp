#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace marvokin::testhost;

namespace
{

std::vector<juce::String> texts (juce::AudioProcessor& plugin)
{
    std::vector<juce::String> t;
    for (auto* parameter : plugin.getParameters())
        t.push_back (parameter->getCurrentValueAsText());
    return t;
}

/** Drum-like bursts of noise, one second at 48 kHz. */
juce::AudioBuffer<float> drums()
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> audio (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, 0.9f * noise (rng) * std::exp (-(float) (i % 12000) / 2000.0f));
    return audio;
}

} // namespace

// A host may send any float as a normalised value. Not a number changes nothing: the output stays
// finite, and the host reads (and shows) the value the parameter kept. An infinity the framework's
// controller clamps to the end of the range on its way in; the output stays finite all the same.
TEST (HostParameters, NonFiniteValuesChangeNothing)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* mix = findParameter (*plugin, "Mix");
    auto* drive = findParameter (*plugin, "Drive");
    ASSERT_TRUE (mix != nullptr && drive != nullptr);
    mix->setValueNotifyingHost (0.375f);
    drive->setValueNotifyingHost (0.6f);
    auto warmUp = drums();
    render (*plugin, warmUp, { 512 });
    const auto before = texts (*plugin);
    ASSERT_EQ (before[6], "37.5 %");

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        for (auto* parameter : plugin->getParameters())
            parameter->setValueNotifyingHost (bad);

        auto audio = drums();
        render (*plugin, audio, { 512 });
        int nonFinite = 0;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                nonFinite += std::isfinite (audio.getSample (c, i)) ? 0 : 1;
        EXPECT_EQ (nonFinite, 0) << "of " << audio.getNumChannels() * audio.getNumSamples() << " samples";
        for (const auto& text : texts (*plugin))
            EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << text;

        if (std::isnan (bad))
        {
            EXPECT_EQ (texts (*plugin), before);

            // A new instance restored from what the host saves now has the values from before.
            juce::MemoryBlock saved;
            plugin->getStateInformation (saved);
            auto copy = loadPlugin();
            ASSERT_NE (copy, nullptr);
            copy->setStateInformation (saved.getData(), (int) saved.getSize());
            EXPECT_EQ (texts (*copy), before);
        }
    }
}
