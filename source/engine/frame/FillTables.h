#pragma once

#include <cstdint>

namespace pliven
{
/** The chance against which "fillAmount" decides whether a beat of the whole loop varies: the
    beat varies when the amount is above it. The editor lights the same beats from it. */
float wholeLoopChance (int seed, int64_t cycle, int beat) noexcept;

/** The name of a FILL operation 0..11 ("DRY" .. "GLITCH"); "?" for any other value. */
const char* fillOpName (int op) noexcept;

/** Copies the degrees of a scale (0 Auto as Minor, 1 Minor, 2 Major, 3 Dorian, 4 Phrygian,
    5 Harm. minor, 6 Penta minor; held to 0..6) and returns how many there are (5 or 7). */
int scaleDegrees (int scale, int out[8]) noexcept;

/** A note moved to the nearest note of a scale, upwards on a tie. A negative root takes the
    detected key's root, or A without one; Auto takes Major for a detected major key, else Minor. */
int snapToScale (int note, int root, int scale, int detectedKey) noexcept;

/** RE-NOTE: semitones above the track's pitch for each half beat (8 rows x 8). */
int reNoteOffset (int row, int halfBeat) noexcept;

/** CHOP: the sixteenth of the previous bar that plays on each sixteenth (6 rows x 16). */
int chopSixteenth (int row, int sixteenth) noexcept;

/** GATE: whether a sixteenth is open (4 rows x 16). */
bool gateOpen (int row, int sixteenth) noexcept;

/** A table row from a FILL value: truncated and folded into 0..rows-1, 0 when not finite. */
int fillRow (float value, int rows) noexcept;
} // namespace pliven
