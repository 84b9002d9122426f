#pragma once

#include "Pattern.h"

#include <juce_graphics/juce_graphics.h>

/** Where the cells of a layer row's step grid lie: the grid starts 198 pixels into the row, under
    the 26-pixel sample strip, and shares the rest of the row's width among the pattern's steps. */
struct StepGrid
{
    static constexpr float left = 198.0f;
    static constexpr float top = 26.0f;

    StepGrid (int rowWidth, int rowHeight, int patternLength);

    juce::Rectangle<float> stepBounds (int step) const;
    /** The cell under x, clamped to the pattern's cells. */
    int stepAt (float x) const;
    bool contains (juce::Point<int> p) const { return (float) p.x >= left && (float) p.y >= top; }

    int length;          // cells shown, at least 1
    float stepWidth;
    float height;
};

/** The step drawn over `cell`: the nearest step at or before it that is on and reaches it, or -1. */
int drawnStepAt (const pliven::StepArray& steps, int cell);
