#pragma once

#include <juce_graphics/juce_graphics.h>

/** The Windows desktop as a user sees it: what a rectangle of the screen shows (a plug-in's view
    is a window of its own, drawn by the plug-in's copy of the framework, so only the screen shows
    it inside the host's), where a window stands on it, and a left click at a point of it. */
namespace windowsscreen
{
/** The whole desktop as the system reports it; nothing outside it can be seen or captured. */
juce::Rectangle<int> desktopArea();
/** Where the top-level window with this native handle stands, in screen pixels. */
juce::Rectangle<int> windowArea (void* nativeHandle);
juce::Image capture (juce::Rectangle<int> area);
void click (juce::Point<int> point);
} // namespace windowsscreen
