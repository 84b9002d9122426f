/*
 * Checks pliven::buildLearnLayers, which turns captured hits into up to four step lanes, one per
 * recipe rule. Each rule's selection picks steps from what was heard, its probability thins them
 * repeatably for a given take, and its ratchet sets how often a chosen step repeats. The helpers
 * build one-rule recipes and render a lane as a string of ratchet digits and rests, so each case
 * compares against a literal. Tests cover every selection on the factory capture, how the grid
 * sets the beat, how several captures on one step merge, velocity scaling, and the limits on
 * rules, pattern length and ratchet.
 */
#include "FactoryPresetBuilders.h"
#include "LearnBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace learnbuildertest
{

using pliven::LearnCapture;
using pliven::Recipe;
using pliven::RecipeRule;

namespace
{
// Builds a rule with full probability and a single ratchet by default, so a test names only the
// field it varies.
RecipeRule rule (int select, float prob = 1.0f, int rat = 1)
{
    RecipeRule r;
    r.select = select;
    r.prob = prob;
    r.rat = rat;
    return r;
}

// Appends the rules in order and leaves count equal to how many were passed; every other Recipe
// field keeps its default.
Recipe recipeOf (std::initializer_list<RecipeRule> rules)
{
    Recipe recipe;
    for (const auto& r : rules)
        recipe.rules[(size_t) recipe.count++] = r;
    return recipe;
}

/** One character per examined step: the ratchet digit of a sounding step, '.' for a rest. */
std::string onSteps (const pliven::LearnLane& lane, int count = 16)
{
    std::string text;
    // A ratchet above 9 would not print as one digit; the ratchet tests below show the builder
    // keeps it within 1..4.
    for (int i = 0; i < count; ++i)
        text += lane.steps[(size_t) i].on != 0 ? (char) ('0' + lane.steps[(size_t) i].ratchet) : '.';
    return text;
}

// Runs the builder with a lone rule, which lands in lane 0. The defaults are a 16-step bar, a
// 16-step pattern and take 1.
std::array<pliven::LearnLane, 4> learnOneRule (const RecipeRule& r, const std::vector<LearnCapture>& captures,
                                               pliven::Pattern pattern = { 16, 16 }, int take = 1)
{
    return pliven::buildLearnLayers (pattern, recipeOf ({ r }), captures, take);
}
} // namespace

TEST (LearnBuilder, EverySelectionOnTheFixedCapture)
{
    // Eight hits on the even steps, the beats strong: accents on 0, 4, 8, 12, no notes heard.
    struct Case { int select; const char* steps; };
    // On the factory capture the hits fall on steps 0, 2, …, 14. Every 2nd hit keeps the 2nd, 4th,
    // 6th and 8th hits (steps 2, 6, 10, 14), every 4th keeps the 4th and 8th (steps 6, 14), and
    // with beats of four steps each hit is either a downbeat or an offbeat, so no offbeat is
    // empty.
    const Case cases[] = {
        { pliven::selectAllHits, "1.1.1.1.1.1.1.1." },     { pliven::selectAccents, "1...1...1...1..." },
        { pliven::selectDownbeats, "1...1...1...1..." },   { pliven::selectOffbeats, "..1...1...1...1." },
        { pliven::selectWeakHits, "..1...1...1...1." },    { pliven::selectEmpty16ths, ".1.1.1.1.1.1.1.1" },
        { pliven::selectEmptyOffbeats, "................" }, { pliven::selectEvery2ndHit, "..1...1...1...1." },
        { pliven::selectEvery4thHit, "......1.......1." }, { pliven::selectLastHitOfBar, "..............1." },
        { pliven::selectHighNotes, "1...1...1...1..." },   { pliven::selectLowNotes, "..1...1...1...1." },
        { 12, "................" },                          { -1, "................" },
    };

    const auto capture = pliven::factoryLearnCapture();
    for (const auto& c : cases)
    {
        // The selection name is streamed into each failure message so a failing case can be
        // identified.
        const auto lanes = learnOneRule (rule (c.select), capture);
        EXPECT_EQ (onSteps (lanes[0]), c.steps) << pliven::learnSelectName (c.select);
        // Even a selection that picks nothing, or an unknown index, still marks its lane as used;
        // lane 1 stays unused because the recipe has only one rule.
        EXPECT_EQ (lanes[0].used, 1);
        EXPECT_EQ (lanes[1].used, 0);
    }
}

TEST (LearnBuilder, SelectionNames)
{
    const char* names[] = { "All hits", "Accents", "Downbeats", "Offbeats", "Weak hits", "Empty 16ths", "Empty offbeats",
                            "Every 2nd hit", "Every 4th hit", "Last hit of bar", "High notes", "Low notes" };
    // Indices 0..11 name the twelve selections in order, and anything outside that range reads
    // "?".
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (pliven::learnSelectName (i), names[i]);
    EXPECT_EQ (pliven::learnSelectName (12), "?");
    EXPECT_EQ (pliven::learnSelectName (-1), "?");
}

TEST (LearnBuilder, NothingHeardOrNoRulesWritesNoLane)
{
    const auto capture = pliven::factoryLearnCapture();
    // An empty capture list paired with a rule, and a capture paired with a rule-less recipe, must
    // each leave all four lanes fully zeroed.
    const auto noCaptures = pliven::buildLearnLayers ({ 16, 16 }, recipeOf ({ rule (0) }), {}, 1);
    const auto noRules = pliven::buildLearnLayers ({ 16, 16 }, Recipe {}, capture, 1);
    for (const auto* lanes : { &noCaptures, &noRules })
        for (const auto& lane : *lanes)
        {
            EXPECT_EQ (lane.used, 0);
            EXPECT_EQ (lane.steps, pliven::StepArray {});
            EXPECT_EQ (lane.rule, RecipeRule {});
        }
}

TEST (LearnBuilder, AtMostFourRulesAreUsedWhateverTheCount)
{
    auto recipe = recipeOf ({ rule (0), rule (1), rule (2), rule (3) });
    // The count says 1000, but only the four stored rules are read, each into the lane with the
    // same index.
    recipe.count = 1000;
    const auto lanes = pliven::buildLearnLayers ({ 16, 16 }, recipe, pliven::factoryLearnCapture(), 1);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (lanes[k].used, 1);
        EXPECT_EQ (lanes[k].rule, recipe.rules[k]);
    }
}

