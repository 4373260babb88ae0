#include "TestHost.h"

#include <gtest/gtest.h>

// JUCE's hosting code runs on the message thread: the tests' main thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    marvokin::testhost::prepareHostProcess();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
