#pragma once

#include "FillProgram.h"
#include "Pattern.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PlivenProcessor;

/** The menus of the grid, length and RHYTHMS chips and of the FILL program strip, and what their
    choices do. Item IDs: the grid menu's are the steps per bar, the length menu's the bars, the
    rhythm menu's the library index + 1, the FILL menu's the catalogue index + 1; 0 is a dismissal. */
namespace patternmenus
{
juce::PopupMenu gridItems (const pliven::Pattern& pattern);
juce::PopupMenu lengthItems (const pliven::Pattern& pattern);
juce::PopupMenu rhythmItems();
juce::PopupMenu fillProgramItems (const pliven::FillProgram& fill, int segment);

/** A rhythm's pattern text drawn with one sign per step: a dot for a rest, a dash for a tie, a
    block for a hit. */
juce::String rhythmPicture (const juce::String& patternText);

/** Moves every slot's steps to the chosen grid as one undo step. */
void applyGrid (PlivenProcessor& processor, int stepsPerBar);
/** Sets the pattern's length in bars (repeating it when it grows) as one undo step. */
void applyLength (PlivenProcessor& processor, int bars);
} // namespace patternmenus
