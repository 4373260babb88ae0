#pragma once

#include <sys/types.h>

namespace marvokin::torture
{

/** Gives the process an X display for the editor: when DISPLAY is unset, starts a private Xvfb
    (which picks a free display number itself) and points DISPLAY at it until destroyed. Does
    nothing when a display is already set. */
class PrivateDisplay
{
public:
    PrivateDisplay();
    ~PrivateDisplay();

    PrivateDisplay (const PrivateDisplay&) = delete;
    PrivateDisplay& operator= (const PrivateDisplay&) = delete;

private:
    pid_t server = -1;
};

} // namespace marvokin::torture
