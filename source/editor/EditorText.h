#pragma once

#include <juce_core/juce_core.h>

/** "-" below 0, else the note's name and octave, middle C (60) being "C3". */
juce::String noteName (int note);
/** "listening" below 0, else the key's root and " major" (0..11) or " minor" (12..23). */
juce::String keyName (int key);
/** The number with its sign: "+7", "0", "-7". */
juce::String signedText (int n);
/** The ID of a per-layer parameter: slot 0 and "level" give "l1level". */
juce::String layerParamId (int slot, const char* suffix);
/** The separator between the footer's parts: two spaces, a middle dot, two spaces. */
juce::String dotSeparator();
