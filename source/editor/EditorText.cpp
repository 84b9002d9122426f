/*
 * Small text helpers for the editor: note and key names, signed numbers and per-layer parameter
 * IDs.
 */
#include "EditorText.h"

namespace
{
const char* const pitchNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
}

juce::String noteName (int note)
{
    if (note < 0)
        return "-";
    // The octave is note / 12 - 2, so 60 gives "C3" and 0 gives "C-2".
    return juce::String (pitchNames[note % 12]) + juce::String (note / 12 - 2);
}

juce::String keyName (int key)
{
    if (key < 0)
        return "listening";
    return juce::String (pitchNames[key % 12]) + (key > 11 ? " minor" : " major");
}

juce::String signedText (int n)
{
    return n > 0 ? "+" + juce::String (n) : juce::String (n);
}

juce::String layerParamId (int slot, const char* suffix)
{
    return "l" + juce::String (slot + 1) + suffix;
}

juce::String dotSeparator()
{
    return juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  "));
}
