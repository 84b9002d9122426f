#include "DrumSet.h"

#include "AnalyserDsp.h"
#include "DetectorLevel.h"
#include "OneShotStrokes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <functional>
#include <map>

namespace drumeval
{
namespace
{
/** The role a kit's instrument plays in the styles, from its name in drumkit.xml, with the
    band a musician calls it; "" when it plays none. */
struct RoleOf
{
    const char* role = "";
    int band = mid;
};

RoleOf roleOf (const juce::String& instrumentName)
{
    const auto name = instrumentName.toLowerCase();
    const auto has = [&name] (std::initializer_list<const char*> words)
    {
        for (const char* w : words)
            if (name.contains (w))
                return true;
        return false;
    };
    if (has ({ "kick", "bassdrum", "bass drum" }) || name.startsWith ("bd") || (has ({ "djembe" }) && has ({ "bass" })))
        return { "kick", low };
    if (has ({ "clap" }) || (has ({ "djembe" }) && has ({ "slap" })))
        return { "clap", mid };
    if ((has ({ "snare" }) && ! has ({ "rim", "roll", "stick" })) || (has ({ "djembe" }) && has ({ "tone" })))
        return { "snare", mid };
    if (has ({ "hat", "hh" }) && ! has ({ "pedal", "foot" }))
        return { has ({ "open", " op", "ohh" }) ? "openhat" : "hat", high };
    if (has ({ "ride" }) && ! has ({ "bell", "cup" }))
        return { "ride", high };
    if (has ({ "shaker", "maraca", "cabasa", "tambourine" }) && ! has ({ "pedal", "foot" }))
        return { "shaker", high };
    return {};
}

/** The General MIDI drum kits of fluid-soundfont-gm that the set renders with fluidsynth: the
    program on the drum channel, and the notes that play each role. */
struct GmKit
{
    const char* name;
    int program;
};
constexpr GmKit gmKits[] { { "GM Standard", 0 }, { "GM Room", 8 }, { "GM Power", 16 }, { "GM Electronic", 24 }, { "GM TR-808", 25 } };

struct GmRole
{
    const char* role;
    int band, note;
};
constexpr GmRole gmRoles[] { { "kick", low, 36 },      { "snare", mid, 38 },  { "clap", mid, 39 }, { "hat", high, 42 },
                             { "openhat", high, 46 }, { "ride", high, 51 }, { "shaker", high, 70 } };
constexpr int gmVelocities[] { 40, 70, 100, 127 };
constexpr double gmNoteSpacing = 3.0; // seconds between the rendered notes

const juce::File soundFont ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
const juce::File fluidsynth ("/usr/bin/fluidsynth");

/** Renders a MIDI file with fluidsynth at a rate into a WAV file; false when it failed. */
bool renderMidi (const juce::MidiFile& file, const juce::File& mid, const juce::File& wav, double rate)
{
    mid.deleteFile();
    {
        juce::FileOutputStream out (mid);
        if (! out.openedOk())
            return false;
        file.writeTo (out);
    }
    // Reverb and chorus off: the one-shots stay dry, as recorded kits are.
    const auto command = fluidsynth.getFullPathName() + " -ni -q -R 0 -C 0 -g 0.6 -r " + juce::String ((int) rate) + " -F \""
                         + wav.getFullPathName() + "\" \"" + soundFont.getFullPathName() + "\" \"" + mid.getFullPathName()
                         + "\" > /dev/null 2>&1";
    return std::system (command.toRawUTF8()) == 0 && wav.existsAsFile();
}

/** One line of a style: a role and one character per grid step ('.' rest, '1'..'9' velocity). */
struct Line
{
    const char* role;
    const char* steps;
    double offsetMs = 0.0; // laid back (+) or pushed (−) against the grid
    // A crescendo: when rampTo > 0 the line's strokes rise from velocity rampFrom at the clip's
    // first step to rampTo at its last, whatever their step's digit.
    double rampFrom = 0.0, rampTo = 0.0;
};

struct Style
{
    const char* name;
    double bpm;
    int stepsPerBar;
    double swing; // share of a step the odd steps are late
    std::vector<Line> lines;
    bool lofi = false; // vinyl crackle and hiss, band-limited as an old sampler or tape
};

const std::vector<Style>& styleTable()
{
    static const std::vector<Style> table {
        { "rock", 118.0, 16, 0.0, {
            { "kick", "9.....9.9.........9...9.9......." },
            { "snare", "....9.......9.......9.......9..." },
            { "hat", "7.5.7.5.7.5.7.5.7.5.7.5.7.5.9..." },
            { "openhat", "..............................8." } } },
        { "funk", 96.0, 16, 0.0, {
            { "kick", "9..9......9..9..9.....9..9......" },
            { "snare", "....9..2.2..9..2.2..9..2....9.2." },
            { "hat", "84848484848484848484848484848484" } } },
        { "hiphop", 88.0, 16, 0.16, {
            { "kick", "9......9..9.....9.9.......9....." },
            { "snare", "....9.......9.......9.......9...", 22.0 },
            { "hat", "7.5.7.5.7.5.7.5.7.5.7.5.7.5.7.5." } } },
        { "dnb", 174.0, 16, 0.0, {
            { "kick", "9.........9.....9.........9....." },
            { "snare", "....9..2....9.2.....9..2....9..." },
            { "hat", "7.57.57.7.57.57.7.57.57.7.57.57." } } },
        { "jazz", 140.0, 12, 0.0, {
            { "ride", "9..8.69..8.69..8.69..8.6" },
            { "hat", "...6.....6.....6.....6.." },
            { "kick", "3.....3.....3.....3....." },
            { "snare", ".......2...3.....2....3." } } },
        { "trap", 140.0, 32, 0.0, {
            { "kick", "9.....................9.........9...........9..........9........" },
            { "clap", "................9...............................9..............." },
            { "hat", "7.5.7.5.7.5.7.5.7.5.7.5.757575757.5.7.5.7.5.7.5.7.5.7.5.7575757." } } },
        { "shaker", 110.0, 16, 0.0, {
            { "kick", "9.......9.......9.......9..9...." },
            { "clap", "....9.......9.......9.......9..." },
            { "shaker", "63636363636363636363636363636363" } } },
        { "rolls", 100.0, 32, 0.0, {
            { "kick", "9...............9...............9...............9..............." },
            { "snare", "........9...............9.........................4.5.6.7.8.9.9." },
            { "hat", "7...5...7...5...7...5...7...5...7...5...7...5...7...5..........." } } },
        { "house", 124.0, 16, 0.0, {
            { "kick", "9...9...9...9..." },
            { "clap", "....9.......9..." },
            { "hat", "6.5.6.5.6.5.6.5." },
            { "openhat", "..8...8...8...8." } } },
        { "breakbeat", 168.0, 16, 0.0, {
            { "kick", "9.9.......99....9.9.......9....." },
            { "snare", "....9..3.3..9..3....9..3.3..9..3" },
            { "ride", "7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7." } } },
        { "lofi", 82.0, 16, 0.2, {
            { "kick", "9......8..9.....9......8.9......" },
            { "snare", "....9.......9.......9.......9...", 15.0 },
            { "hat", "6.4.6.4.6.4.6.4.6.4.6.4.6.4.6.4." } }, true },
        // Closed hats on every sixteenth swelling from a whisper (velocity 8 of 127) to a
        // moderate stroke, over a kick and a snare once a bar.
        { "crescendo", 96.0, 16, 0.0, {
            { "kick", "9..............." },
            { "snare", "........9......." },
            { "hat", "1111111111111111", 0.0, 0.06, 0.35 } } },
    };
    return table;
}

/** What plays under the drums. */
enum class Under
{
    nothing,
    bassAndKeys, // a bass starting its notes with the kicks, an organ changing chords on the bar
    fullBand,    // synth bass, organ stabs, guitar strums and piano chords on their own rhythm
};

struct Variant
{
    const char* name;
    float gain;
    float noiseLevel; // room noise peak level
    bool reverb;
    Under under;
    bool ownRoom = false; // the kicks, snares and claps carry their own room's swell
};

constexpr Variant variants[] {
    { "dry", 0.7f, 0.0003f, false, Under::nothing },
    { "band", 0.5f, 0.001f, true, Under::bassAndKeys },
    { "low", 0.2f, 0.001f, true, Under::nothing },
    { "room", 0.7f, 0.0003f, false, Under::nothing, true },
    { "fullmix", 0.5f, 0.001f, false, Under::fullBand },
};

/** The roles whose one-shots get their own room in the "room" mix. */
bool carriesItsRoom (const juce::String& role)
{
    return role == "kick" || role == "snare" || role == "clap";
}

constexpr int barsPerClip = 8;

/** A small deterministic generator, so every rate hears the same hits. */
struct Random
{
    uint32_t state;
    float next() // 0..1
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) * (1.0f / 16777216.0f);
    }
};

