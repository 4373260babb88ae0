// marvokin_editor_host: a VST3 host that loads the built bundle, opens its editor in a window and
// runs until it is ended. The host-death tests start it as a child process and end it while the
// editor is open, as a crash or a logout ends a real host.
//
//   marvokin_editor_host [--start-a-program]
//
// With --start-a-program it then starts a long-running program of its own ("sleep"), as hosts
// start helpers and scanners, which inherits whatever the host left open.
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv); // the test host reports why it cannot load through GoogleTest
    marvokin::testhost::prepareHostProcess();
    juce::ScopedJuceInitialiser_GUI juce;

    auto plugin = marvokin::testhost::loadPlugin();
    if (plugin == nullptr)
        return 1;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::fprintf (stderr, "marvokin_editor_host: the plug-in made no editor\n");
        return 1;
    }
    editor->setTopLeftPosition (60, 60);
    editor->addToDesktop (0);
    editor->setVisible (true);

    if (argc > 1 && std::strcmp (argv[1], "--start-a-program") == 0 && fork() == 0)
    {
        execlp ("sleep", "sleep", "600", nullptr);
        _exit (127);
    }

    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