TEST (LearnBuilder, CapturesOutsideThePatternAreIgnoredAndLongPatternsStopAt64)
{
    // Of these captures, steps 70 and -2 fall outside any pattern. Step 63 is outside a 16-step
    // pattern but inside an 80-step one.
    const std::vector<LearnCapture> captures { { 3, 1.0f, -1.0f, false }, { 70, 1.0f, -1.0f, false }, { -2, 1.0f, -1.0f, false },
                                               { 63, 0.5f, -1.0f, false } };
    const auto short16 = learnOneRule (rule (pliven::selectAllHits), captures);
    // With a 16-step pattern only step 3 sounds, and lane steps past the pattern stay rests.
    EXPECT_EQ (juce::String (onSteps (short16[0], 64)), "...1" + juce::String::repeatedString (".", 60));

    const auto long80 = learnOneRule (rule (pliven::selectEmpty16ths), captures, { 16, 80 });
    // The 80-step pattern is examined only up to step 64. Empty 16ths then picks every step except
    // 3 and 63, which were heard.
    EXPECT_EQ (juce::String (onSteps (long80[0], 64)), "111.111111111111" + juce::String::repeatedString ("1", 47) + ".");
}

TEST (LearnBuilder, TheStrongerCaptureAndTheLaterNoteOfOneStepCount)
{
    // Several captures on step 0 merge to the strongest strength, 0.9, and the last note, 60. The
    // note-less capture at step 12 is neither high nor low.
    const std::vector<LearnCapture> captures {
        { 0, 0.3f, 40.0f, false }, { 0, 0.9f, 60.0f, false }, { 0, 0.2f, -1.0f, true }, // step 0: 0.9, note 60
        { 4, 0.9f, 50.0f, false },                                                        // the median
        { 8, 0.9f, 40.0f, false },
        { 12, 0.9f, -1.0f, false },                                                       // no note: neither
    };
    // Notes 60, 50 and 40 have median 50, so only step 0 (60) is high and only step 8 (40) is low.
    // The median itself counts as neither.
    EXPECT_EQ (onSteps (learnOneRule (rule (pliven::selectHighNotes), captures)[0]), "1...............");
    EXPECT_EQ (onSteps (learnOneRule (rule (pliven::selectLowNotes), captures)[0]), "........1.......");
    // Step 0 carries the capture's maximum strength, 0.9, so it plays at full velocity.
    EXPECT_FLOAT_EQ (learnOneRule (rule (pliven::selectAllHits), captures)[0].steps[0].velocity, 1.0f);
}

