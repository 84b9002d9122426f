/*
 * Builds the factory preset table once, appending each category run in a fixed order, and returns
 * that same shared table on every later call to factoryPresets.
 */
#include "FactoryPresetTables.h"

namespace pliven
{
PresetTable buildFactoryPresets()
{
    PresetTable table;
    table.reserve (189);
    TrackFollowsContext trackFollows { table, { { "dry", 0.0f } } };

    addBuiltinSoundPresets (table);
    addSelfLayerAndLearnPresets (table);
    addTrackFollowsPresets (trackFollows);
    addRollPresets (table);
    addFillPresets (table);
    return table;
}

const std::vector<FactoryPreset>& factoryPresets()
{
    static const PresetTable table = buildFactoryPresets();
    return table;
}
} // namespace pliven
