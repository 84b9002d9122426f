#pragma once

#include "FactoryPresetBuilders.h"

namespace pliven
{
/** The whole table in its fixed order. */
PresetTable buildFactoryPresets();

// The runs of the table, each appended in order by category.

/** "INIT", "FOLLOW", "GATE", "CHOP", "RHYTHM" and "MELODIC": entries 0 to 70, on built-in sounds. */
void addBuiltinSoundPresets (PresetTable& table);
/** "SELF LAYER" and "LEARN": entries 71 to 119. */
void addSelfLayerAndLearnPresets (PresetTable& table);
/** "TRACK FOLLOWS": entries 120 to 128. */
void addTrackFollowsPresets (TrackFollowsContext& context);
/** The three ROLL categories: entries 129 to 152. */
void addRollPresets (PresetTable& table);
/** "FILL" and "VARIATION": entries 153 to 188. */
void addFillPresets (PresetTable& table);

/** The nine recipes of the LEARN entries, which the SELF LAYER entries carry too. */
enum FactoryRecipe : int
{
    learnAccentOctaves, learnUpAndDown, learnGhostGroove, learnFifthAnswers, learnTribal, learnHarmony,
    learnMelodicSplit, learnGlitch, learnReverseSwells
};

const Recipe& factoryRecipe (FactoryRecipe which);
} // namespace pliven
