#include "TonalSet.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cstdlib>

namespace keyeval
{
namespace
{
const juce::File soundFont ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
const juce::File fluidsynth ("/usr/bin/fluidsynth");

constexpr std::array<int, 7> majorScale { 0, 2, 4, 5, 7, 9, 11 };
constexpr std::array<int, 7> minorScale { 0, 2, 3, 5, 7, 8, 10 }; // natural; the leading note is raised where it leads home

const char* const tonicNames[12] { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

/** The General MIDI programs the set plays, with the short names its clips carry. */
struct Instrument
{
    int program;
    const char* name;
};

// The instruments of each texture; clip k of a texture takes instrument (k·step) mod count, so
// neighbouring keys sound on different instruments.
const std::vector<Instrument> chordInstruments { { 0, "piano" }, { 4, "e-piano" }, { 16, "drawbar organ" },
                                                 { 6, "harpsichord" }, { 19, "church organ" }, { 2, "electric grand" } };
const std::vector<Instrument> sustainInstruments { { 48, "strings" }, { 49, "slow strings" }, { 50, "synth strings" },
                                                   { 52, "choir" }, { 89, "warm pad" }, { 61, "brass section" } };
const std::vector<Instrument> leadInstruments { { 73, "flute" }, { 40, "violin" }, { 71, "clarinet" }, { 56, "trumpet" },
                                                { 68, "oboe" }, { 65, "alto sax" }, { 22, "harmonica" }, { 80, "square lead" },
                                                { 81, "saw lead" } };
const std::vector<Instrument> bassInstruments { { 33, "finger bass" }, { 34, "pick bass" }, { 32, "acoustic bass" },
                                                { 38, "synth bass" }, { 35, "fretless bass" } };
const std::vector<Instrument> compInstruments { { 0, "piano" }, { 4, "e-piano" }, { 89, "warm pad" }, { 16, "drawbar organ" },
                                                { 48, "strings" }, { 24, "nylon guitar" } };
const std::vector<Instrument> brokenInstruments { { 24, "nylon guitar" }, { 25, "steel guitar" }, { 46, "harp" },
                                                  { 0, "piano" }, { 11, "vibraphone" }, { 26, "jazz guitar" } };
const std::vector<Instrument> lowInstruments { { 42, "cello" }, { 70, "bassoon" }, { 57, "trombone" }, { 58, "tuba" },
                                               { 60, "french horn" }, { 32, "acoustic bass" } };

const Instrument& pick (const std::vector<Instrument>& list, int index) { return list[(size_t) index % list.size()]; }

/** Pitch-class arithmetic of a key: degree d (any integer, 7 = the octave) as a pitch above
    the tonic's pitch at `base`. */
struct KeyScale
{
    int key;

    bool minor() const { return key >= 12; }
    int tonic() const { return key % 12; }

    /** The pitch of degree d over a tonic at base; in minor the seventh is raised when
        `leading` (it leads to the tonic, or sits in the dominant chord). */
    int pitch (int base, int degree, bool leading = false) const
    {
        const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
        const int step = degree - octave * 7;
        int semitones = (minor() ? minorScale : majorScale)[(size_t) step];
        if (minor() && step == 6 && leading)
            semitones = 11;
        return base + tonic() + 12 * octave + semitones;
    }

    /** The triad on a degree as pitch classes above C; the minor dominant has its leading note. */
    std::array<int, 3> triad (int degree) const
    {
        std::array<int, 3> tones {};
        for (int i = 0; i < 3; ++i)
            tones[(size_t) i] = pitch (0, degree + 2 * i, degree == 4) % 12;
        return tones;
    }
};

/** The lowest pitch from `floor` upwards with the pitch class of `pitchClass`. */
int lowestFrom (int floor, int pitchClass) { return floor + (((pitchClass - floor) % 12) + 12) % 12; }

// Chord progressions by scale degree (0 = I / i). Each ends on the tonic chord.
const std::vector<std::vector<int>> majorProgressions { { 0, 3, 4, 0 }, { 0, 5, 3, 4, 0 }, { 0, 1, 4, 0 }, { 0, 4, 5, 3, 0 } };
const std::vector<std::vector<int>> minorProgressions { { 0, 3, 4, 0 }, { 0, 5, 3, 4, 0 }, { 0, 1, 4, 0 }, { 0, 6, 5, 4, 0 } };

const std::vector<int>& progressionFor (const KeyScale& scale, int variant)
{
    const auto& list = scale.minor() ? minorProgressions : majorProgressions;
    return list[(size_t) variant % list.size()];
}

/** Tunes as (degree, beats); each starts and ends on the tonic's chord and closes on the tonic. */
struct TuneNote
{
    int degree;
    double beats;
};
const std::vector<std::vector<TuneNote>> tunes {
    { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 5, 1 }, { 4, 1 }, { 3, 1 }, { 2, 1 }, { 1, 1 }, { 2, 1 }, { 0, 3 } },
    { { 4, 1 }, { 2, 0.5 }, { 0, 0.5 }, { 2, 1 }, { 4, 1 }, { 7, 2 }, { 6, 1 }, { 4, 1 }, { 5, 1 }, { 3, 1 }, { 1, 1 }, { 3, 0.5 },
      { 2, 0.5 }, { -1, 1 }, { 0, 2 } },
    { { 0, 1.5 }, { 4, 0.5 }, { 3, 1 }, { 2, 1 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 1, 1 }, { -1, 1 }, { 0, 1 }, { 2, 1 }, { 1, 1 },
      { -1, 1 }, { 0, 2 } },
    { { 2, 1 }, { 1, 0.5 }, { 0, 0.5 }, { -1, 1 }, { 0, 1 }, { 2, 1 }, { 4, 1 }, { 7, 2 }, { 6, 1 }, { 5, 1 }, { 4, 1 }, { 3, 1 },
      { 1, 1 }, { -1, 1 }, { 0, 2 } },
};

/** A tune at a base octave, velocities varying a little note by note. */
std::vector<Note> tune (const KeyScale& scale, int variant, int base)
{
    const auto& notes = tunes[(size_t) variant % tunes.size()];
    std::vector<Note> out;
    double at = 0.0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const int next = i + 1 < notes.size() ? notes[i + 1].degree : 0;
        const bool leading = next == 0 || next == 7;
        out.push_back ({ scale.pitch (base, notes[i].degree, leading), at, notes[i].beats * 0.95, 80 + (int) ((i * 7) % 25) });
        at += notes[i].beats;
    }
    return out;
}

/** A part that plays something on each chord of a progression, four beats apart:
    play (notes, triad, start beat) adds the notes of one chord. */
template <typename Play>
Part chordByChord (const KeyScale& scale, int variant, int program, Play play)
{
    Part part { program, {} };
    double at = 0.0;
    for (int degree : progressionFor (scale, variant))
    {
        play (part.notes, scale.triad (degree), at);
        at += 4.0;
    }
    return part;
}

using Triad = std::array<int, 3>;

/** Block chords in close position from G3 up, struck every two beats of a four-beat chord,
    with the root below them from E2 up. */
Part blockChords (const KeyScale& scale, int variant, int program)
{
    return chordByChord (scale, variant, program, [] (std::vector<Note>& notes, const Triad& triad, double at)
    {
        for (double hit : { 0.0, 2.0 })
        {
            for (int pc : triad)
                notes.push_back ({ lowestFrom (55, pc), at + hit, 1.9, hit == 0.0 ? 92 : 78 });
            notes.push_back ({ lowestFrom (40, triad[0]), at + hit, 1.9, hit == 0.0 ? 88 : 74 });
        }
    });
}

/** Sustained chords, four beats each, with the root an octave below. */
Part heldChords (const KeyScale& scale, int variant, int program, int velocity)
{
    return chordByChord (scale, variant, program, [velocity] (std::vector<Note>& notes, const Triad& triad, double at)
    {
        for (int pc : triad)
            notes.push_back ({ lowestFrom (55, pc), at, 3.9, velocity });
        notes.push_back ({ lowestFrom (43, triad[0]), at, 3.9, velocity });
    });
}

/** Root-position triads two octaves above a bass that holds their roots: the chord's root,
    third and fifth lie on the bass's 4th, 5th and 6th harmonics. */
Part rootPositionChords (const KeyScale& scale, int variant, int program, int velocity)
{
    return chordByChord (scale, variant, program, [velocity] (std::vector<Note>& notes, const Triad& triad, double at)
    {
        const int root = lowestFrom (36, triad[0]) + 24;
        for (int pc : triad)
            notes.push_back ({ root + ((pc - triad[0] + 12) % 12), at, 3.9, velocity });
    });
}

/** The roots of a progression held in the second octave. */
Part heldRoots (const KeyScale& scale, int variant, int program)
{
    return chordByChord (scale, variant, program, [] (std::vector<Note>& notes, const Triad& triad, double at)
    {
        notes.push_back ({ lowestFrom (36, triad[0]), at, 3.9, 100 });
    });
}

/** A bass line in the second octave (65 to 123 Hz for the roots): root, root, fifth, octave,
    fifth under each four-beat chord. */
Part bassLine (const KeyScale& scale, int variant, int program)
{
    return chordByChord (scale, variant, program, [] (std::vector<Note>& notes, const Triad& triad, double at)
    {
        const int root = lowestFrom (36, triad[0]);
        const int fifth = root + ((triad[2] - triad[0] + 12) % 12);
        for (const auto& [pitch, start, length, velocity] : { Note { root, 0.0, 0.9, 105 }, Note { root, 1.0, 0.45, 90 },
                                                              Note { fifth, 1.5, 0.45, 90 }, Note { root + 12, 2.0, 0.9, 100 },
                                                              Note { fifth, 3.0, 0.9, 92 } })
            notes.push_back ({ pitch, at + start, length, velocity });
    });
}

/** Broken chords in eighths: root, third, fifth, octave, fifth, third, and so on. */
Part brokenChords (const KeyScale& scale, int variant, int program)
{
    return chordByChord (scale, variant, program, [] (std::vector<Note>& notes, const Triad& triad, double at)
    {
        const int root = lowestFrom (48, triad[0]);
        const int third = root + ((triad[1] - triad[0] + 12) % 12), fifth = root + ((triad[2] - triad[0] + 12) % 12);
        const std::array<int, 8> figure { root, third, fifth, root + 12, fifth + 12, root + 12, fifth, third };
        for (size_t i = 0; i < figure.size(); ++i)
            notes.push_back ({ figure[i], at + 0.5 * (double) i, 0.9, i % 4 == 0 ? 95 : 78 });
    });
}

/** A rock beat of a number of bars on a General MIDI kit: kick on one and three, snare on two
    and four, closed hats in eighths. */
Part drumBeat (int bars, int kitProgram)
{
    constexpr int kick = 36, snare = 38, closedHat = 42;
    Part part { kitProgram, {}, true };
    const auto beats = 4.0 * bars;
    for (double at = 0.0; at < beats; at += 0.5)
    {
        const int beat = (int) at;
        if (at == beat)
            part.notes.push_back ({ beat % 2 == 0 ? kick : snare, at, 0.25, beat % 2 == 0 ? 110 : 100 });
        part.notes.push_back ({ closedHat, at, 0.25, at == beat ? 85 : 65 });
    }
    return part;
}

const double tempos[] { 84.0, 96.0, 108.0, 120.0, 132.0 };
} // namespace

