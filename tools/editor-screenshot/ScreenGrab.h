#pragma once

#include <cstdint>
#include <vector>

namespace marvokin::screenshot
{

/** Pixels of the X screen, row by row from the top, as 0xAARRGGBB with full alpha. */
struct ScreenPixels
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};

/** Reads a rectangle of the X screen (root-window coordinates) as the server composes it, so
    that windows of other processes, such as the web view's, are included. Gives no pixels when
    the display cannot be opened or the area is not on the screen. */
ScreenPixels grabScreen (int x, int y, int width, int height);

} // namespace marvokin::screenshot