/** A one-shot at another rate, through a windowed sinc: its sample k holds the shot at
    k * ratio - sincDelay of the shot's own samples. A linear interpolation would dull each hit's
    top by an amount that hangs on where it falls between two samples, so one hit would sound
    brighter at one rate than at another. */
constexpr double sincDelay = 100.0; // the latency of juce::WindowedSincInterpolator, in its input samples

juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& shot, double ratio)
{
    const int inLength = shot.getNumSamples() + 2 * (int) sincDelay; // the tail flushed through
    const int outLength = (int) ((inLength - 2) / ratio);
    juce::AudioBuffer<float> out (shot.getNumChannels(), outLength);
    std::vector<float> in ((size_t) inLength, 0.0f);
    for (int ch = 0; ch < shot.getNumChannels(); ++ch)
    {
        std::copy (shot.getReadPointer (ch), shot.getReadPointer (ch) + shot.getNumSamples(), in.begin());
        juce::WindowedSincInterpolator sinc;
        sinc.process (ratio, in.data(), out.getWritePointer (ch), outLength);
    }
    return out;
}

/** Adds audio at the mix rate to the mix from a sample on. */
void addAt (juce::AudioBuffer<float>& mix, int64_t first, const juce::AudioBuffer<float>& audio, float gain)
{
    for (int ch = 0; ch < mix.getNumChannels(); ++ch)
    {
        const float* in = audio.getReadPointer (std::min (ch, audio.getNumChannels() - 1));
        for (int64_t i = std::max<int64_t> (0, -first); i < audio.getNumSamples() && first + i < mix.getNumSamples(); ++i)
            mix.addSample (ch, (int) (first + i), gain * in[i]);
    }
}

