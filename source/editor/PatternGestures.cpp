/*
 * The step edits the layer row makes while the pointer moves, turning pixel distances into clamped
 * step values.
 */
#include "PatternGestures.h"

#include <algorithm>

namespace patternGestures
{
pliven::Step onStep()
{
    pliven::Step step;
    step.on = 1;
    return step;
}

void dragVelocity (pliven::Step& step, float velocityAtPress, int dy)
{
    step.velocity = std::clamp (velocityAtPress - (float) dy / 70.0f, 0.05f, 1.0f);
}

void dragPitch (pliven::Step& step, int pitchAtPress, int dy)
{
    // Integer division truncates toward zero, so dy from -5 to 5 keeps the pitch, and dy 13 lowers
    // it by 2.
    step.pitch = (int8_t) std::clamp (pitchAtPress - dy / 6, -24, 24);
}

void dragLength (pliven::StepArray& steps, int step, int cell)
{
    if (step < 0 || step >= pliven::maxSteps)
        return;
    // Example: step 3 dragged to cell 6 gives length 4 and clears steps 4 to 6; a cell before the
    // step gives length 1.
    const int length = std::clamp (cell + 1 - step, 1, 16);
    steps[(size_t) step].length = (uint8_t) length;
    for (int covered = step + 1; covered < std::min (step + length, pliven::maxSteps); ++covered)
        steps[(size_t) covered] = {};
}

void cycleRatchet (pliven::Step& step)
{
    // Masking with 3 turns 4 into 1, and an unset 0 also becomes 1.
    step.ratchet = (uint8_t) ((step.ratchet & 3) + 1);
}

int triggerFor (bool rhythm, bool pattern, bool inGaps)
{
    // inGaps matters only when both chips are lit.
    if (rhythm && pattern)
        return inGaps ? 4 : 3;
    return rhythm ? 1 : (pattern ? 2 : 0);
}
} // namespace patternGestures
