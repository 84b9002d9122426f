#pragma once

#include "Pattern.h"

/** What the mouse does to a layer's steps while drawing its pattern. Each function is one change
    the row makes through the processor's layer edit while the pointer moves. */
namespace patternGestures
{
/** A fresh step as a click draws it. */
pliven::Step onStep();

/** Velocity follows the pointer: 70 pixels up (dy -70) raise it by 1.0, clamped to 0.05..1. */
void dragVelocity (pliven::Step& step, float velocityAtPress, int dy);

/** Pitch follows the pointer: one semitone per 6 pixels, down lowers, clamped to -24..24. */
void dragPitch (pliven::Step& step, int pitchAtPress, int dy);

/** The step held until `cell` (1..16 steps); the steps it now covers are cleared. */
void dragLength (pliven::StepArray& steps, int step, int cell);

/** Ratchets cycle 1, 2, 3, 4, 1. */
void cycleRatchet (pliven::Step& step);

/** The layer's trigger parameter for the RHYTHM and PATTERN chips: 0 neither, 1 the guide's hits,
    2 the drawn pattern, 3 the pattern on the hits, 4 the pattern in the gaps. */
int triggerFor (bool rhythm, bool pattern, bool inGaps);
} // namespace patternGestures
