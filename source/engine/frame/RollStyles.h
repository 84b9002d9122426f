#pragma once

namespace pliven
{
/** ROLL's styles: Tight, Swing and Hypnotic. */
constexpr int numRollStyles = 3;

/** How late the odd sixteenths of each style fall, as a fraction of a sixteenth. */
constexpr double rollSwing[numRollStyles] { 0.0, 0.22, 0.08 };

/** The accent of a style on a sixteenth of the bar (0 leaves it empty). The style is held to
    0..2 and the sixteenth taken modulo 16, so any value is safe (the editor draws from it). */
float rollGhostLevel (int style, int sixteenth) noexcept;
} // namespace pliven