juce::String keyName (int key)
{
    if (key < 0 || key > 23)
        return "none";
    return juce::String (tonicNames[key % 12]) + (key < 12 ? " major" : " minor");
}

juce::String Clip::name() const { return texture + (key >= 0 ? " " + keyName (key) + " " : juce::String (" ")) + instruments; }

std::vector<float> Clip::noteChroma() const
{
    std::vector<float> chroma (12, 0.0f);
    for (const auto& part : parts)
        for (const auto& note : part.notes)
            if (! part.drums)
            chroma[(size_t) (note.pitch % 12)] += (float) (note.length * note.velocity);
    return chroma;
}

juce::MidiFile Clip::toMidi() const
{
    constexpr int ticksPerBeat = 480;
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerBeat);
    double end = 0.0;
    for (size_t p = 0; p < parts.size(); ++p)
    {
        const int channel = parts[p].drums ? 10 : (int) p + 1;
        juce::MidiMessageSequence track;
        if (p == 0)
            track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / bpm)), 0.0);
        track.addEvent (juce::MidiMessage::programChange (channel, parts[p].program), 0.0);
        for (const auto& note : parts[p].notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (channel, note.pitch, (juce::uint8) note.velocity), note.start * ticksPerBeat);
            track.addEvent (juce::MidiMessage::noteOff (channel, note.pitch), (note.start + note.length) * ticksPerBeat);
            end = std::max (end, note.start + note.length);
        }
        track.updateMatchedPairs();
        file.addTrack (track);
    }
    // A beat of silence after the last note lets its release ring out.
    juce::MidiMessageSequence last;
    last.addEvent (juce::MidiMessage::endOfTrack(), (end + 1.0) * ticksPerBeat);
    file.addTrack (last);
    return file;
}

