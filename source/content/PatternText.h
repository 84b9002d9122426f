#pragma once

#include "Pattern.h"

namespace pliven
{
/** Writes a pattern text into 64 steps and returns how many step positions the text used.

    One character per step, read from step 0:
      X  on, velocity 1.0            x  on, velocity 0.8          o  on, velocity 0.5
      2, 3, 4  on, velocity 0.8, sounding that many times (ratchet)
      d  on, one octave down (-12)   m  +3    q  +5    f  +7    s  +10    u  +12 (velocity 0.8)
      -  a rest that lengthens the last sounding step by one (at most to 16 steps), even
         when rests lie between them
      ' '  skipped: uses no step position
      anything else ('.' by convention, also 0, 1, 5..9, other letters, any other byte): a rest

    Every step is first reset to the default step (off, length 1, ratchet 1, velocity 0.8,
    pitch 0); a sounding step is written with length 1. Reading stops at the terminating zero
    or after 64 positions, whichever comes first, so nothing after position 64 is read. Rests
    and holds count as positions; blanks do not. A null text counts as empty. Keeps no state;
    any thread. */
int parsePattern (const char* text, StepArray& steps) noexcept;

/** The same, for a plain array of 64 steps. */
int parsePattern (const char* text, Step (&steps)[maxSteps]) noexcept;
} // namespace pliven