std::vector<TruthHit> mergeFlams (std::vector<TruthHit> hits, double rate)
{
    // Hits within 10 ms sound as one; the lowest band of them names it (a kick with a hat is
    // a kick), and it begins with the earliest.
    std::sort (hits.begin(), hits.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<TruthHit> merged;
    const auto window = (int64_t) (0.010 * rate);
    for (const auto& h : hits)
    {
        if (! merged.empty() && h.start - merged.back().start <= window)
        {
            merged.back().peak = std::max (merged.back().peak, h.peak);
            merged.back().envelopePeak = std::max (merged.back().envelopePeak, h.envelopePeak);
            if (h.band < merged.back().band)
            {
                merged.back().band = h.band;
                merged.back().instrument = h.instrument;
            }
            continue;
        }
        merged.push_back (h);
    }
    return merged;
}

/** An old record's band: it loses what lies above 7 kHz (and rumble below 40 Hz). */
void bandLimitAsAnOldRecord (juce::AudioBuffer<float>& audio, double rate)
{
    using Biquad = pliven::analyserDsp::Biquad;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto highPass = Biquad::highPass (40.0, rate), lowPass = Biquad::lowPass (7000.0, rate), lowPass2 = lowPass;
        auto* x = audio.getWritePointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            x[i] = (float) lowPass2.process (lowPass.process (highPass.process (x[i])));
    }
}

/** An old record: crackle (short clicks, a few a second, of random size) and hiss under the
    music, all of it then band-limited. */
void makeLofi (juce::AudioBuffer<float>& audio, double rate, Random& random)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* x = audio.getWritePointer (ch);
        float click = 0.0f;
        const float clickDecay = (float) std::exp (-1.0 / (0.0003 * rate));
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            if (random.next() < 6.0f / (float) rate)
                click = (random.next() < 0.5f ? -1.0f : 1.0f) * (0.004f + 0.03f * random.next() * random.next());
            x[i] += click + 0.0015f * (random.next() * 2.0f - 1.0f);
            click *= clickDecay;
        }
    }
    bandLimitAsAnOldRecord (audio, rate);
}
/** A room's answer to a hit, as a kit sampled with its room mics holds it: diffuse sound, darker
    than the hit, that swells to its loudest about 100 ms after the hit and dies away over a few
    hundred ms. Made by convolving the first 0.6 s of the one-shot (the rest excites the room too
    little to matter) with noise under that envelope, a different noise for each channel, and
    scaled so that the swell peaks 6 dB under the hit. */
