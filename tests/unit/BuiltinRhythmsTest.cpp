/*
 * Checks the built-in rhythm table from the menu's side and the parser's side. The table's row
 * count and its runs of categories are compared with the menu sections in order. Fixed indices are
 * spot-checked, because a row's place is its identity. Each pattern is then run through
 * parsePattern to confirm it fills whole bars of its own grid and carries the ratchet, pitch and
 * length marks it is written with.
 */
#include "BuiltinRhythms.h"
#include "PatternText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace builtinrhythmstest
{

TEST (BuiltinRhythms, CategoriesComeInMenuOrderWithTheirRowCounts)
{
    const auto& rows = pliven::builtinRhythms();
    // The table has exactly 40 rows, and its capacity equals its size, so no spare slots were
    // reserved.
    ASSERT_EQ (rows.size(), 40u);
    EXPECT_EQ (rows.capacity(), 40u);

    struct Section { const char* category; size_t rows; };
    // The row counts 10+9+6+6+3+2+4 add up to the 40 rows checked above, so together the sections
    // cover the whole table.
    const Section sections[] = { { "CLASSIC", 10 }, { "LATIN / AFRO", 9 }, { "HOUSE / TECHNO", 6 },
                                 { "GATES", 6 },    { "TRIPLETS", 3 },      { "FILLS", 2 },
                                 { "MELODIC", 4 } };
    size_t index = 0;
    for (const auto& section : sections)
        for (size_t i = 0; i < section.rows; ++i, ++index)
            EXPECT_STREQ (rows[index].category, section.category) << "row " << index;
    // This catches a section list whose counts do not add up to the table's size.
    EXPECT_EQ (index, rows.size());
}

TEST (BuiltinRhythms, RowsKeepTheirIndexAndName)
{
    // The menu item ID is index + 1, so a row's place is its identity.
    struct Row { size_t index; const char* name; int stepsPerBar; const char* pattern; };
    // Each entry pins a name, grid and pattern to one index; moving a row in the table breaks the
    // match here.
    const Row spotChecks[] = {
        { 0, "Four on the floor", 16, "X...X...X...X..." },
        { 12, "Son clave 3-2", 16, "X..x..x...x.x..." },
        { 18, "Afro bell 12/8", 12, "X.x.xx.x.x.x" },
        { 24, "Hypnotic 2 bars", 16, "x..x..x.........x..x..x...x.x.x." },
        { 27, "Offbeat pump (long)", 16, "..x-..x-..x-..x-" },
        { 33, "Triplet gate", 12, "xxxxxxxxxxxx" },
        { 34, "Ratchet end", 16, "............2.34" },
        { 39, "Run", 16, "xmfumfumxmfumfum" },
    };
    const auto& rows = pliven::builtinRhythms();
    for (const auto& r : spotChecks)
    {
        EXPECT_STREQ (rows[r.index].name, r.name);
        EXPECT_EQ (rows[r.index].stepsPerBar, r.stepsPerBar) << r.name;
        EXPECT_STREQ (rows[r.index].pattern, r.pattern);
    }
}

TEST (BuiltinRhythms, EveryRowParsesToWholeBarsOfItsGrid)
{
    const auto& rows = pliven::builtinRhythms();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.name);
        // Rows 18 and 31 to 33 run on a 12-step grid and the rest on 16 steps; only row 24 spans
        // two bars, which matches its 32-character pattern.
        const bool triplets = i == 18 || i == 31 || i == 32 || i == 33;
        EXPECT_EQ (row.stepsPerBar, triplets ? 12 : 16);
        const int bars = i == 24 ? 2 : 1;

        pliven::StepArray steps;
        // parsePattern returns how many steps the text filled; for example, row 0's 16 characters
        // give 16 steps.
        const int used = pliven::parsePattern (row.pattern, steps);
        EXPECT_EQ (used, row.stepsPerBar * bars);
        // Each character is one step, so no row may hold spaces or other characters that parse to
        // nothing.
        EXPECT_EQ ((int) std::strlen (row.pattern), used) << "no blanks in library rows";

        int sounding = 0;
        for (const auto& s : steps)
            sounding += s.on;
        // Every row must sound at least once; an all-rest pattern fails here.
        EXPECT_GT (sounding, 0);
    }
}

TEST (BuiltinRhythms, RatchetAndMelodicRowsCarryTheirMarks)
{
    const auto& rows = pliven::builtinRhythms();
    pliven::StepArray steps;

    // A digit gives its step that many ratchet hits, and '.' leaves a step off.
    pliven::parsePattern (rows[34].pattern, steps); // "............2.34"
    EXPECT_EQ (steps[12].ratchet, 2);
    EXPECT_EQ (steps[13].on, 0);
    EXPECT_EQ (steps[14].ratchet, 3);
    EXPECT_EQ (steps[15].ratchet, 4);

    pliven::parsePattern (rows[37].pattern, steps); // "x.m.f.u.x.m.f.u."
    // Going by these expectations, 'x' plays at offset 0 and 'm', 'f' and 'u' at 3, 7 and 12
    // semitones; only the even steps are checked, because the odd ones are rests.
    const int pitches[] = { 0, 3, 7, 12, 0, 3, 7, 12 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (steps[(size_t) (2 * i)].pitch, pitches[i]) << "step " << 2 * i;

    pliven::parsePattern (rows[30].pattern, steps); // "x-------x-------"
    // Each 'x' is followed by seven '-' characters, and every dash stretches the step before it,
    // so steps 0 and 8 each last 8 steps.
    EXPECT_EQ (steps[0].length, 8);
    EXPECT_EQ (steps[8].length, 8);
}

} // namespace builtinrhythmstest
