// The engine's stateless hash: the values every random choice of the engine (and the editor's
// FILL page) depends on, so that a preset plays the same on every machine and every pass.

#include "EngineHash.h"

#include <gtest/gtest.h>

namespace enginehashtest
{

using namespace pliven;

TEST (EngineHash, MixerGivesTheReferenceValues)
{
    struct Case { uint32_t in, out; };
    for (auto c : { Case { 0u, 0u }, Case { 1u, 3979630085u }, Case { 12345u, 598692909u }, Case { 0xffffffffu, 624041220u } })
        EXPECT_EQ (hashMix (c.in), c.out) << c.in;
}

TEST (EngineHash, ThreeValueHashAndUnitValue)
{
    EXPECT_EQ (hash3 (1, 2, 3), 2077495658u);
    EXPECT_EQ (hash3 (999, 64, 7), 1917474605u);
    EXPECT_NEAR (hashUnit (hash3 (1, 2, 3)), 0.8283908f, 1e-6f);
    EXPECT_NEAR (hashUnit (hash3 (999, 64, 7)), 0.2903927f, 1e-6f);
    static_assert (hashMix (1u) == 3979630085u, "usable at compile time");
}

} // namespace enginehashtest