juce::AudioBuffer<float> withOwnRoom (const juce::AudioBuffer<float>& shot, double rate, double start, uint32_t seed)
{
    constexpr double swellPeakSeconds = 0.1, roomSeconds = 0.5, excitedSeconds = 0.6;
    const int roomLength = (int) (roomSeconds * rate);
    const int excited = std::min (shot.getNumSamples(), (int) ((start + excitedSeconds) * rate));
    const int order = juce::roundToInt (std::ceil (std::log2 ((double) (excited + roomLength))));
    const int size = 1 << order;
    juce::dsp::FFT fft (order);

    juce::AudioBuffer<float> swell (shot.getNumChannels(), excited + roomLength);
    Random random { seed };
    const float darkening = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 3000.0 / rate);
    for (int ch = 0; ch < shot.getNumChannels(); ++ch)
    {
        std::vector<float> room ((size_t) size * 2, 0.0f), hit ((size_t) size * 2, 0.0f);
        float dark = 0.0f;
        for (int i = 0; i < roomLength; ++i)
        {
            const double t = (double) i / rate / swellPeakSeconds;
            const float white = random.next() * 2.0f - 1.0f;
            dark = white + darkening * (dark - white);
            room[(size_t) i] = (float) (t * t * std::exp (2.0 * (1.0 - t))) * dark;
        }
        std::copy (shot.getReadPointer (ch), shot.getReadPointer (ch) + excited, hit.begin());
        fft.performRealOnlyForwardTransform (room.data());
        fft.performRealOnlyForwardTransform (hit.data());
        auto* h = reinterpret_cast<std::complex<float>*> (hit.data());
        const auto* r = reinterpret_cast<const std::complex<float>*> (room.data());
        for (int k = 0; k <= size / 2; ++k)
            h[k] *= r[k];
        fft.performRealOnlyInverseTransform (hit.data());
        swell.copyFrom (ch, 0, hit.data(), swell.getNumSamples());
    }

    float shotPeak = 0.0f, swellPeak = 0.0f;
    for (int ch = 0; ch < shot.getNumChannels(); ++ch)
    {
        shotPeak = std::max (shotPeak, shot.getMagnitude (ch, 0, shot.getNumSamples()));
        swellPeak = std::max (swellPeak, swell.getMagnitude (ch, 0, swell.getNumSamples()));
    }
    juce::AudioBuffer<float> out (shot.getNumChannels(), std::max (shot.getNumSamples(), swell.getNumSamples()));
    out.clear();
    const float swellGain = swellPeak > 0.0f ? juce::Decibels::decibelsToGain (-6.0f) * shotPeak / swellPeak : 0.0f;
    for (int ch = 0; ch < shot.getNumChannels(); ++ch)
    {
        out.copyFrom (ch, 0, shot, ch, 0, shot.getNumSamples());
        out.addFrom (ch, 0, swell, ch, 0, swell.getNumSamples(), swellGain);
    }
    return out;
}
} // namespace

void DrumSet::OneShot::prepareForMix()
{
    const double ratio = rate / mixRate;
    atMixRate = ratio == 1.0 ? audio : resampled (audio, ratio);
    atMixRateDelay = ratio == 1.0 ? 0.0 : sincDelay / ratio;
    // A hit's envelopes peak early: its first 300 ms are enough.
    const double until = atMixRateDelay / mixRate + start + 0.3;
    envelopePeak = detectorEnvelopePeak (atMixRate, mixRate, until);
    auto onAnOldRecord = atMixRate;
    bandLimitAsAnOldRecord (onAnOldRecord, mixRate);
    lofiEnvelopePeak = detectorEnvelopePeak (onAnOldRecord, mixRate, until);
}

const DrumSet::Instrument* DrumSet::Kit::find (const juce::String& role, int choice) const
{
    const auto found = roles.find (role);
    if (found == roles.end() || found->second.empty())
        return nullptr;
    return &found->second[(size_t) choice % found->second.size()];
}

const DrumSet::OneShot& DrumSet::Instrument::layerFor (float velocity) const
{
    for (const auto& layer : layers)
        if (velocity >= layer.minVelocity && velocity <= layer.maxVelocity)
            return layer;
    // Layers that leave a velocity uncovered: the nearest one.
    return velocity < layers.front().minVelocity ? layers.front() : layers.back();
}

void DrumSet::addInstrument (Kit& kit, const juce::String& role, Instrument instrument)
{
    if (instrument.layers.empty())
        return;
    // An instrument is one sound at several strengths: one of its layers that strikes twice
    // leaves the whole instrument out, so that no velocity plays it in another layer.
    for (const auto& layer : instrument.layers)
        if (const double again = secondStrokeMs (layer.audio, layer.rate, layer.start); again > 0.0)
        {
            leftOutInstruments.add (kit.name + " | " + instrument.name + " | its layer for velocities "
                                    + juce::String (layer.minVelocity, 2) + " to " + juce::String (layer.maxVelocity, 2)
                                    + " strikes again " + juce::String (juce::roundToInt (again)) + " ms after its start");
            return;
        }
    kit.roles[role].push_back (std::move (instrument));
}

bool DrumSet::loadOneShot (const juce::File& file, OneShot& shot, double maxSeconds)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;
    const auto length = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (maxSeconds * reader->sampleRate));
    shot.audio.setSize (2, length);
    reader->read (&shot.audio, 0, length, 0, true, true);
    shot.rate = reader->sampleRate;
    shot.start = hitStart (shot.audio, shot.rate);
    for (int ch = 0; ch < shot.audio.getNumChannels(); ++ch)
        shot.peak = std::max (shot.peak, shot.audio.getMagnitude (ch, 0, shot.audio.getNumSamples()));
    return shot.peak > 0.0f;
}

