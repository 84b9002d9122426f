#pragma once

// The evaluation set of the guide's hit detection: recorded drum one-shots from every kit of
// Debian's hydrogen-drumkits and the General MIDI kits of fluid-soundfont-gm (rendered note by
// note with fluidsynth), laid at known sample positions in several styles, tempos and levels,
// with room noise, reverb, a bass and keys line or a full band (synth bass, piano, guitar, organ)
// rendered by fluidsynth, kicks and snares that carry their own room, a crescendo of soft hats,
// and lo-fi styles band-limited under vinyl noise. The truth is exact: the position each one-shot was laid at
// plus where that one-shot begins.

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <string>
#include <vector>

namespace drumeval
{
enum Band { low = 1, mid = 2, high = 3 };

/** One hit of the truth: where it begins in the mix and which band a musician calls it. */
struct TruthHit
{
    int64_t start = 0;
    int band = mid;
    juce::String instrument;
    float peak = 0.0f; // the loudest sample of the one-shot as laid into the mix
    float envelopePeak = 0.0f; // the highest the hit detector's envelopes rise on it alone, as laid
                               // (band-limited as the lo-fi styles' old record is)
};

/** A note that what plays under the drums starts: an onset, but no hit. */
struct NoteStart
{
    int64_t start = 0;
    juce::String instrument; // "bass", "piano", "guitar" or "organ"
};

/** One generated piece of drumming and its truth. */
struct Clip
{
    juce::String kit, style, variant;
    double bpm = 120.0;
    juce::AudioBuffer<float> audio;
    std::vector<TruthHit> truth;
    std::vector<NoteStart> notes; // the full band's, one per string of a strum, in no order
};

/** Finds the kits on this machine and builds the clips at a sample rate. */
class DrumSet
{
public:
    /** Loads every kit of the installed drum kit folder and renders the General MIDI kits;
        false (with a message on stderr) when the packages are missing. */
    bool load (const juce::File& kitRoot, const juce::File& scratch);

    /** How many clips the set holds at any rate. */
    int clipCount() const;

    /** Resamples the one-shots to the rate the clips are mixed at, gives the kicks', snares' and
        claps' one-shots their own room, and renders what the clips share (the bass and keys
        lines, the full band). Call once before buildClip, from one thread. */
    void prepare();

    /** One clip of the set at a rate: mixed at 48 kHz and resampled to any other rate, so the
        same song at every rate. Safe to call from several threads at once once prepared. */
    Clip buildClip (int index, double rate) const;

    /** The name of the kit clip `index` is played on. */
    juce::String kitOf (int index) const;

    /** The name of the mix (dry, band, low, room, fullmix) of clip `index`. */
    juce::String variantOf (int index) const;

    /** The kits' instruments the set leaves out, each with why: those with a one-shot that
        strikes twice, whose hits have no single start. */
    const juce::StringArray& leftOut() const { return leftOutInstruments; }

private:
    struct OneShot
    {
        juce::AudioBuffer<float> audio; // at its own rate
        double rate = 44100.0;
        double start = 0.0;             // seconds into the file where the hit begins
        float peak = 0.0f;              // its loudest sample
        float minVelocity = 0.0f, maxVelocity = 1.0f;
        juce::AudioBuffer<float> atMixRate; // at the rate the clips are mixed at (prepare)
        double atMixRateDelay = 0.0;        // where its sample 0 lies in atMixRate
        float envelopePeak = 0.0f;          // the highest the hit detector's envelopes rise on it alone
        float lofiEnvelopePeak = 0.0f;      // the same, band-limited as the lo-fi styles' old record is
        juce::AudioBuffer<float> withRoomAtMixRate; // atMixRate with its own room's swell (kicks, snares, claps)

        /** Makes atMixRate (the audio itself at its own rate, else resampled) and measures both
            envelope peaks on it. */
        void prepareForMix();
    };
    struct Instrument
    {
        juce::String name;
        int band = mid;
        std::vector<OneShot> layers; // softest first
        const OneShot& layerFor (float velocity) const;
    };
    struct Kit
    {
        juce::String name;
        std::map<juce::String, std::vector<Instrument>> roles; // every instrument that plays a role
        const Instrument* find (const juce::String& role, int choice) const;
    };

    static constexpr double mixRate = 48000.0;

    std::vector<Kit> kits;
    juce::StringArray leftOutInstruments;
    juce::File scratchFolder;
    juce::AudioFormatManager formats;
    std::map<std::pair<juce::String, int>, OneShot> accompaniment; // by style and what plays, at mixRate

    /** The kit clip `index` is played on (clips run through the variants, then the styles,
        then the kits). */
    const Kit& kitAt (int index) const;
    /** One clip mixed at mixRate. */
    Clip mix (int index) const;
    /** Reads a file (at most maxSeconds of it) and finds where its hit begins. */
    bool loadOneShot (const juce::File& file, OneShot& shot, double maxSeconds = 4.0);
    bool loadHydrogenKit (const juce::File& folder);
    /** Gives a kit an instrument for a role, unless it has no layer or one of them strikes twice. */
    void addInstrument (Kit& kit, const juce::String& role, Instrument instrument);
    bool renderGmKit (const char* name, int program);
};
} // namespace drumeval
