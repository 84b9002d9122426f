#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace pliventest
{
/** Compares an effect's output with its input delayed by the latency, bit for bit: silence for
    the first `latency` samples, then the input (its last channel feeding any further output
    channel), as far as the output reaches. Returns the first difference in words, or an empty
    string when there is none. */
juce::String firstDifferenceFromDelayedCopy (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int latency);
} // namespace pliventest
