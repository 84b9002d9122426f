#pragma once

// The evaluation set of the guide's hit detection: recorded drum one-shots from Debian's
// hydrogen-drumkits, laid at known sample positions in several styles, tempos and levels, with
// room noise, reverb and a bass and keys line rendered by fluidsynth from fluid-soundfont-gm.
// The truth is exact: the position each one-shot was laid at plus where that one-shot begins.

#include <juce_audio_formats/juce_audio_formats.h>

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
};

/** One generated piece of drumming and its truth. */
struct Clip
{
    juce::String kit, style, variant;
    double bpm = 120.0;
    juce::AudioBuffer<float> audio;
    std::vector<TruthHit> truth;
};

/** Finds the kits on this machine and builds the clips at a sample rate. */
class DrumSet
{
public:
    /** Loads the kits from the installed drum kit folder; false (with a message on stderr)
        when the packages are missing. */
    bool load (const juce::File& kitRoot, const juce::File& scratch);

    /** Every clip of the set at this rate, the same hits at every rate. */
    std::vector<Clip> build (double rate);

private:
    struct OneShot
    {
        juce::AudioBuffer<float> audio; // at its own rate
        double rate = 44100.0;
        double start = 0.0;             // seconds into the file where the hit begins
        float peak = 0.0f;              // its loudest sample
    };
    struct Instrument
    {
        juce::String name;
        int band = mid;
        std::vector<OneShot> layers; // softest first
    };
    struct Kit
    {
        juce::String name;
        std::vector<Instrument> instruments;
        const Instrument* find (const juce::String& role) const;
    };

    std::vector<Kit> kits;
    juce::File scratchFolder;
    juce::AudioFormatManager formats;

    bool loadOneShot (const juce::File& file, OneShot& shot);
    void renderAccompaniment (Clip& clip, double rate, uint32_t seed);
};
} // namespace drumeval
