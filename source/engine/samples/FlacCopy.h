#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace pliven
{
/** The whole buffer as a FLAC stream: 24 bits per sample, compression level 5, no metadata,
    at the given rate and the buffer's channel count. Empty on failure. */
juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& buffer, double sampleRate);
} // namespace pliven
