#pragma once

#include <juce_core/juce_core.h>

/** "C3" for 60: the name of note mod 12 and the octave note / 12 - 2; "-" below 0. */
juce::String noteName (int note);
/** "0", "+7", "-7". */
juce::String signedText (int n);
/** The id of a per-layer parameter: "l", slot + 1, then the suffix. */
juce::String layerParamId (int slot, const char* suffix);