bool DrumSet::loadHydrogenKit (const juce::File& folder)
{
    const auto xml = juce::XmlDocument::parse (folder.getChildFile ("drumkit.xml"));
    if (xml == nullptr)
        return false;
    Kit kit;
    kit.name = xml->getChildElementAllSubText ("name", {}).trim();
    const auto* list = xml->getChildByName ("instrumentList");
    if (list == nullptr)
        return false;
    for (const auto* element : list->getChildWithTagNameIterator ("instrument"))
    {
        Instrument instrument;
        instrument.name = element->getChildElementAllSubText ("name", {}).trim();
        const auto role = roleOf (instrument.name);
        if (*role.role == 0)
            continue;
        instrument.band = role.band;

        // Layers sit in the instrument or in its components (newer kits); the oldest kits name
        // one file in the instrument itself.
        std::vector<const juce::XmlElement*> layers;
        std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& e)
        {
            for (const auto* child : e.getChildIterator())
                if (child->hasTagName ("layer"))
                    layers.push_back (child);
                else if (child->hasTagName ("instrumentComponent"))
                    collect (*child);
        };
        collect (*element);
        if (layers.empty() && element->getChildByName ("filename") != nullptr)
            layers.push_back (element);
        for (const auto* layer : layers)
        {
            OneShot shot;
            if (! loadOneShot (folder.getChildFile (layer->getChildElementAllSubText ("filename", {}).trim()), shot))
                continue;
            const auto* low = layer->getChildByName ("min");
            const auto* high = layer->getChildByName ("max");
            shot.minVelocity = low != nullptr ? low->getAllSubText().getFloatValue() : 0.0f;
            shot.maxVelocity = high != nullptr ? high->getAllSubText().getFloatValue() : 1.0f;
            instrument.layers.push_back (std::move (shot));
        }
        std::sort (instrument.layers.begin(), instrument.layers.end(),
                   [] (const OneShot& a, const OneShot& b) { return a.minVelocity < b.minVelocity; });
        addInstrument (kit, role.role, std::move (instrument));
    }
    if (kit.roles.empty())
        return false;
    kits.push_back (std::move (kit));
    return true;
}

bool DrumSet::renderGmKit (const char* name, int program)
{
    // Every role's note at four velocities, one every few seconds, rendered once and cut.
    const auto wav = scratchFolder.getChildFile ("gm-kit-" + juce::String (program) + ".wav");
    if (! wav.existsAsFile())
    {
        juce::MidiMessageSequence notes;
        notes.addEvent (juce::MidiMessage::programChange (10, program));
        int k = 0;
        for (const auto& role : gmRoles)
            for (int velocity : gmVelocities)
            {
                const double at = (k++ + 0.5) * gmNoteSpacing * 960.0 * 2.0; // 120 BPM: two beats a second
                notes.addEvent (juce::MidiMessage::noteOn (10, role.note, (juce::uint8) velocity), at);
                notes.addEvent (juce::MidiMessage::noteOff (10, role.note), at + 960.0 * 2.0 * (gmNoteSpacing - 0.5));
            }
        notes.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (notes);
        if (! renderMidi (file, scratchFolder.getChildFile ("gm-kit-" + juce::String (program) + ".mid"), wav, 44100.0))
        {
            std::cerr << "drum-eval: fluidsynth failed for " << name << "\n";
            return false;
        }
    }
    OneShot all;
    if (! loadOneShot (wav, all, 600.0))
        return false;

    Kit kit;
    kit.name = name;
    const auto spacing = (int) (gmNoteSpacing * all.rate);
    int k = 0;
    for (const auto& role : gmRoles)
    {
        Instrument instrument;
        instrument.name = role.role;
        instrument.band = role.band;
        for (size_t v = 0; v < std::size (gmVelocities); ++v, ++k)
        {
            const int from = k * spacing;
            if (from + spacing > all.audio.getNumSamples())
                return false;
            OneShot shot;
            shot.audio.setSize (2, spacing);
            for (int ch = 0; ch < 2; ++ch)
                shot.audio.copyFrom (ch, 0, all.audio, std::min (ch, all.audio.getNumChannels() - 1), from, spacing);
            shot.rate = all.rate;
            shot.start = hitStart (shot.audio, shot.rate);
            shot.peak = std::max (shot.audio.getMagnitude (0, 0, spacing), shot.audio.getMagnitude (1, 0, spacing));
            shot.minVelocity = v == 0 ? 0.0f : (float) v / (float) std::size (gmVelocities);
            shot.maxVelocity = (float) (v + 1) / (float) std::size (gmVelocities);
            if (shot.peak > 0.0f)
                instrument.layers.push_back (std::move (shot));
        }
        addInstrument (kit, role.role, std::move (instrument));
    }
    kits.push_back (std::move (kit));
    return true;
}

