// The standalone application's entry point: JUCE's own, and the application quits on SIGTERM (as
// a session's logout sends), SIGINT (Ctrl+C in a terminal) and SIGHUP (its terminal closing) as
// its window's close button quits it, the plug-in's state saved with the settings.
//
// JUCE 8.0.6's standalone application leaves SIGTERM and SIGHUP at their default, which ends it
// on the spot with nothing saved, and quits on SIGINT without saving the plug-in's state (its
// close button saves it first). Can go when JUCE's standalone quits on these signals through
// systemRequestedQuit (the standalone's signal tests pass without this file).
//
// Compiled into the standalone application only, with JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT.

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

juce::JUCEApplicationBase* juce_CreateApplication(); // JUCE's standalone application

namespace
{

int quitRequests[2] = { -1, -1 }; // a pipe: the signal handler writes, the message thread reads

void requestQuit (int)
{
    const auto savedErrno = errno;
    const char request = 1;
    [[maybe_unused]] const auto written = write (quitRequests[1], &request, 1);
    errno = savedErrno;
}

/** Makes the three signals ask the application to quit on the message thread. Each works once: a
    second one ends the application on the spot, for when quitting hangs. Message thread, after
    JUCE's message manager has started (it installs its own SIGINT handler then). */
void quitOnTerminationSignals()
{
    if (pipe2 (quitRequests, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (quitRequests[0],
                                              [] (int fd)
                                              {
                                                  char requests[16];
                                                  while (read (fd, requests, sizeof (requests)) > 0)
                                                  {
                                                  }
                                                  if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                      app->systemRequestedQuit();
                                              });

    struct sigaction action
    {
    };
    action.sa_handler = requestQuit;
    action.sa_flags = static_cast<int> (SA_RESETHAND | SA_RESTART);
    sigemptyset (&action.sa_mask);
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        sigaction (signal, &action, nullptr);
}

} // namespace

int main (int argc, char* argv[])
{
    // JUCE creates the application once its message manager runs, and runs the web view's child
    // process (this program started again with a flag) without creating one.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    {
        auto* app = juce_CreateApplication();
        quitOnTerminationSignals();
        return app;
    };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