TEST (LearnBuilder, TheMedianOfAnEvenCountIsTheUpperMiddleNote)
{
    const std::vector<LearnCapture> captures { { 0, 1.0f, 40.0f, false }, { 4, 1.0f, 50.0f, false },
                                               { 8, 1.0f, 60.0f, false }, { 12, 1.0f, 70.0f, false } };
    // For notes 40, 50, 60 and 70 the median is 60, the upper of the two middle notes. That leaves
    // only 70 (step 12) above it, and 40 and 50 (steps 0, 4) below.
    EXPECT_EQ (onSteps (learnOneRule (rule (pliven::selectHighNotes), captures)[0]), "............1...");
    EXPECT_EQ (onSteps (learnOneRule (rule (pliven::selectLowNotes), captures)[0]), "1...1...........");
}

TEST (LearnBuilder, EqualStrengthsMakeEveryHitAnAccent)
{
    const std::vector<LearnCapture> captures { { 1, 0.4f, -1.0f, false }, { 5, 0.4f, -1.0f, false } };
    // When every hit is equally strong, none falls below the others, so all are accents and no hit
    // is weak.
    EXPECT_EQ (onSteps (learnOneRule (rule (pliven::selectAccents), captures)[0]), ".1...1..........");
    EXPECT_EQ (onSteps (learnOneRule (rule (pliven::selectWeakHits), captures)[0]), "................");
}

