#include "TestHost.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

// The test host runs JUCE's hosting code on the tests' main thread, on an X display of its own
// when there is none (the editor is open while the audio runs).
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    if (! marvokin::e2e::ensureDisplay())
        return 1;
    marvokin::testhost::prepareHostProcess();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
