#include "EditorText.h"

juce::String noteName (int note)
{
    if (note < 0)
        return "-";
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
}

juce::String signedText (int n)
{
    return n > 0 ? "+" + juce::String (n) : juce::String (n);
}

juce::String layerParamId (int slot, const char* suffix)
{
    return "l" + juce::String (slot + 1) + suffix;
}
