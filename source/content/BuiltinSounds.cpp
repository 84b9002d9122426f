/*
 * Renders one built-in sound to stereo. The tempo is clamped first, then the sample rate is
 * checked and capped, and the mono recipe output is copied into both channels. For loop rows, the
 * bar count is derived from the rendered length at that same clamped tempo. The row table and the
 * tempo clamp are shared with anything that records a loop's tempo or bars.
 */
#include "BuiltinSounds.h"

#include "BuiltinSoundSynthesis.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
namespace
{
constexpr double highestRate = 768000.0;
} // namespace

const std::vector<BuiltinSound>& builtinSounds()
{
    static const std::vector<BuiltinSound> rows {
        { "Click Perc", "PERC", false },
        { "Rim", "PERC", false },
        { "Clap", "PERC", false },
        { "Shaker", "PERC", false },
        { "Closed Hat", "PERC", false },
        { "Sub Hit C1", "TONAL", false },
        { "Pluck C2", "TONAL", false },
        { "Stab Cm", "TONAL", false },
        { "Bell C3", "TONAL", false },
        { "Bass C1", "TONAL", false },
        { "Vox Ah C2", "VOICE", false },
        { "Pad Cm (2 bars)", "LOOPS", true },
        { "Top Loop (1 bar)", "LOOPS", true },
        { "Vox Phrase (2 bars)", "VOICE", true },
    };
    return rows;
}

double builtinTempo (double bpm) noexcept
{
    return std::isfinite (bpm) ? std::clamp (bpm, 60.0, 200.0) : 120.0;
}

BuiltinRender renderBuiltin (int index, double sampleRate, double bpm)
{
    BuiltinRender result;
    result.tempo = builtinTempo (bpm);

    // An unusable rate returns 16 silent frames with sampleRate left at 0 and valid left false,
    // before the recipe table is touched.
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
    {
        result.audio.setSize (2, 16);
        result.audio.clear();
        return result;
    }

    result.sampleRate = std::min (sampleRate, highestRate);
    result.valid = index >= 0 && index < numBuiltinSounds;

    // An invalid index is passed on as -1, which lies outside the recipe table, so the result is
    // 0.05 s of silence.
    const SynthBuffer mono = synthesiseBuiltin (result.valid ? index : -1, result.sampleRate, result.tempo);
    result.audio.setSize (2, mono.size());
    for (int channel = 0; channel < 2; ++channel)
        result.audio.copyFrom (channel, 0, mono.samples.data(), mono.size());

    if (result.valid && builtinSounds()[(size_t) index].isLoop)
    {
        result.isLoop = true;
        const double seconds = mono.size() / result.sampleRate;
        // A bar is 4 beats, so bars = seconds × bpm / 240. For example, a 2-bar loop at 120 bpm
        // lasts 4 s, and 4 × 120 / 240 = 2. Rounding absorbs the fraction lost when the length was
        // cut to whole samples.
        result.bars = (int32_t) std::lround (seconds * result.tempo / 240.0);
    }
    return result;
}

juce::AudioBuffer<float> renderBuiltinSound (int index, double sampleRate, double bpm)
{
    return std::move (renderBuiltin (index, sampleRate, bpm).audio);
}
} // namespace pliven
