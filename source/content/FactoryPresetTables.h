#pragma once

#include "FactoryPresetBuilders.h"

namespace pliven
{
/** The whole table in its fixed order. */
PresetTable buildFactoryPresets();

// The runs of the table, each appended in order by category.

/** "INIT", "FOLLOW", "GATE", "CHOP", "RHYTHM" and "MELODIC": entries 0 to 70, on built-in sounds. */
void addBuiltinSoundPresets (PresetTable& table);
} // namespace pliven
