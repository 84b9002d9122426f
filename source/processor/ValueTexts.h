#pragma once

#include <juce_core/juce_core.h>

namespace pliven::valueText
{
// The texts a host and the editor show for float parameters. Products are taken in single
// precision and halves round to the even neighbour, so 62.5 shows as 62.
juce::String percent (float v);
juce::String swing (float v);
juce::String decibels (float v);
juce::String semitones (float v);
juce::String cents (float v);
juce::String milliseconds (float v);
juce::String pan (float v);
juce::String tone (float v);
juce::String formant (float v);
} // namespace pliven::valueText
