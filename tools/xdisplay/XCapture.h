#pragma once

#include <cstdint>
#include <vector>

namespace plivenx
{
/** What is on screen in a rectangle of the default display's root window, as 0xAARRGGBB pixels
    row by row (opaque); empty when there is no display or the rectangle is off screen. Plug-in
    views are windows of their own, so only the screen shows them together with the host's. */
std::vector<uint32_t> captureScreen (int x, int y, int width, int height);

/** A left click at a point of the screen, sent to the deepest window under it (a plug-in's view
    included), as a user's click arrives there. */
void clickScreen (int x, int y);

/** Moves the pointer to a point of the screen, so the windows under it see the mouse arrive
    (a tooltip waits for the mouse to rest over its component). */
void moveMouse (int x, int y);
} // namespace plivenx
