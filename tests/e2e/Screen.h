#pragma once

namespace marvokin::e2e::screen
{

/** How many different pixel values the X screen shows in the given rectangle (screen
    coordinates), as the server composes it, so foreign windows such as a web view's count too.
    A blank area gives 1; a drawn page many. Gives 0 when the area cannot be read. */
int countColours (int x, int y, int width, int height);

/** How many pixels in the given rectangle (screen coordinates) the X screen shows within
    `tolerance` of the colour `rgb` (0xRRGGBB) in each of red, green and blue. */
int countPixelsNear (int x, int y, int width, int height, unsigned rgb, int tolerance);

/** Real pointer input through the XTEST extension, as a user's mouse would send it: the events
    go to whichever window is under the pointer, whichever process owns it. */
bool movePointer (int x, int y);
bool pressButton();
bool releaseButton();

/** Presses and releases the key of an X keysym name ("Return", "Up", "minus", "a", "3"), as a
    keyboard would: the key goes to the window that has the input focus. */
bool pressKey (const char* keysymName);

/** Types plain text of lower-case letters, digits, spaces, "-" and "." key by key. */
bool typeText (const char* text);

/** typeText, then Return when `thenReturn`. */
bool typeText (const char* text, bool thenReturn);

/** A plain top-level window at (x, y), mapped, as a host's own window that an editor is placed
    into; gives its X id, or 0 when there is no display. */
unsigned long createHostWindow (int x, int y, int width, int height);

/** Destroys a window made by createHostWindow, with everything inside it (as the X server does
    with a window's children, whichever process made them). */
void destroyHostWindow (unsigned long window);

} // namespace marvokin::e2e::screen
