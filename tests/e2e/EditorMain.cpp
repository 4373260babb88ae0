#include "XvfbDisplay.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/prctl.h>

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

int main (int argc, char** argv)
{
    // JUCE runs the web view's engine (GTK and WebKit) in a child process that it starts by
    // running this executable again with this flag; it must not outlive the tests.
    if (argc >= 2 && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        return juce_gtkWebkitMain (argc, argv);
    }

    testing::InitGoogleTest (&argc, argv);
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    // A web view's child process may close its end of a pipe first.
    std::signal (SIGPIPE, SIG_IGN);
    const marvokin::testsupport::XvfbDisplay display;
    if (! display.isAvailable())
        return 1;

    // Present the tests to JUCE as an application, so that the web view starts its child by
    // running this executable (above) rather than through a helper that loads a shared library:
    // an executable cannot be loaded that way. The function itself is never called.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
