#pragma once

#include "FillProgram.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** One named choice of the FILL program menu: a segment's operation and its two values. */
struct FillChoice
{
    uint8_t op;
    float a;
    float b;
    const char* name;
};

/** The 41 choices of the FILL program menu, grouped by operation in the menu's order. Built once,
    on first use, and kept until the module unloads. */
const std::vector<FillChoice>& fillCatalogue();

/** True when the choice holds the segment's operation and both its values (within 0.001). */
bool fillChoiceMatches (const FillChoice& choice, const pliven::FillSegment& segment);

/** A segment's name in the program strip: the first matching choice's name, else the operation's. */
juce::String fillStepName (const pliven::FillSegment& segment);
