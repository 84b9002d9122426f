#pragma once

#include "LayerSlot.h"
#include "Pattern.h"

#include <array>

/** The whole-pattern edits of the grid and length menus. Each takes the pattern and the steps of
    all five slots as they are in the model, so every layer keeps its place in the bar. */
namespace patternreshape
{
using Slots = std::array<pliven::LayerSlot, pliven::numSlots>;

/** Moves every slot's on steps (within the length) to the new grid, scaling their lengths; off
    steps and steps beyond the length are dropped. The length keeps its whole bars. */
void regrid (pliven::Pattern& pattern, Slots& slots, int newStepsPerBar);

/** Sets the length to the given bars; a longer pattern repeats its steps in every slot, a shorter
    one keeps the steps beyond its end stored. */
void setBars (pliven::Pattern& pattern, Slots& slots, int bars);
} // namespace patternreshape
