#pragma once

#include <juce_graphics/juce_graphics.h>

/** The Windows desktop as a user sees it: what a rectangle of the screen shows (a plug-in's view
    is a window of its own, drawn by the plug-in's copy of the framework, so only the screen shows
    it inside the host's), and a left click at a point of it. */
namespace windowsscreen
{
juce::Image capture (juce::Rectangle<int> area);
void click (juce::Point<int> point);
} // namespace windowsscreen
