#pragma once

#include <juce_core/juce_core.h>

/** One entry of the preset list: a factory preset or a user preset file. */
struct PresetEntry
{
    juce::String name;     // the factory preset's name, or the file's name without its extension
    juce::String category; // the factory category, or "MY PRESETS"
    juce::File file;       // the user preset file; empty for a factory entry
    int factoryIndex = -1; // index into the factory table; negative for a user file
};