TEST (LearnBuilder, TheBeatFollowsTheGrid)
{
    std::vector<LearnCapture> everyStep;
    for (int s = 0; s < 16; ++s)
        everyStep.push_back ({ s, 1.0f, -1.0f, false });

    struct Case { int stepsPerBar; int select; const char* steps; };
    // The beat is a quarter of the bar. 4 steps per bar make one-step beats, so every step is a
    // downbeat and none an offbeat. 12 give three-step beats whose middle steps 1, 4, 7… are
    // offbeats. 8 give two-step beats with a downbeat on every even step.
    const Case cases[] = {
        { 4, pliven::selectOffbeats, "................" },
        { 4, pliven::selectDownbeats, "1111111111111111" },
        { 12, pliven::selectOffbeats, ".1..1..1..1..1.." }, // beat 3 steps: the middle of each beat
        { 8, pliven::selectDownbeats, "1.1.1.1.1.1.1.1." },
        { 0, pliven::selectDownbeats, "1111111111111111" },  // an empty grid counts as one step a bar
        { 0, pliven::selectLastHitOfBar, "1111111111111111" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (onSteps (learnOneRule (rule (c.select), everyStep, { c.stepsPerBar, 16 })[0]), c.steps)
            << c.stepsPerBar << " steps per bar, " << pliven::learnSelectName (c.select);

    const std::vector<LearnCapture> emptyBeats { { 0, 1.0f, -1.0f, false } };
    // With 16 steps per bar the offbeats are 2, 6, 10 and 14. The only hit is on step 0, so all
    // four are empty.
    EXPECT_EQ (onSteps (learnOneRule (rule (pliven::selectEmptyOffbeats), emptyBeats)[0]), "..1...1...1...1.");
}

TEST (LearnBuilder, LastHitOfEachBar)
{
    // In a 32-step pattern at 16 steps per bar, bar 0 holds hits 1 and 9 and bar 1 holds 17, 30
    // and 31. The last of each is 9 and 31.
    const std::vector<LearnCapture> captures { { 1, 1, -1, false }, { 9, 1, -1, false }, { 17, 1, -1, false },
                                               { 30, 1, -1, false }, { 31, 1, -1, false } };
    EXPECT_EQ (onSteps (learnOneRule (rule (pliven::selectLastHitOfBar), captures, { 16, 32 })[0], 32),
               ".........1.....................1");
}

TEST (LearnBuilder, VelocityFollowsStrength)
{
    const std::vector<LearnCapture> captures { { 0, 0.8f, -1, false }, { 1, 0.0f, -1, false }, { 2, 0.4f, -1, false } };
    const auto heard = learnOneRule (rule (pliven::selectAllHits), captures)[0];
    // Velocity is 0.5 plus half the strength over the strongest. So 0.8 gives 1.0, 0.4 gives 0.5 +
    // 0.5·0.4/0.8 = 0.75, and 0.0 gives 0.5.
    EXPECT_FLOAT_EQ (heard.steps[0].velocity, 1.0f);
    EXPECT_FLOAT_EQ (heard.steps[1].velocity, 0.5f);
    EXPECT_FLOAT_EQ (heard.steps[2].velocity, 0.75f);

    const auto empty = learnOneRule (rule (pliven::selectEmpty16ths), captures)[0];
    // Steps picked because they were empty get a fixed velocity of 0.8, since they have no
    // strength of their own.
    EXPECT_FLOAT_EQ (empty.steps[5].velocity, 0.8f);

    // All strengths 0: the floor of 0.01 keeps the division finite.
    const std::vector<LearnCapture> silent { { 0, 0.0f, -1, false } };
    // With a top strength of 0, the 0.01 floor makes this 0.5 + 0.5·0/0.01 = 0.5.
    EXPECT_FLOAT_EQ (learnOneRule (rule (pliven::selectAllHits), silent)[0].steps[0].velocity, 0.5f);
}

TEST (LearnBuilder, ProbabilityIsRepeatablePerTakeAndVariesWithIt)
{
    const auto capture = pliven::factoryLearnCapture();
    // The third rule of a recipe (k = 2) with probability 0.45 on the empty 16ths.
    auto recipe = recipeOf ({ rule (0), rule (0), rule (pliven::selectEmpty16ths, 0.45f) });
    // The same take repeated gives the identical thinning, so a learned lane can be rebuilt
    // exactly.
    EXPECT_EQ (onSteps (pliven::buildLearnLayers ({ 16, 16 }, recipe, capture, 1)[2]), ".....1...1...1..");
    EXPECT_EQ (onSteps (pliven::buildLearnLayers ({ 16, 16 }, recipe, capture, 1)[2]), ".....1...1...1..");
    // Changing the take to 2 changes which of the eight empty 16ths survive.
    EXPECT_EQ (onSteps (pliven::buildLearnLayers ({ 16, 16 }, recipe, capture, 2)[2]), "...1.1...1...1..");

    // Probability 1 keeps every picked step and 0 keeps none, whatever the take.
    recipe.rules[2].prob = 1.0f;
    EXPECT_EQ (onSteps (pliven::buildLearnLayers ({ 16, 16 }, recipe, capture, 1)[2]), ".1.1.1.1.1.1.1.1");
    recipe.rules[2].prob = 0.0f;
    EXPECT_EQ (onSteps (pliven::buildLearnLayers ({ 16, 16 }, recipe, capture, 1)[2]), "................");
}

TEST (LearnBuilder, RatchetIsKeptToWhatAStepPlays)
{
    struct Case { int rat; int ratchet; };
    // Ratchets are clamped to 1..4. 258 still gives 4, so a large value is clamped rather than
    // wrapped to its low byte.
    const Case cases[] = { { -5, 1 }, { 0, 1 }, { 1, 1 }, { 3, 3 }, { 4, 4 }, { 5, 4 }, { 200, 4 }, { 256 + 2, 4 } };
    for (const auto& c : cases)
    {
        const auto lane = learnOneRule (rule (pliven::selectAllHits, 1.0f, c.rat), pliven::factoryLearnCapture())[0];
        for (int s = 0; s < 16; ++s)
            ASSERT_EQ (lane.steps[(size_t) s].ratchet, c.ratchet) << "rat " << c.rat << ", step " << s;
        // learnRatchet applies the same clamp on its own, so other callers get the same repeat
        // count as a built lane.
        EXPECT_EQ (pliven::learnRatchet (c.rat), c.ratchet);
    }
}

} // namespace learnbuildertest
