#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace pliventest
{
/** A stereo melody of plucked tones with three harmonics at 48 kHz, one note a beat at 120 BPM,
    for `seconds`: tonal and loop-like, so it gets a pitch-shift bank. */
inline juce::AudioBuffer<float> pluckedMelody (double seconds)
{
    const double rate = 48000.0;
    const int notes[] { 57, 60, 64, 67, 65, 62, 60, 55 };
    juce::AudioBuffer<float> audio (2, (int) (seconds * rate));
    audio.clear();
    for (int beat = 0; beat < (int) (seconds * 2.0); ++beat)
    {
        const double hz = 440.0 * std::pow (2.0, (notes[beat % 8] - 69) / 12.0);
        const int at = (int) (beat * 0.5 * rate);
        for (int i = 0; i < (int) (0.5 * rate) && at + i < audio.getNumSamples(); ++i)
        {
            const double t = i / rate, phase = juce::MathConstants<double>::twoPi * hz * t;
            const double envelope = std::min (1.0, t / 0.01) * std::exp (-t * 2.0);
            const auto v = (float) (envelope * (0.4 * std::sin (phase) + 0.2 * std::sin (2.0 * phase) + 0.1 * std::sin (3.0 * phase)));
            audio.setSample (0, at + i, v);
            audio.setSample (1, at + i, 0.9f * v);
        }
    }
    return audio;
}
} // namespace pliventest
