/*
 * Maps a layer row's pixels to pattern steps and back, and finds which step's held length covers a
 * cell. The grid width is split evenly among at least one step.
 */
#include "StepGrid.h"

#include <algorithm>

StepGrid::StepGrid (int rowWidth, int rowHeight, int patternLength)
    : length (std::max (patternLength, 1)),
      stepWidth ((float) std::max (rowWidth - (int) left, 0) / (float) length),
      height ((float) std::max (rowHeight - (int) top, 0))
{
}

juce::Rectangle<float> StepGrid::stepBounds (int step) const
{
    return { left + (float) step * stepWidth, top, stepWidth, height };
}

int StepGrid::stepAt (float x) const
{
    if (stepWidth <= 0.0f)
        return 0;
    // Truncation toward zero, then the clamp, sends any x left of the grid to step 0 and any x
    // past the last cell to length - 1.
    return std::clamp ((int) ((x - left) / stepWidth), 0, length - 1);
}

int drawnStepAt (const pliven::StepArray& steps, int cell)
{
    for (int s = std::clamp (cell, 0, pliven::maxSteps - 1); s >= 0; --s)
    {
        const auto& step = steps[(size_t) s];
        if (step.on == 0)
            continue;
        // Only the nearest step that is on decides. For example, step 2 on with length 3 covers
        // cells 2 to 4, so cell 4 gives 2 and cell 5 gives -1. An earlier step is never reached.
        return cell < s + std::max<int> (step.length, 1) ? s : -1;
    }
    return -1;
}
