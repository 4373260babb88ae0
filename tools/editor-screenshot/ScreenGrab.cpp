// Kept apart from the JUCE code: Xlib's headers define macros (None, Bool, Status) that clash
// with JUCE's names.
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

namespace marvokin::screenshot
{

namespace
{

/** The 8-bit channel that `mask` selects in an X pixel value. */
std::uint32_t channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const auto shift = std::countr_zero (mask);
    const auto value = (pixel & mask) >> shift;
    const auto maximum = mask >> shift;
    return (std::uint32_t) ((value * 255 + maximum / 2) / maximum);
}

} // namespace

ScreenPixels grabScreen (int x, int y, int width, int height)
{
    ScreenPixels result;
    if (width <= 0 || height <= 0)
        return result;

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return result;

    if (XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height,
                                   AllPlanes, ZPixmap))
    {
        result.width = width;
        result.height = height;
        result.argb.reserve ((size_t) width * (size_t) height);
        for (int row = 0; row < height; ++row)
        {
            for (int column = 0; column < width; ++column)
            {
                const auto pixel = XGetPixel (image, column, row);
                result.argb.push_back (0xff000000u | channel (pixel, image->red_mask) << 16
                                       | channel (pixel, image->green_mask) << 8 | channel (pixel, image->blue_mask));
            }
        }
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return result;
}

} // namespace marvokin::screenshot
