/*
 * Holds the nine LEARN recipes of the factory table. They are built once, on the first call to
 * factoryRecipe, and afterwards only read. Each recipe is two or three rules made by recipeRule
 * and packed by makeRecipe, which keeps at most maxRecipeRules of them. A FactoryRecipe value
 * selects a recipe by its position in the array, so the order of the entries below is that
 * mapping.
 */
#include "FactoryPresetTables.h"

namespace pliven
{
namespace
{
// Arguments: semitones, selection, trigger, level (linear gain), probability, tone, tape, ratchet, reverse.
std::array<Recipe, 9> makeFactoryRecipes()
{
    // The optional trailing arguments are tape, ratchet and reverse, which default to false, 1 and
    // false. For example, the first "Learn Glitch" rule ratchets 3 times without tape, and its
    // second uses tape with ratchet 2. Most of the gap rules (trigInGaps) have a probability below
    // 1, so not every empty slot fires. "Learn Reverse Swells" has only two rules, so its recipe
    // count is 2.
    return {
        // "Learn Accent Octaves"
        makeRecipe ({ recipeRule (12, selectAccents, trigOnHits, 0.38f, 1.0f, 1.0f),
                      recipeRule (-12, selectDownbeats, trigOnHits, 0.32f, 1.0f, 0.5f),
                      recipeRule (0, selectEmpty16ths, trigInGaps, 0.25f, 0.45f, 0.4f) }),
        // "Learn Up & Down"
        makeRecipe ({ recipeRule (12, selectEvery2ndHit, trigOnHits, 0.45f, 1.0f, 1.0f),
                      recipeRule (-12, selectWeakHits, trigOnHits, 0.4f, 1.0f, 0.55f),
                      recipeRule (7, selectEmptyOffbeats, trigInGaps, 0.25f, 0.5f, 0.6f) }),
        // "Learn Ghost Groove"
        makeRecipe ({ recipeRule (0, selectEmptyOffbeats, trigInGaps, 0.32f, 1.0f, 0.45f),
                      recipeRule (0, selectEmpty16ths, trigInGaps, 0.2f, 0.4f, 0.35f, true),
                      recipeRule (-12, selectDownbeats, trigOnHits, 0.25f, 1.0f, 0.4f) }),
        // "Learn Fifth Answers"
        makeRecipe ({ recipeRule (7, selectAccents, trigOnHits, 0.42f, 1.0f, 1.0f),
                      recipeRule (12, selectLastHitOfBar, trigOnHits, 0.4f, 1.0f, 1.0f),
                      recipeRule (7, selectEmptyOffbeats, trigInGaps, 0.28f, 0.5f, 0.7f) }),
        // "Learn Tribal"
        makeRecipe ({ recipeRule (-5, selectEmpty16ths, trigInGaps, 0.33f, 0.6f, 0.5f, true),
                      recipeRule (-7, selectOffbeats, trigOnHits, 0.3f, 1.0f, 0.6f),
                      recipeRule (12, selectAccents, trigOnHits, 0.28f, 1.0f, 0.8f) }),
        // "Learn Harmony"
        makeRecipe ({ recipeRule (3, selectAllHits, trigOnHits, 0.33f, 1.0f, 0.85f),
                      recipeRule (7, selectAllHits, trigOnHits, 0.33f, 1.0f, 0.85f),
                      recipeRule (12, selectAccents, trigOnHits, 0.28f, 1.0f, 1.0f) }),
        // "Learn Melodic Split"
        makeRecipe ({ recipeRule (12, selectHighNotes, trigOnHits, 0.4f, 1.0f, 1.0f),
                      recipeRule (-12, selectLowNotes, trigOnHits, 0.42f, 1.0f, 0.5f),
                      recipeRule (7, selectEmptyOffbeats, trigInGaps, 0.28f, 0.6f, 0.7f) }),
        // "Learn Glitch"
        makeRecipe ({ recipeRule (0, selectLastHitOfBar, trigOnHits, 0.4f, 1.0f, 1.0f, false, 3),
                      recipeRule (12, selectEvery4thHit, trigOnHits, 0.35f, 1.0f, 1.0f, true, 2),
                      recipeRule (-12, selectEmpty16ths, trigInGaps, 0.22f, 0.35f, 0.5f, true) }),
        // "Learn Reverse Swells"
        makeRecipe ({ recipeRule (0, selectAccents, trigOnHits, 0.45f, 1.0f, 0.8f, false, 1, true),
                      recipeRule (12, selectDownbeats, trigOnHits, 0.3f, 1.0f, 1.0f) }),
    };
}
} // namespace

const Recipe& factoryRecipe (FactoryRecipe which)
{
    // The function-local static is initialised exactly once, even if the first calls happen at the
    // same time on several threads. From then on it is only read.
    static const auto recipes = makeFactoryRecipes();
    // The index is cast and used without a check, so which must name one of the nine entries,
    // 0..8.
    return recipes[(size_t) which];
}
} // namespace pliven
