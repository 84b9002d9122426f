#pragma once

// The evaluation set of the sample key: short tonal phrases in every major and minor key, written
// as MIDI files and rendered with fluidsynth from fluid-soundfont-gm. Each key is played in eight
// textures on instruments that change from key to key: block chords, a string progression, a
// single melodic line, a bass line under chords, broken chords, a low single line, root-position
// chords two octaves over their held roots (every chord tone on a bass harmonic), and a band
// loop (drums, bass and broken chords). Drum loops alone on every General MIDI kit of the sound
// font, which have no key, complete it. The truth is exact: the key the phrase was written in,
// and the notes it plays.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace keyeval
{
/** One note as written: MIDI pitch, start and length in beats, velocity 1..127. */
struct Note
{
    int pitch = 60;
    double start = 0.0, length = 1.0;
    int velocity = 90;
};

/** One instrument's part of a phrase: the General MIDI program and its notes. A drum part
    plays a kit on the drum channel; its notes are drums and count towards no key. */
struct Part
{
    int program = 0;
    std::vector<Note> notes;
    bool drums = false;
};

/** One phrase of the set: its key (0..11 major on C … B, 12..23 minor; −1 for drums alone,
    which have no key), texture and parts. */
struct Clip
{
    int key = 0;
    juce::String texture, instruments;
    double bpm = 120.0;
    std::vector<Part> parts;

    /** A file-name-like name that holds no tempo: texture, key, instruments. */
    juce::String name() const;
    /** The notes' own pitch-class profile: each note weighted by its length and velocity. */
    std::vector<float> noteChroma() const;
    /** The phrase as a Standard MIDI File, one channel per part. */
    juce::MidiFile toMidi() const;
};

/** Every clip of the set, in a fixed order. */
std::vector<Clip> buildTonalSet();

/** "C major", "F# minor" … ; "none" for −1. */
juce::String keyName (int key);

/** Renders a clip with fluidsynth at a rate (dry: no reverb or chorus) into `audio`, keeping the
    MIDI and WAV files in `scratch` and reusing a render already there for the same MIDI file.
    False when fluidsynth failed. */
bool renderClip (const Clip& clip, const juce::File& scratch, double rate, juce::AudioBuffer<float>& audio);

/** The sound font the set is rendered from, and fluidsynth; both from Debian packages. */
bool renderingToolsPresent();
} // namespace keyeval
