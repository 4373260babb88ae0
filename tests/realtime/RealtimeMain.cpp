#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor's parameter tree needs JUCE's message manager.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
