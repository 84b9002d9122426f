// The FILL program menu's catalogue and the names of the program strip.

#include "FillCatalogue.h"

#include <gtest/gtest.h>

#include <limits>

namespace fillcataloguetest
{

TEST (FillCatalogue, FortyOneChoicesInMenuOrder)
{
    const auto& catalogue = fillCatalogue();
    ASSERT_EQ (catalogue.size(), 41u);
    EXPECT_STREQ (catalogue.front().name, "Dry (untouched)");
    EXPECT_STREQ (catalogue[33].name, "Half time");
    EXPECT_EQ (catalogue[33].op, pliven::fillHalfTime);
    EXPECT_STREQ (catalogue.back().name, "Glitch");

    // A group is counted at each change of op between neighbouring entries, so 12 means 12 runs of
    // adjacent equal ops; an op that reappeared after another would add a group.
    int groups = 1;
    for (size_t i = 1; i < catalogue.size(); ++i)
        groups += catalogue[i].op != catalogue[i - 1].op;
    EXPECT_EQ (groups, 12) << "one group of the menu per operation";
    // Returning the same address on a second call shows the catalogue is one stored object.
    EXPECT_EQ (&fillCatalogue(), &catalogue) << "built once";
}

TEST (FillCatalogue, StepNamesMatchWithinATolerance)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { pliven::FillSegment segment; const char* name; };
    // The third field matches within about 0.001: 0.3009 still names "Filter close" but 0.302 does
    // not. An unmatched step, including one with a NaN field, falls back to an upper-case op name,
    // and op codes 12 and 200 give "?".
    for (const auto& c : { Case { { 1, 1.0f, 0.0f }, "Stutter 1/16" },
                           Case { { 1, 3.0f, 0.0f }, "STUTTER" },
                           Case { { 9, 300.0f, 0.3f }, "Filter close" },
                           Case { { 9, 300.0f, 0.3009f }, "Filter close" },
                           Case { { 9, 300.0f, 0.302f }, "FILTER" },
                           Case { { 1, 1.0f, -1.0f }, "Stutter 1/16 falling" },
                           Case { { 10, 0.0f, 0.0f }, "Half time" },
                           Case { { 5, nan, 0.0f }, "RE-NOTE" },
                           Case { { 12, 0.0f, 0.0f }, "?" },
                           Case { { 200, 0.0f, 0.0f }, "?" } })
        EXPECT_EQ (fillStepName (c.segment), c.name) << c.name;
}

} // namespace fillcataloguetest
