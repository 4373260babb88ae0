#include "TestHost.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

// JUCE's hosting code runs on the message thread: the tests' main thread. The plug-in's editor
// opens, so the process needs an X display: without one it brings its own (listing the tests
// needs none).
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();

    const marvokin::testsupport::XvfbDisplay display;
    if (! display.isAvailable())
        return 1;
    marvokin::testhost::prepareHostProcess();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
