/*
 * Wraps the Win32 calls that read the desktop and act on it like a user: the virtual screen's
 * extent, a top-level window's rectangle, a copy of screen pixels into a JUCE image, and a posted
 * left click. The functions share no state. All of them work in screen pixels, so a caller can
 * check that a window's area lies within the desktop before capturing or clicking inside it.
 */
#include "WindowsScreen.h"

#include <windows.h>

namespace windowsscreen
{
// The virtual screen spans every monitor, and its origin is negative when a monitor lies left of
// or above the primary one.
juce::Rectangle<int> desktopArea()
{
    return { GetSystemMetrics (SM_XVIRTUALSCREEN), GetSystemMetrics (SM_YVIRTUALSCREEN),
             GetSystemMetrics (SM_CXVIRTUALSCREEN), GetSystemMetrics (SM_CYVIRTUALSCREEN) };
}

juce::Rectangle<int> windowArea (void* nativeHandle)
{
    RECT r {};
    // A null handle or a failed query gives an empty rectangle at 0,0, which never equals a real
    // window's area.
    if (nativeHandle == nullptr || ! GetWindowRect (static_cast<HWND> (nativeHandle), &r))
        return {};
    // RECT holds edges, not a size: left 0 and right 1120 give a width of 1120.
    return { (int) r.left, (int) r.top, (int) (r.right - r.left), (int) (r.bottom - r.top) };
}

juce::Image capture (juce::Rectangle<int> area)
{
    const int w = area.getWidth(), h = area.getHeight();
    // The image starts cleared to black, so if the bitmap cannot be made the result is a black
    // picture of the requested size.
    juce::Image image (juce::Image::RGB, w, h, true);
    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr)
    {
        const auto previous = SelectObject (memory, bitmap);
        BitBlt (memory, 0, 0, w, h, screen, area.getX(), area.getY(), SRCCOPY);
        // Makes sure the blit has finished writing the bits before they are read.
        GdiFlush();
        const auto* pixels = static_cast<const juce::uint32*> (bits);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, juce::Colour (0xff000000u | pixels[(size_t) y * (size_t) w + (size_t) x]));
        // The old bitmap is selected back first, because a bitmap still selected into a DC cannot
        // be deleted.
        SelectObject (memory, previous);
        DeleteObject (bitmap);
    }
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return image;
}

void click (juce::Point<int> point)
{
    // Posted to the window under the point, as the system posts a user's click there.
    POINT at { point.x, point.y };
    HWND window = WindowFromPoint (at);
    if (window == nullptr)
        return;
    // The posted mouse messages carry coordinates relative to the target window's client area.
    ScreenToClient (window, &at);
    const auto position = MAKELPARAM (at.x, at.y);
    SetCursorPos (point.x, point.y);
    PostMessageW (window, WM_MOUSEMOVE, 0, position);
    // These messages are posted, not sent, so they take effect only when the window's thread pumps
    // its queue.
    PostMessageW (window, WM_LBUTTONDOWN, MK_LBUTTON, position);
    PostMessageW (window, WM_LBUTTONUP, 0, position);
}
} // namespace windowsscreen
