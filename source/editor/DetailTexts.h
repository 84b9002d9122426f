#pragma once

#include "LayerSlot.h"

/** The texts of the detail panel's LOOP, SLICES and ROOT chips and menus for one layer. */
namespace detailTexts
{
/** "TRANSIENT", "1/4" .. "1/32", "MANUAL", "NONE"; a mode outside 0..6 by the nearest end. */
juce::String sliceModeName (int mode);
/** "LOOP  2 BAR", "LOOP  2 BEAT", "LOOP  FREE", "LOOP  AUTO 0.50 BAR", "LOOP  AUTO (ONE-SHOT)"... */
juce::String loopChip (const pliven::LayerSlot& layer);
/** "SLICES  TRANSIENT  8". */
juce::String slicesChip (const pliven::LayerSlot& layer);
/** "ROOT  A2", "ROOT  C3  AUTO", "ROOT  C3 ?  AUTO". */
juce::String rootChip (const pliven::LayerSlot& layer);
/** The detected root for the ROOT menu's first item: a note name, or "unpitched: C3". */
juce::String detectedRoot (const pliven::LayerSlot& layer);
} // namespace detailTexts
