/*
 * Each function opens its own connection to the default X display and closes it before returning,
 * so no state is shared and the calls may come in any order. Capture reads root-window pixels into
 * opaque 32-bit values; clicking finds the deepest window under a point and sends it a synthetic
 * press and release; moving warps the pointer.
 */
#include "XCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <initializer_list>

namespace plivenx
{
std::vector<uint32_t> captureScreen (int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr || width <= 0 || height <= 0)
    {
        if (display != nullptr)
            XCloseDisplay (display);
        return pixels;
    }

    XSync (display, False);
    // XGetImage returns null when the rectangle lies outside the root window, leaving `pixels`
    // empty.
    if (XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height,
                                   AllPlanes, ZPixmap))
    {
        pixels.reserve ((size_t) width * (size_t) height);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back (0xff000000u | (uint32_t) (XGetPixel (image, column, row) & 0xffffffu));
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return pixels;
}

void clickScreen (int x, int y)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    const Window root = DefaultRootWindow (display);
    Window target = root, child = 0;
    int localX = x, localY = y;
    // Each pass maps the root point into `target` and steps into the child containing it; the loop
    // stops where no child remains, leaving localX/localY in that deepest window's coordinates.
    while (XTranslateCoordinates (display, root, target, x, y, &localX, &localY, &child) && child != 0)
        target = child;

    for (const int type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = target;
        event.xbutton.root = root;
        event.xbutton.subwindow = 0;
        event.xbutton.time = CurrentTime;
        event.xbutton.x = localX;
        event.xbutton.y = localY;
        event.xbutton.x_root = x;
        event.xbutton.y_root = y;
        event.xbutton.button = Button1;
        // The state field holds the buttons down just before the event, so only the release
        // carries Button1Mask.
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        // With propagate True, an event that `target` does not select passes up to an ancestor
        // that does.
        XSendEvent (display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XFlush (display);
    }
    XCloseDisplay (display);
}

void moveMouse (int x, int y)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, x, y);
    XFlush (display);
    XCloseDisplay (display);
}
} // namespace plivenx
