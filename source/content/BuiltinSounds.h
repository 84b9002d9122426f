#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace pliven
{
/** One row of the built-in sound table. The index of a row is the sound's identity everywhere
    (factory presets, saved states, menu IDs). The texts are constants of the program. */
struct BuiltinSound
{
    const char* name;     // shown in the source menu and given to the rendered sample
    const char* category; // menu section: "PERC", "TONAL", "VOICE" or "LOOPS"
    bool isLoop;          // a tempo-locked loop whose length depends on the tempo
};

constexpr int numBuiltinSounds = 14;

/** The sounds by index, as factory presets and saved states name them. */
enum BuiltinSoundIndex : int
{
    soundClickPerc, soundRim, soundClap, soundShaker, soundClosedHat, soundSubHitC1, soundPluckC2,
    soundStabCm, soundBellC3, soundBassC1, soundVoxAhC2, soundPadCm, soundTopLoop, soundVoxPhrase
};

/** The 14 rows in index order; built once on the first call (thread-safe), then only read. */
const std::vector<BuiltinSound>& builtinSounds();

/** The tempo a built-in sound is rendered at: bpm clamped to 60..200; a tempo that is not a
    finite number counts as 120. A loop lasts exactly its beats at this tempo, so whoever records
    a loop's tempo or bars, or keys a cache by its tempo, should use this value, not the song's. */
double builtinTempo (double bpm) noexcept;

/** Synthesises built-in sound `index` at `sampleRate` Hz; both channels of the 2-channel result
    hold the same mono signal. The tempo is clamped with builtinTempo and used by the three loops
    only. Deterministic: the same index, rate and tempo always give the same samples.
    An index outside 0..13 gives 0.05 s of silence (at least 16 frames); so does a rate that is
    not a finite positive number (then 16 frames). Rates above 768 kHz are rendered as 768 kHz.
    Runs on the calling thread and allocates; never call it on the audio thread. */
juce::AudioBuffer<float> renderBuiltinSound (int index, double sampleRate, double bpm);

/** A rendered built-in sound with what a sample made from it records. */
struct BuiltinRender
{
    juce::AudioBuffer<float> audio; // 2 identical channels, as renderBuiltinSound returns
    double sampleRate = 0;          // the rate the audio is at (0 when the given rate was unusable)
    double tempo = 0;               // builtinTempo(bpm): the tempo the audio was rendered at
    int32_t bars = 0;               // loops: bars of 4 beats at `tempo` (2, 1 or 2); one-shots 0
    bool isLoop = false;            // the row's loop flag (false for an index outside the table)
    bool valid = false;             // false for an index outside the table (audio is then silence)
};

/** renderBuiltinSound plus the tempo and bar count to record with a loop, both taken from the one
    clamped tempo the audio was rendered at, so a loop always spans its own 1 or 2 bars. */
BuiltinRender renderBuiltin (int index, double sampleRate, double bpm);
} // namespace pliven
