// The grid and length edits of the pattern chips, on the steps of all five slots.

#include "PatternReshape.h"

#include <gtest/gtest.h>

#include <vector>

namespace patternreshapetest
{

namespace
{
using patternreshape::Slots;

struct OnStep
{
    int index, length;
};

Slots slotsWith (std::initializer_list<OnStep> steps)
{
    Slots slots {};
    for (auto& slot : slots)
        for (const auto s : steps)
            slot.steps[(size_t) s.index] = { 1, (uint8_t) s.length, 1, 0.5f + 0.01f * (float) s.index, (int8_t) (s.index % 5) };
    return slots;
}

std::vector<std::pair<int, int>> onSteps (const pliven::LayerSlot& slot)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < pliven::maxSteps; ++i)
        if (slot.steps[(size_t) i].on)
            out.emplace_back (i, slot.steps[(size_t) i].length);
    return out;
}
} // namespace

TEST (PatternReshape, RegridMovesEveryOnStepOfEverySlot)
{
    using Steps = std::vector<std::pair<int, int>>;
    struct Case
    {
        pliven::Pattern before;
        std::initializer_list<OnStep> steps;
        int grid;
        pliven::Pattern after;
        Steps expected;
        const char* what;
    };
    // regrid scales places and lengths by new grid over old and rounds: 16 to 12 puts step 2 at
    // 1.5, rounded to 2, and step 3 at 2.25, also 2; a length of 9 at 1/16 becomes 18 at 1/32 and
    // is cut to 16. The bar count is kept and the pattern length is held to 64.
    const Case cases[] {
        { { 16, 16 }, { { 0, 2 }, { 4, 2 }, { 8, 2 }, { 12, 2 } }, 8, { 8, 8 }, { { 0, 1 }, { 2, 1 }, { 4, 1 }, { 6, 1 } },
          "sixteenths to eighths halve places and lengths" },
        { { 16, 16 }, { { 2, 1 }, { 3, 4 } }, 12, { 12, 12 }, { { 2, 3 } },
          "to triplets: 1.5 goes up to 2, 2.25 down to 2, and the later step wins" },
        { { 16, 64 }, { { 0, 1 }, { 31, 9 }, { 32, 16 }, { 63, 2 } }, 32, { 32, 64 }, { { 0, 2 }, { 62, 16 } },
          "to 1/32 over four bars: two bars fit, what lands at 64 or beyond is dropped; lengths stay within 16" },
        { { 16, 16 }, { { 1, 3 }, { 20, 1 } }, 16, { 16, 16 }, { { 1, 3 } },
          "the same grid still drops the steps beyond the length" },
        { { 16, 10 }, { { 9, 1 } }, 8, { 8, 8 }, { { 5, 1 } },
          "a length that is not whole bars keeps its whole bars (at least one); 4.5 rounds away from zero" },
        { { 12, 12 }, { { 11, 1 } }, 16, { 16, 16 }, { { 15, 1 } }, "triplets back to sixteenths" },
    };
    for (const auto& c : cases)
    {
        auto pattern = c.before;
        auto slots = slotsWith (c.steps);
        // Builds fresh slots, so the velocity read is the one the step had before regrid.
        const auto velocityOf = [&] (int index) { return slotsWith (c.steps)[0].steps[(size_t) index].velocity; };
        patternreshape::regrid (pattern, slots, c.grid);
        EXPECT_EQ (pattern, c.after) << c.what;
        for (const auto& slot : slots)
            EXPECT_EQ (onSteps (slot), c.expected) << c.what;
        if (c.grid == 8 && c.before.length == 16)
        {
            // Step 12 moves to 6 at 1/8, so slot 4's step 6 must carry step 12's velocity.
            EXPECT_FLOAT_EQ (slots[4].steps[6].velocity, velocityOf (12)) << "a moved step keeps its other fields";
        }
    }
}

TEST (PatternReshape, LengthRepeatsAGrowingPatternAndKeepsWhatAShorterOneHides)
{
    pliven::Pattern pattern { 16, 16 };
    auto slots = slotsWith ({ { 0, 1 }, { 6, 2 } });
    // Step 40 lies past the 16-step length; growing to four bars copies bar 1 into bars 2 to 4 and
    // writes over it.
    slots[2].steps[40] = { 1, 1, 1, 1.0f, 0 }; // stored beyond the length, overwritten by the repeat

    patternreshape::setBars (pattern, slots, 4);
    EXPECT_EQ (pattern.length, 64);
    for (const auto& slot : slots)
        EXPECT_EQ (onSteps (slot), (std::vector<std::pair<int, int>> { { 0, 1 }, { 6, 2 }, { 16, 1 }, { 22, 2 },
                                                                       { 32, 1 }, { 38, 2 }, { 48, 1 }, { 54, 2 } }));

    // Clearing step 16 of slot 0, then shrinking and growing, shows that growth repeats bar 1
    // rather than bringing back what bar 2 held.
    slots[0].steps[16] = {};
    patternreshape::setBars (pattern, slots, 1);
    EXPECT_EQ (pattern.length, 16);
    EXPECT_TRUE (slots[1].steps[48].on) << "steps beyond the new length stay stored";

    patternreshape::setBars (pattern, slots, 2);
    EXPECT_EQ (pattern.length, 32);
    EXPECT_TRUE (slots[0].steps[16].on) << "growing copies bar 1 over bar 2 again";

    pliven::Pattern triplets { 24, 24 };
    // Four bars of 24 steps would be 96.
    patternreshape::setBars (triplets, slots, 4);
    EXPECT_EQ (triplets.length, 64) << "held to 64 steps";
}

} // namespace patternreshapetest
