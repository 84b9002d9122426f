#pragma once

#include <juce_graphics/juce_graphics.h>

/** The three typefaces compiled into the module: 0 Saira Condensed Medium, 1 Saira Condensed
    SemiBold, anything else Michroma Regular. Made once, on the first call from any thread. */
juce::Typeface::Ptr uiTypeface (int which);

/** Saira Condensed (SemiBold when semiBold, else Medium) at the given height. */
juce::Font uiFont (float height, bool semiBold = false);

/** Michroma at the given height: the title and heading face. */
juce::Font titleFont (float height);
