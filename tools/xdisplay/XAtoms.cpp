#include "XAtoms.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace plivenx
{
void nameWindowManagerAtoms()
{
    static Display* const display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_MOTIF_WM_HINTS" })
        XInternAtom (display, name, False);
    // Waits until the server has made them: only sent, they could still be queued when the
    // framework's own connection asks whether they exist. The connection stays open for the
    // process's life: Xvfb forgets its atoms when its last client disconnects.
    XSync (display, False);
}
} // namespace plivenx
