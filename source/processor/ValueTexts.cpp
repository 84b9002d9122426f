/*
 * Formats float parameter values as display text, rounding halves to even through nearbyint or
 * showing one decimal.
 */
#include "ValueTexts.h"

#include <cmath>

namespace pliven::valueText
{
namespace
{
    // nearbyint honours the default rounding mode, which sends halves to the even neighbour.
    int roundEven (float x) { return (int) std::nearbyint (x); }

    // Only positive values get a "+"; zero shows unsigned.
    juce::String signedInt (int a) { return (a > 0 ? "+" : "") + juce::String (a); }

    juce::String oneDecimal (float v) { return juce::String (v, 1); }
} // namespace

juce::String percent (float v)      { return juce::String (roundEven (v * 100.0f)) + "%"; }
// 0 shows as 50%, and 0.25 gives 62.5, which shows as 62%.
juce::String swing (float v)        { return juce::String (roundEven (v * 50.0f + 50.0f)) + "%"; }
juce::String semitones (float v)    { return signedInt (roundEven (v)) + " st"; }
juce::String cents (float v)        { return signedInt (roundEven (v)) + " ct"; }

juce::String decibels (float v)
{
    // The -59.9 threshold is the one at which gain conversion gives silence, so "-inf" matches
    // what is heard.
    return v <= -59.9f ? juce::String ("-inf") : oneDecimal (v) + " dB";
}

juce::String milliseconds (float v)
{
    // Below 10 ms one decimal shows, so 2.5 gives "2.5 ms"; 12.5 gives "12 ms".
    return (v < 10.0f ? oneDecimal (v) : juce::String (roundEven (v))) + " ms";
}

juce::String pan (float v)
{
    // -0.004 rounds to 0 and shows "C"; -0.35 shows "35 L".
    const int a = roundEven (v * 100.0f);
    if (a == 0)
        return "C";
    return juce::String (std::abs (a)) + (a < 0 ? " L" : " R");
}

juce::String tone (float v)
{
    const int a = roundEven (v * 100.0f);
    if (a == 0)
        return "flat";
    return (a < 0 ? "LP " : "HP ") + juce::String (std::abs (a));
}

juce::String formant (float v)
{
    // Zero gets no sign and shows "0.0 st".
    return (v > 0.0f ? "+" : "") + oneDecimal (v) + " st";
}
} // namespace pliven::valueText
