// FILL's constant tables (operation names, RE-NOTE intervals, CHOP orders, GATE patterns,
// scales), the scale snapping that RE-NOTE uses and the whole loop's chance per beat. Read from any thread.

#include "FillTables.h"

#include "EngineHash.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace pliven
{
namespace
{
constexpr const char* opNames[12] { "DRY", "STUTTER", "REVERSE", "PITCH RAMP", "OCTAVE", "RE-NOTE",
                                    "CHOP", "TAPE STOP", "GATE", "FILTER", "HALF TIME", "GLITCH" };

constexpr int reNoteTable[8][8] {
    { 0, 2, 0, -2, 0, 3, 5, 7 },      { 0, 0, 7, 7, 5, 5, 3, 2 },        { 12, 0, 12, 0, 7, 0, 5, 0 },
    { 0, -2, -5, -7, -12, -7, -5, -2 }, { 0, 3, 7, 12, 7, 3, 0, -5 },    { 5, 5, 3, 3, 2, 2, 0, 0 },
    { 0, 7, 0, 5, 0, 3, 0, 2 },       { -12, 0, -12, 0, -5, 0, -7, 0 },
};

constexpr int chopTable[6][16] {
    { 0, 1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 8, 9, 10, 11 },
    { 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14 },
    { 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 },
    { 0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 12 },
    { 0, 3, 6, 9, 12, 15, 2, 5, 8, 11, 14, 1, 4, 7, 10, 13 },
    { 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 13, 14, 15 },
};

constexpr bool gateTable[4][16] {
    { 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0 },
    { 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1 },
    { 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0 },
    { 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0 },
};

constexpr int scaleTable[7][8] {
    { 0, 2, 3, 5, 7, 8, 10 }, { 0, 2, 3, 5, 7, 8, 10 }, { 0, 2, 4, 5, 7, 9, 11 }, { 0, 2, 3, 5, 7, 9, 10 },
    { 0, 1, 3, 5, 7, 8, 10 }, { 0, 2, 3, 5, 7, 8, 11 }, { 0, 3, 5, 7, 10 },
};

enum Scale { scaleAuto = 0, scaleMinor = 1, scaleMajor = 2, scalePentaMinor = 6 };

int wrap (int value, int size) noexcept
{
    return ((value % size) + size) % size;
}
} // namespace

float wholeLoopChance (int seed, int64_t cycle, int beat) noexcept
{
    return hashUnit (hash3 ((uint32_t) seed, (uint32_t) cycle, (uint32_t) beat));
}

const char* fillOpName (int op) noexcept
{
    const auto index = (unsigned) (uint8_t) op;
    return index < 12 ? opNames[index] : "?";
}

int scaleDegrees (int scale, int out[8]) noexcept
{
    const int s = std::clamp (scale, 0, 6);
    std::copy (std::begin (scaleTable[s]), std::end (scaleTable[s]), out);
    return s == scalePentaMinor ? 5 : 7;
}

int snapToScale (int note, int root, int scale, int detectedKey) noexcept
{
    const int keyRoot = root >= 0 ? root % 12 : (detectedKey >= 0 ? detectedKey % 12 : 9);
    int s = std::clamp (scale, 0, 6);
    if (s == scaleAuto)
        s = (detectedKey >= 0 && detectedKey <= 11) ? scaleMajor : scaleMinor;

    int degrees[8];
    const int count = scaleDegrees (s, degrees);
    int best = 0;
    bool found = false;
    for (int k = 0; k < count; ++k)
    {
        // The offset to the pitch class root + degree nearest to the note, in the octave below,
        // at or above: on equal distance the higher one wins.
        const int up = wrap (keyRoot + degrees[k] - note, 12);
        for (const int o : { up - 12, up, up + 12 })
            if (! found || std::abs (o) < std::abs (best) || (std::abs (o) == std::abs (best) && o > best))
            {
                best = o;
                found = true;
            }
    }
    return note + best;
}

int reNoteOffset (int row, int halfBeat) noexcept
{
    return reNoteTable[wrap (row, 8)][wrap (halfBeat, 8)];
}

int chopSixteenth (int row, int sixteenth) noexcept
{
    return chopTable[wrap (row, 6)][wrap (sixteenth, 16)];
}

bool gateOpen (int row, int sixteenth) noexcept
{
    return gateTable[wrap (row, 4)][wrap (sixteenth, 16)];
}

int fillRow (float value, int rows) noexcept
{
    if (! std::isfinite (value))
        return 0;
    // Truncated towards zero like any row value, after holding it where an int can take it.
    const auto whole = (int) std::clamp (value, -1.0e6f, 1.0e6f);
    return wrap (whole, rows);
}
} // namespace pliven
