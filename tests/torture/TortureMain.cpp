#include "SanitizerSettings.h"
#include "TestHost.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <optional>

// JUCE's hosting code runs on the message thread: the tests' main thread. The editor needs an
// X display; without one the binary brings its own (listing the tests needs none).
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    marvokin::torture::keepLeakCheckToThisProcess();
    std::optional<marvokin::testsupport::XvfbDisplay> display;
    if (! GTEST_FLAG_GET (list_tests))
        display.emplace();

    marvokin::testhost::prepareHostProcess();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
