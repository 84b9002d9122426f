#include "FactoryPresetTables.h"

namespace pliven
{
PresetTable buildFactoryPresets()
{
    PresetTable table;
    table.reserve (189);

    addBuiltinSoundPresets (table);
    return table;
}

const std::vector<FactoryPreset>& factoryPresets()
{
    static const PresetTable table = buildFactoryPresets();
    return table;
}
} // namespace pliven
