#include "Screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <unordered_set>

namespace marvokin::e2e::screen
{

namespace
{

Display* display()
{
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}

} // namespace

int countColours (int x, int y, int width, int height)
{
    auto* d = display();
    if (d == nullptr || width <= 0 || height <= 0)
        return 0;

    XImage* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;

    std::unordered_set<unsigned long> colours;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            colours.insert (XGetPixel (image, column, row));
    XDestroyImage (image);
    return (int) colours.size();
}

int countPixelsNear (int x, int y, int width, int height, unsigned rgb, int tolerance)
{
    auto* d = display();
    if (d == nullptr || width <= 0 || height <= 0)
        return 0;

    XImage* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;

    const auto near = [tolerance] (unsigned long pixel, unsigned long mask, unsigned wanted)
    {
        const auto value = (int) ((pixel & mask) >> __builtin_ctzl (mask));
        return std::abs (value - (int) (wanted & 0xffu)) <= tolerance;
    };
    int count = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const auto pixel = XGetPixel (image, column, row);
            if (near (pixel, image->red_mask, rgb >> 16) && near (pixel, image->green_mask, rgb >> 8)
                && near (pixel, image->blue_mask, rgb))
                ++count;
        }
    XDestroyImage (image);
    return count;
}

bool movePointer (int x, int y)
{
    auto* d = display();
    if (d == nullptr)
        return false;
    XTestFakeMotionEvent (d, -1, x, y, CurrentTime);
    XSync (d, False);
    return true;
}

bool pressButton()
{
    auto* d = display();
    if (d == nullptr)
        return false;
    XTestFakeButtonEvent (d, Button1, True, CurrentTime);
    XSync (d, False);
    return true;
}

bool releaseButton()
{
    auto* d = display();
    if (d == nullptr)
        return false;
    XTestFakeButtonEvent (d, Button1, False, CurrentTime);
    XSync (d, False);
    return true;
}

bool pressKey (const char* keysymName)
{
    auto* d = display();
    if (d == nullptr)
        return false;
    const auto keycode = XKeysymToKeycode (d, XStringToKeysym (keysymName));
    if (keycode == 0)
        return false;
    XTestFakeKeyEvent (d, keycode, True, CurrentTime);
    XTestFakeKeyEvent (d, keycode, False, CurrentTime);
    XSync (d, False);
    return true;
}

bool typeText (const char* text)
{
    for (const char* c = text; *c != 0; ++c)
    {
        const char name[2] = { *c, 0 };
        const char* keysym = *c == '-' ? "minus" : *c == '.' ? "period" : *c == ' ' ? "space" : name;
        if (! pressKey (keysym))
            return false;
    }
    return true;
}

bool typeText (const char* text, bool thenReturn)
{
    return typeText (text) && (! thenReturn || pressKey ("Return"));
}

unsigned long createHostWindow (int x, int y, int width, int height)
{
    auto* d = display();
    if (d == nullptr)
        return 0;
    const auto window = XCreateSimpleWindow (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, 0, 0,
                                             WhitePixel (d, DefaultScreen (d)));
    XMapWindow (d, window);
    XSync (d, False);
    return window;
}

void destroyHostWindow (unsigned long window)
{
    auto* d = display();
    if (d == nullptr)
        return;
    XDestroyWindow (d, window);
    XSync (d, False);
}

} // namespace marvokin::e2e::screen
