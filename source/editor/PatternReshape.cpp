/*
 * Reshapes the pattern and all slots' steps in place. regrid moves each on step to a new
 * steps-per-bar grid by the ratio of new to old grid. setBars repeats the existing steps forward
 * when the length grows. Both read the old stepsPerBar and length before writing the new ones,
 * which are set last.
 */
#include "PatternReshape.h"

#include <algorithm>
#include <cmath>

namespace patternreshape
{
void regrid (pliven::Pattern& pattern, Slots& slots, int newStepsPerBar)
{
    const int oldGrid = std::max (pattern.stepsPerBar, 1);
    const int oldLength = std::clamp (pattern.length, 0, pliven::maxSteps);
    // A length shorter than one bar still counts as one bar, so 8 steps on a 16 grid keep a whole
    // bar on the new grid.
    const int bars = std::max (oldLength / oldGrid, 1);
    const double scale = (double) newStepsPerBar / oldGrid;

    for (auto& slot : slots)
    {
        // A fresh array per slot, so steps from the old grid never survive in places the new grid
        // does not write.
        pliven::StepArray steps {};
        for (int i = 0; i < oldLength; ++i)
        {
            const auto& old = slot.steps[(size_t) i];
            if (! old.on)
                continue;
            // Half a step rounds away from zero, so a triplet grid takes the later sixteenth.
            const auto j = (long) std::lround (scale * i);
            if (j >= pliven::maxSteps)
                continue;
            // When two old steps round to the same new index, the later one overwrites the
            // earlier.
            auto& moved = steps[(size_t) j];
            moved = old;
            // Lengths scale with the grid but stay within 1 to 16 steps.
            moved.length = (uint8_t) std::clamp (std::lround (old.length * scale), 1L, 16L);
        }
        slot.steps = steps;
    }

    pattern.stepsPerBar = newStepsPerBar;
    pattern.length = std::min (bars * newStepsPerBar, pliven::maxSteps);
}

void setBars (pliven::Pattern& pattern, Slots& slots, int bars)
{
    const int oldLength = std::clamp (pattern.length, 0, pliven::maxSteps);
    const int newLength = std::clamp (pattern.stepsPerBar * bars, 1, pliven::maxSteps);

    // Step d copies step d modulo the old length. Growing 16 steps to 32 copies step 3 into step
    // 19. With an old length of zero, every new step copies step 0.
    if (oldLength < newLength)
        for (auto& slot : slots)
            for (int d = oldLength; d < newLength; ++d)
                slot.steps[(size_t) d] = slot.steps[(size_t) (d % std::max (oldLength, 1))];

    pattern.length = newLength;
}
} // namespace patternreshape
