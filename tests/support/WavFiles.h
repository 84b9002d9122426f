#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace pliventest
{
/** Writes the buffer as a 32-bit float WAV; returns false when the file cannot be written. */
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate);

/** Reads any WAV/AIFF/FLAC file; an empty buffer when it cannot be read. */
juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* rate = nullptr);

/** Uniform noise in [-amplitude, amplitude], the same for the same seed. */
juce::AudioBuffer<float> makeNoise (int channels, int samples, juce::int64 seed, float amplitude = 0.5f);
} // namespace pliventest