bool DrumSet::load (const juce::File& kitRoot, const juce::File& scratch)
{
    formats.registerBasicFormats();
    scratchFolder = scratch;
    scratchFolder.createDirectory();

    auto folders = kitRoot.findChildFiles (juce::File::findDirectories, false);
    std::sort (folders.begin(), folders.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    for (const auto& folder : folders)
        if (folder.getChildFile ("drumkit.xml").existsAsFile() && ! loadHydrogenKit (folder))
            std::cerr << "drum-eval: no drum one-shots read from " << folder.getFullPathName() << "\n";
    if (kits.empty())
        return false;

    if (! soundFont.existsAsFile() || ! fluidsynth.existsAsFile())
    {
        std::cerr << "drum-eval: fluidsynth or fluid-soundfont-gm missing\n";
        return false;
    }
    for (const auto& gm : gmKits)
        if (! renderGmKit (gm.name, gm.program))
            return false;
    return true;
}

int DrumSet::clipCount() const
{
    return (int) (kits.size() * styleTable().size() * std::size (variants));
}

namespace
{
constexpr int ppq = 960;
constexpr int roots[4] { 33, 29, 36, 31 }; // A, F, C, G: one a bar

/** A MIDI file at the style's tempo, its tempo on the first track. */
juce::MidiFile midiFileAt (double bpm)
{
    juce::MidiMessageSequence tempo;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / bpm)));
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ppq);
    file.addTrack (tempo);
    return file;
}

/** A bass starting its notes with the kicks and holding until the next kick, and an organ holding
    one chord a bar, changing on the bar line. */
juce::MidiFile bassAndKeys (const Style& style)
{
    juce::MidiMessageSequence bass, keys;
    bass.addEvent (juce::MidiMessage::programChange (1, 33));
    keys.addEvent (juce::MidiMessage::programChange (2, 16));
    const int ticksPerStep = ppq * 4 / style.stepsPerBar;
    const auto& kickLine = *std::find_if (style.lines.begin(), style.lines.end(),
                                          [] (const Line& l) { return juce::String (l.role) == "kick"; });
    const int patternSteps = (int) std::strlen (kickLine.steps);
    const int totalSteps = barsPerClip * style.stepsPerBar;
    std::vector<int> kickSteps;
    for (int step = 0; step < totalSteps; ++step)
        if (kickLine.steps[step % patternSteps] != '.')
            kickSteps.push_back (step);
    for (size_t k = 0; k < kickSteps.size(); ++k)
    {
        const int step = kickSteps[k];
        const int end = k + 1 < kickSteps.size() ? kickSteps[k + 1] : totalSteps;
        const int note = roots[(step / style.stepsPerBar) % 4];
        bass.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), step * ticksPerStep);
        bass.addEvent (juce::MidiMessage::noteOff (1, note), end * ticksPerStep - 10);
    }
    for (int bar = 0; bar < barsPerClip; ++bar)
        for (int interval : { 12, 16, 19, 24 })
        {
            const int note = roots[bar % 4] + 24 + interval;
            keys.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 70), bar * style.stepsPerBar * ticksPerStep);
            keys.addEvent (juce::MidiMessage::noteOff (2, note), (bar + 1) * style.stepsPerBar * ticksPerStep - 10);
        }
    bass.updateMatchedPairs();
    keys.updateMatchedPairs();
    auto file = midiFileAt (style.bpm);
    file.addTrack (bass);
    file.addTrack (keys);
    return file;
}

/** One instrument of the full band: where in the bar its notes start and what it plays. */
struct BandPart
{
    const char* name;
    int channel, program;
    std::vector<int> sixteenths; // where in the bar its notes start
    int lengthSixteenths;
    std::vector<int> intervals;  // over the bar's root
    int velocity;
    int strumTicks = 0;          // between one string and the next
};

/** A band whose note starts keep their own rhythm, many of them where no drum is struck: a synth
    bass on a syncopated figure, piano chords on the off-beats, guitar chords strummed (the
    strings 12 ms apart) and short organ stabs, each on sixteenths of the bar. */
const std::vector<BandPart>& fullBandParts()
{
    static const std::vector<BandPart> parts {
        { "bass", 1, 38, { 0, 3, 6, 8, 11, 14 }, 2, { 0 }, 105 },
        { "piano", 2, 0, { 2, 10 }, 4, { 36, 40, 43, 48 }, 80 },
        { "guitar", 3, 25, { 6, 14 }, 3, { 24, 31, 36, 40, 43, 48 }, 85, ppq / 80 },
        { "organ", 4, 17, { 7, 15 }, 1, { 48, 52, 55 }, 75 },
    };
    return parts;
}

/** Calls `note` (part, MIDI note, the chord's tick, the note's own tick) for every note the full
    band starts, bar by bar: a strum's strings start one after another from the chord's tick. */
