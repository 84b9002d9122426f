#pragma once

#include "FillProgram.h"
#include "Pattern.h"
#include "Recipe.h"

#include <juce_core/juce_core.h>

#include <array>
#include <utility>
#include <vector>

namespace pliven
{
/** What one layer of a factory preset holds: nothing, a built-in sound or the track itself. */
struct PresetLane
{
    int source = 0;   // 0 nothing, 1 a built-in sound, 2 the track itself
    int builtin = -1; // built-in sound index when source is 1
    std::array<Step, 64> steps {};
};

/** One entry of the factory preset table: built once, never changed afterwards. */
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    juce::String description;
    std::vector<std::pair<juce::String, float>> params; // applied in this order
    int stepsPerBar = 16;
    int length = 16; // pattern length in steps, 1..64
    std::array<PresetLane, 4> lanes {};
    FillProgram fill {};
    Recipe recipe {};
    bool needsTrack = false; // hidden in the instrument build
};

/** The factory table in its fixed order: a position is the saved "factory" index. Built once, thread-safe. */
const std::vector<FactoryPreset>& factoryPresets();
} // namespace pliven
