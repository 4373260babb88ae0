#pragma once

#include <sys/types.h>

namespace marvokin::testsupport
{

/** Gives the test process an X display. When DISPLAY is unset (as on CI), starts a private Xvfb
    that picks a free display number itself, points DISPLAY at it for this process and every child
    it starts, and stops the server when destroyed (the server also dies with the process if that
    is killed). Does nothing when a display is already set. Create it before anything opens the
    display. */
class XvfbDisplay
{
public:
    XvfbDisplay();
    ~XvfbDisplay();

    XvfbDisplay (const XvfbDisplay&) = delete;
    XvfbDisplay& operator= (const XvfbDisplay&) = delete;

    /** False when DISPLAY was unset and no server could be started. */
    bool isAvailable() const { return available; }

private:
    pid_t server = -1;
    bool available = false;
};

} // namespace marvokin::testsupport