void forEachFullBandNote (const std::function<void (const BandPart&, int, int, int)>& note)
{
    const int ticksPerSixteenth = ppq / 4;
    for (const auto& part : fullBandParts())
        for (int bar = 0; bar < barsPerClip; ++bar)
            for (int sixteenth : part.sixteenths)
            {
                const int at = (bar * 16 + sixteenth) * ticksPerSixteenth;
                for (size_t n = 0; n < part.intervals.size(); ++n)
                    note (part, roots[bar % 4] + part.intervals[n], at, at + (int) n * part.strumTicks);
            }
}

juce::MidiFile fullBand (const Style& style)
{
    const int ticksPerSixteenth = ppq / 4;
    auto file = midiFileAt (style.bpm);
    std::map<int, juce::MidiMessageSequence> tracks;
    for (const auto& part : fullBandParts())
        tracks[part.channel].addEvent (juce::MidiMessage::programChange (part.channel, part.program));
    forEachFullBandNote ([&] (const BandPart& part, int note, int at, int from)
    {
        // Every string of a strum is let go together, where the chord ends.
        auto& notes = tracks[part.channel];
        notes.addEvent (juce::MidiMessage::noteOn (part.channel, note, (juce::uint8) part.velocity), from);
        notes.addEvent (juce::MidiMessage::noteOff (part.channel, note), at + part.lengthSixteenths * ticksPerSixteenth - 10);
    });
    for (auto& [channel, notes] : tracks)
    {
        notes.updateMatchedPairs();
        file.addTrack (notes);
    }
    return file;
}
} // namespace

void DrumSet::prepare()
{
    uint32_t roomSeed = 1;
    for (auto& kit : kits)
        for (auto& [role, instruments] : kit.roles)
            for (auto& instrument : instruments)
                for (auto& shot : instrument.layers)
                {
                    shot.prepareForMix();
                    if (carriesItsRoom (role))
                        shot.withRoomAtMixRate = withOwnRoom (shot.atMixRate, mixRate,
                                                              shot.atMixRateDelay / mixRate + shot.start, roomSeed++);
                }

    // What plays under the drums comes from fluidsynth's General MIDI set, rendered once at
    // 44.1 kHz and resampled, so that every rate hears the same song.
    constexpr double renderRate = 44100.0;
    for (const auto& style : styleTable())
        for (const Under under : { Under::bassAndKeys, Under::fullBand })
        {
            const auto rendered = juce::String (under == Under::fullBand ? "full-" : "band-") + style.name + "-"
                                  + juce::String ((int) renderRate);
            const auto wav = scratchFolder.getChildFile (rendered + ".wav");
            if (! wav.existsAsFile())
            {
                const auto file = under == Under::fullBand ? fullBand (style) : bassAndKeys (style);
                if (! renderMidi (file, scratchFolder.getChildFile (rendered + ".mid"), wav, renderRate))
                    std::cerr << "drum-eval: fluidsynth failed for " << rendered << "\n";
            }
            OneShot band;
            if (loadOneShot (wav, band, 600.0))
            {
                band.prepareForMix();
                accompaniment[{ style.name, (int) under }] = std::move (band);
            }
        }
}

Clip DrumSet::buildClip (int index, double rate) const
{
    // Reverb, the lo-fi treatment and the noise each sound a little different at another rate
    // (a filter's response near the top of the band, noise spread over another bandwidth), so
    // a clip is mixed once at one rate and resampled to the others: every rate hears the same
    // song, and a band that moves with the rate is the analyser's doing.
    auto clip = mix (index);
    if (rate == mixRate)
        return clip;
    const double ratio = mixRate / rate;
    clip.audio = resampled (clip.audio, ratio);
    for (auto& hit : clip.truth)
        hit.start = std::llround (((double) hit.start + sincDelay) / ratio);
    for (auto& note : clip.notes)
        note.start = std::llround (((double) note.start + sincDelay) / ratio);
    return clip;
}

const DrumSet::Kit& DrumSet::kitAt (int index) const
{
    return kits[(size_t) (index / (int) std::size (variants) / (int) styleTable().size())];
}

juce::String DrumSet::kitOf (int index) const
{
    return kitAt (index).name;
}

juce::String DrumSet::variantOf (int index) const
{
    return variants[index % (int) std::size (variants)].name;
}

