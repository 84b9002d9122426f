/*
 * Holds the rhythm library as a single table of rows, each giving a display name, the menu
 * category it is listed under, the grid it is written in and its pattern text, with rows of one
 * category kept together in the order the menu shows its sections.
 */
#include "BuiltinRhythms.h"

namespace pliven
{
// Returns the same vector on every call: the function-local static is built once, on the first
// call, and the string literals its rows point to live for the whole run of the program.
const std::vector<BuiltinRhythm>& builtinRhythms()
{
    // Each text holds one character per step of its grid, 16 for the sixteenth rows and 12 for the
    // triplet rows, and may run past one bar, as the 32-character Hypnotic row does over two bars
    // of 16. The header promises 40 rows, so adding or removing a row must change that count there
    // too.
    static const std::vector<BuiltinRhythm> rows {
        { "Four on the floor", "CLASSIC", 16, "X...X...X...X..." },
        { "Offbeat 8ths", "CLASSIC", 16, "..x...x...x...x." },
        { "Backbeat 2 & 4", "CLASSIC", 16, "....X.......X..." },
        { "Straight 8ths", "CLASSIC", 16, "X.x.X.x.X.x.X.x." },
        { "Straight 16ths", "CLASSIC", 16, "XoxoXoxoXoxoXoxo" },
        { "Gallop", "CLASSIC", 16, "X.xxX.xxX.xxX.xx" },
        { "Reverse gallop", "CLASSIC", 16, "Xx.xXx.xXx.xXx.x" },
        { "Dotted 8ths", "CLASSIC", 16, "X..x..x..x..x..x" },
        { "Charleston", "CLASSIC", 16, "X..x....X..x...." },
        { "Syncopated stab", "CLASSIC", 16, "..x..x....x..x.." },

        { "Tresillo 3-3-2", "LATIN / AFRO", 16, "X..x..x.X..x..x." },
        { "Cinquillo", "LATIN / AFRO", 16, "X.xx.xx.X.xx.xx." },
        { "Son clave 3-2", "LATIN / AFRO", 16, "X..x..x...x.x..." },
        { "Son clave 2-3", "LATIN / AFRO", 16, "..x.x...X..x..x." },
        { "Rumba clave", "LATIN / AFRO", 16, "X..x...x..x.x..." },
        { "Bossa nova", "LATIN / AFRO", 16, "X..x..x...x..x.." },
        { "Dembow", "LATIN / AFRO", 16, "...x..x....x..x." },
        { "Cascara", "LATIN / AFRO", 16, "X.x.xx.x.xx.x.xx" },
        { "Afro bell 12/8", "LATIN / AFRO", 12, "X.x.xx.x.x.x" },

        { "Shuffle (add swing)", "HOUSE / TECHNO", 16, ".x.x.x.x.x.x.x.x" },
        { "2-step", "HOUSE / TECHNO", 16, "X.........x....." },
        { "Rolling ghosts", "HOUSE / TECHNO", 16, ".xx..xx..xx..xx." },
        { "Half-time", "HOUSE / TECHNO", 16, "X.......x......." },
        { "Tech stab answer", "HOUSE / TECHNO", 16, "...x..x....x..x." },
        { "Hypnotic 2 bars", "HOUSE / TECHNO", 16, "x..x..x.........x..x..x...x.x.x." },

        { "Trance gate", "GATES", 16, "xxxxxxxxxxxxxxxx" },
        { "Broken gate", "GATES", 16, "xx.xx.x.xx.x.xx." },
        { "Offbeat pump (long)", "GATES", 16, "..x-..x-..x-..x-" },
        { "3-3-2 long", "GATES", 16, "x--x--x-x--x--x-" },
        { "Dotted long", "GATES", 16, "x-.x-.x-.x-.x-.x" },
        { "Swell 1/2", "GATES", 16, "x-------x-------" },

        { "Triplet 8ths", "TRIPLETS", 12, "X.x.x.X.x.x." },
        { "Triplet shuffle", "TRIPLETS", 12, "X..x.xX..x.x" },
        { "Triplet gate", "TRIPLETS", 12, "xxxxxxxxxxxx" },

        { "Ratchet end", "FILLS", 16, "............2.34" },
        { "Roll up", "FILLS", 16, "x...x...x.x.2234" },

        { "Octave bounce", "MELODIC", 16, "x.u.x.u.x.u.x.u." },
        { "Minor arp up", "MELODIC", 16, "x.m.f.u.x.m.f.u." },
        { "Fifth answer", "MELODIC", 16, "x..f..x.x..f..u." },
        { "Run", "MELODIC", 16, "xmfumfumxmfumfum" },
    };
    return rows;
}
} // namespace pliven
