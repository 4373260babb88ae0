#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor's parameter tree runs a timer, the editor and some tests run the message loop:
// all need JUCE's message manager, on the main thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
