#pragma once

namespace marvokin::e2e
{

/** Makes sure that DISPLAY names an X server. When it is unset (as on CI), starts a private Xvfb
    that lets the server pick a free display number, sets DISPLAY for this process and every
    child it starts, and stops the server when the process exits (the server also dies with the
    process if that is killed). Call before anything opens the display. Gives false when no
    server could be started. */
bool ensureDisplay();

} // namespace marvokin::e2e