std::vector<Clip> buildTonalSet()
{
    std::vector<Clip> set;
    for (int key = 0; key < 24; ++key)
    {
        const KeyScale scale { key };
        const int variant = key / 3 + key; // progressions and tunes change from key to key, and between the modes
        const double bpm = tempos[(size_t) key % std::size (tempos)];
        const auto add = [&] (const char* texture, juce::String instruments, std::vector<Part> parts)
        {
            set.push_back ({ key, texture, instruments, bpm, std::move (parts) });
        };

        const auto& chords = pick (chordInstruments, key);
        add ("chords", chords.name, { blockChords (scale, variant, chords.program) });

        const auto& held = pick (sustainInstruments, key * 5);
        add ("progression", held.name, { heldChords (scale, variant + 1, held.program, 90) });

        const auto& lead = pick (leadInstruments, key * 4);
        add ("melody", lead.name, { Part { lead.program, tune (scale, variant, 60) } });

        const auto& bass = pick (bassInstruments, key * 2);
        const auto& comp = pick (compInstruments, key * 5 + 1);
        add ("bass under chords", juce::String (bass.name) + " and " + comp.name,
             { bassLine (scale, variant + 2, bass.program), heldChords (scale, variant + 2, comp.program, 70) });

        const auto& broken = pick (brokenInstruments, key * 5 + 2);
        add ("broken chords", broken.name, { brokenChords (scale, variant + 3, broken.program) });

        const auto& low = pick (lowInstruments, key * 5 + 3);
        add ("low line", low.name, { Part { low.program, tune (scale, variant + 1, 48) } });

        const auto& rootBass = pick (bassInstruments, key * 3 + 2);
        const auto& rootKeys = pick (compInstruments, key * 5 + 3);
        add ("chords over their roots", juce::String (rootBass.name) + " and " + rootKeys.name,
             { heldRoots (scale, variant + 5, rootBass.program), rootPositionChords (scale, variant + 5, rootKeys.program, 80) });

        const auto& loopBass = pick (bassInstruments, key * 3 + 1);
        const auto& loopKeys = pick (brokenInstruments, key * 5 + 4);
        add ("band loop", juce::String ("drums, ") + loopBass.name + " and " + loopKeys.name,
             { drumBeat ((int) progressionFor (scale, variant + 4).size(), 0), bassLine (scale, variant + 4, loopBass.program),
               brokenChords (scale, variant + 4, loopKeys.program) });
    }

    // The General MIDI kits of the sound font, each alone at three tempos.
    const std::vector<Instrument> kits { { 0, "standard kit" }, { 8, "room kit" }, { 16, "power kit" }, { 24, "electronic kit" },
                                         { 25, "TR-808 kit" }, { 32, "jazz kit" }, { 40, "brush kit" } };
    for (size_t k = 0; k < kits.size(); ++k)
        for (size_t t = 0; t < 3; ++t)
            set.push_back ({ -1, "drums alone", juce::String (kits[k].name) + " " + juce::String::charToString ((juce::juce_wchar) ('a' + t)),
                             tempos[(k + 2 * t) % std::size (tempos)], { drumBeat (4, kits[k].program) } });
    return set;
}

