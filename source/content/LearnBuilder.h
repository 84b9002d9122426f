#pragma once

#include "EngineRecords.h"
#include "Pattern.h"
#include "Recipe.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace pliven
{
/** What LEARN wrote for one rule of the recipe. */
struct LearnLane
{
    uint8_t used = 0;
    StepArray steps {};
    RecipeRule rule {};
};

/** The selections a rule can make, by their `select` value. */
enum LearnSelect : int32_t
{
    selectAllHits, selectAccents, selectDownbeats, selectOffbeats, selectWeakHits, selectEmpty16ths,
    selectEmptyOffbeats, selectEvery2ndHit, selectEvery4thHit, selectLastHitOfBar, selectHighNotes,
    selectLowNotes
};

constexpr int numLearnSelects = 12;

/** The ratchet LEARN writes for a rule: its `rat` kept to what a step can play, 1..4, so a rule
    from a crafted state cannot make a step fire hundreds of times. */
uint8_t learnRatchet (int32_t rat) noexcept;

/** A rule's linear level as the layer level in dB (at least -40 dB). */
float learnLevelDecibels (float gain) noexcept;

/** Turns the captures of one take into a lane per rule (at most four): which steps sound and how
    loud. Looks at the first min(pattern length, 64) steps; the take number varies the steps a
    rule with a probability below 1 keeps. Pure: reads only its arguments. Not for the audio thread
    (it allocates the list of notes for the median). */
std::array<LearnLane, 4> buildLearnLayers (const Pattern& pattern, const Recipe& recipe,
                                           const std::vector<LearnCapture>& captures, int32_t take);

/** The name of a selection ("All hits" .. "Low notes"); "?" for any other value. */
juce::String learnSelectName (int select);
} // namespace pliven