Clip DrumSet::mix (int index) const
{
    const double rate = mixRate;
    const int variantCount = (int) std::size (variants), styleCount = (int) styleTable().size();
    const int styleIndex = (index / variantCount) % styleCount;
    const auto& kit = kitAt (index);
    const auto& style = styleTable()[(size_t) styleIndex];
    const auto& variant = variants[index % variantCount];
    const auto seed = (uint32_t) index + 2;

    Clip clip;
    clip.kit = kit.name;
    clip.style = style.name;
    clip.variant = variant.name;
    clip.bpm = style.bpm;
    const double stepSeconds = 240.0 / style.bpm / style.stepsPerBar;
    const double lengthSeconds = 0.5 + barsPerClip * style.stepsPerBar * stepSeconds + 1.5;
    clip.audio.setSize (2, (int) (lengthSeconds * rate));
    clip.audio.clear();

    // Each style plays another of the kit's instruments for a role when the kit has several
    // (its kicks, its hats), so every one of them is heard somewhere.
    Random random { seed * 2654435761u };
    std::vector<TruthHit> truth;
    for (const auto& line : style.lines)
    {
        const juce::String role (line.role);
        const auto* instrument = kit.find (role, styleIndex);
        if (instrument == nullptr && role == "clap")
            instrument = kit.find ("snare", styleIndex);
        if (instrument == nullptr && role == "shaker")
            instrument = kit.find ("hat", styleIndex);
        if (instrument == nullptr && role == "ride")
            instrument = kit.find ("openhat", styleIndex);
        if (instrument == nullptr)
            continue;

        const int patternSteps = (int) std::strlen (line.steps);
        for (int step = 0; step < barsPerClip * style.stepsPerBar; ++step)
        {
            const char c = line.steps[step % patternSteps];
            if (c == '.')
                continue;
            const float written = line.rampTo > 0.0 ? (float) (line.rampFrom + (line.rampTo - line.rampFrom) * step / (barsPerClip * style.stepsPerBar - 1))
                                                     : (float) (c - '0') / 9.0f;
            const float velocity = std::clamp (written * (0.9f + 0.2f * random.next()), 0.05f, 1.0f);
            const double swing = (step & 1) != 0 ? style.swing * stepSeconds : 0.0;
            const double jitter = (random.next() - 0.5f) * 0.010; // ±5 ms, as a player
            const double at = 0.5 + step * stepSeconds + swing + line.offsetMs * 0.001 + jitter;
            const auto& shot = instrument->layerFor (velocity);
            const auto& sound = variant.ownRoom && shot.withRoomAtMixRate.getNumSamples() > 0 ? shot.withRoomAtMixRate : shot.atMixRate;
            const float gain = variant.gain * (instrument->layers.size() >= 3 ? std::sqrt (velocity) : velocity);
            // The one-shot lands on a whole sample; the truth is where its hit then begins.
            const double zero = (at - shot.start) * rate - shot.atMixRateDelay;
            const auto first = (int64_t) std::llround (zero);
            addAt (clip.audio, first, sound, gain);
            truth.push_back ({ (int64_t) std::llround ((double) first + shot.atMixRateDelay + shot.start * rate), instrument->band,
                               role, gain * shot.peak, gain * (style.lofi ? shot.lofiEnvelopePeak : shot.envelopePeak) });
        }
    }
    clip.truth = mergeFlams (std::move (truth), rate);

    // The bass and keys start their notes with the kicks; a kit with no kick (hand percussion)
    // plays without them, as each of their notes would then be an onset the truth does not hold.
    // The full band's note starts keep their own rhythm: they are onsets the truth does not hold
    // on every kit, and no hit.
    const bool underTheDrums = variant.under == Under::fullBand
                               || (variant.under == Under::bassAndKeys && kit.find ("kick", styleIndex) != nullptr);
    if (underTheDrums)
    {
        const auto found = accompaniment.find ({ style.name, (int) variant.under });
        if (found != accompaniment.end())
        {
            // The song starts half a second into the clip, like the drums.
            const float level = 0.35f + 0.1f * random.next();
            addAt (clip.audio, (int64_t) std::llround (0.5 * rate - found->second.atMixRateDelay), found->second.atMixRate, level);
            if (variant.under == Under::fullBand)
                forEachFullBandNote ([&] (const BandPart& part, int, int, int from)
                { clip.notes.push_back ({ (int64_t) std::llround ((0.5 + from * 60.0 / style.bpm / ppq) * rate), part.name }); });
        }
    }

    if (variant.reverb)
    {
        juce::Reverb reverb;
        juce::Reverb::Parameters p;
        p.roomSize = 0.55f;
        p.damping = 0.4f;
        p.wetLevel = 0.22f;
        p.dryLevel = 0.8f;
        p.width = 1.0f;
        reverb.setParameters (p);
        reverb.setSampleRate (rate);
        reverb.processStereo (clip.audio.getWritePointer (0), clip.audio.getWritePointer (1), clip.audio.getNumSamples());
    }

    if (style.lofi)
        makeLofi (clip.audio, rate, random);

    // Room noise, brown-tilted like a real room: most of it low, some hiss.
    float brown = 0.0f;
    for (int i = 0; i < clip.audio.getNumSamples(); ++i)
    {
        const float white = random.next() * 2.0f - 1.0f;
        brown = 0.995f * brown + 0.05f * white;
        const float noise = variant.noiseLevel * (brown + 0.3f * white);
        clip.audio.addSample (0, i, noise);
        clip.audio.addSample (1, i, noise);
    }
    return clip;
}
} // namespace drumeval
