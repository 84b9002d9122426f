#pragma once

#include <array>
#include <cstdint>

namespace pliven
{
/** How LEARN turns a take into one layer. */
struct RecipeRule
{
    int32_t semis = 12;    // transposition, becomes the layer's "pitch"
    int32_t select = 1;    // which steps of the take are kept (selector code)
    int32_t trigger = 3;   // "Rhythm from": 0 Free, 1 Guide, 2 Pattern, 3 Pattern on hits, 4 Pattern in gaps
    int32_t rat = 1;       // ratchet written into kept steps (below 2 means 1)
    float prob = 1.0f;     // probability that a kept step is written
    float level = 0.5f;    // linear gain, becomes "level" in decibels
    float tone = 1.0f;     // "tone" receives tone - 1
    float decay = 0.7f;    // becomes "length"
    float pan = 0.0f;      // -1..1
    bool reverse = false;
    bool tape = false;     // warp Repitch when set, else Auto

    bool operator== (const RecipeRule&) const = default;
};

constexpr int maxRecipeRules = 4;

/** The LEARN recipe: count 0 means no recipe. */
struct Recipe
{
    int32_t count = 0; // 0..4
    std::array<RecipeRule, maxRecipeRules> rules {};

    bool operator== (const Recipe&) const = default;
};
} // namespace pliven