bool renderingToolsPresent() { return soundFont.existsAsFile() && fluidsynth.existsAsFile(); }

bool renderClip (const Clip& clip, const juce::File& scratch, double rate, juce::AudioBuffer<float>& audio)
{
    const auto stem = juce::File::createLegalFileName (clip.name()).replaceCharacter (' ', '_') + "_"
                      + juce::String ((int) rate);
    const auto mid = scratch.getChildFile (stem + ".mid"), wav = scratch.getChildFile (stem + ".wav");

    juce::MemoryOutputStream bytes;
    clip.toMidi().writeTo (bytes);
    juce::MemoryBlock previous;
    const bool fresh = ! (wav.existsAsFile() && mid.loadFileAsData (previous) && previous == bytes.getMemoryBlock());
    if (fresh)
    {
        wav.deleteFile();
        if (! mid.replaceWithData (bytes.getData(), bytes.getDataSize()))
            return false;
        // Dry, as a phrase recorded for sampling is: no reverb, no chorus.
        const auto command = fluidsynth.getFullPathName() + " -ni -q -R 0 -C 0 -g 0.4 -r " + juce::String ((int) rate)
                             + " -F \"" + wav.getFullPathName() + "\" \"" + soundFont.getFullPathName() + "\" \""
                             + mid.getFullPathName() + "\" > /dev/null 2>&1";
        if (std::system (command.toRawUTF8()) != 0)
            return false;
    }

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels < 1)
        return false;
    audio.setSize (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return true;
}
} // namespace keyeval
