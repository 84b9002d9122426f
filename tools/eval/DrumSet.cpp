#include "DrumSet.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>

namespace drumeval
{
namespace
{
/** A role of the kit and the files that play it, softest first (or in no order when the kit
    names its layers by number only). */
struct RoleFiles
{
    const char* role;
    int band;
    std::vector<const char*> files;
};

struct KitFiles
{
    const char* name;
    const char* folder;
    std::vector<RoleFiles> roles;
};

/** Kits of hydrogen-drumkits, each folder relative to the drum kit root. A role may borrow
    from another folder ("folder|file"). */
const std::vector<KitFiles>& kitTable()
{
    static const std::vector<KitFiles> table {
        { "BJA Pacific", "BJA_Pacific", {
            { "kick", low, { "BD_01.aiff", "BD_02.aiff", "BD_03.aiff", "BD_04.aiff" } },
            { "snare", mid, { "SN_01.aiff", "SN_02.aiff", "SN_03.aiff", "SN_04.aiff" } },
            { "hat", high, { "HH_01.aiff", "HH_02.aiff", "HH_03.aiff", "HH_04.aiff" } },
            { "openhat", high, { "HH2_01.aiff", "HH2_02.aiff" } },
            { "ride", high, { "RD_01.aiff", "RD_02.aiff", "RD_03.aiff" } } } },
        { "Black Pearl", "The Black Pearl 1.0", {
            { "kick", low, { "PearlKick-Softest.wav", "PearlKick-Soft.wav", "PearlKick-Med.wav", "PearlKick-Hard.wav", "PearlKick-Hardest.wav" } },
            { "snare", mid, { "PearlSnare-Softest.wav", "PearlSnare-Soft.wav", "PearlSnare-Med.wav", "PearlSnare-Hard.wav", "PearlSnare-Hardest.wav" } },
            { "clap", mid, { "HandClap.wav" } },
            { "hat", high, { "SabianHatClosed-Softest.wav", "SabianHatClosed-Soft.wav", "SabianHatClosed-Med.wav", "SabianHatClosed-Hard.wav", "SabianHatClosed-Hardest.wav" } },
            { "openhat", high, { "SabianHatOpen-Soft.wav", "SabianHatOpen-Med.wav", "SabianHatOpen-Hard.wav" } },
            { "ride", high, { "PaisteRide-Softest.wav", "PaisteRide-Soft.wav", "PaisteRide-Med.wav", "PaisteRide-Hard.wav", "PaisteRide-Hardest.wav" } } } },
        { "Forzee", "ForzeeStereo", {
            { "kick", low, { "Kick-0.wav", "Kick-1.wav", "Kick-2.wav", "Kick-3.wav", "Kick-4.wav" } },
            { "snare", mid, { "Snare-0.wav", "Snare-1.wav", "Snare-2.wav", "Snare-3.wav", "Snare-4.wav" } },
            { "hat", high, { "HiHatClosed-0.wav", "HiHatClosed-1.wav", "HiHatClosed-2.wav", "HiHatClosed-3.wav", "HiHatClosed-4.wav" } },
            { "openhat", high, { "HiHatOpen-0.wav", "HiHatOpen-1.wav", "HiHatOpen-2.wav", "HiHatOpen-3.wav" } },
            { "ride", high, { "RideBow-0.wav", "RideBow-1.wav", "RideBow-2.wav", "RideBow-3.wav" } },
            { "shaker", high, { "Tambourine-0.wav", "Tambourine-1.wav", "Tambourine-2.wav", "Tambourine-3.wav", "Tambourine-4.wav" } } } },
        { "Colombo", "ColomboAcousticDrumkit", {
            { "kick", low, { "bassdrum-4mics-br-stereo-soft2.flac", "bassdrum-4mics-br-stereo-soft4.flac", "bassdrum-4mics-br-stereo-normal3.flac" } },
            { "snare", mid, { "snare-opaque-normal-mic-normal_shot2.flac", "snare-opaque-normal-mic-normal_shot3.flac", "snare-opaque-2mics_normal-shot1.flac" } },
            { "hat", high, { "hihat-closed-1.flac", "hihat-closed-4.flac", "hihat-closed-6.flac" } },
            { "openhat", high, { "hihat-open-1.flac", "hihat-open-4.flac" } },
            { "ride", high, { "crash20i__ride4.flac", "crash16i__ride2.flac" } } } },
        { "Millo", "Millo-Drums_v.1", {
            { "kick", low, { "bd1.flac" } },
            { "snare", mid, { "snare1.flac", "snare3.flac" } },
            { "clap", mid, { "clap_Dry_c.flac" } },
            { "hat", high, { "closehihat3.flac" } },
            { "openhat", high, { "openhat2.flac" } },
            { "ride", high, { "ride1.flac" } } } },
        { "VariBreaks", "VariBreaks", {
            { "kick", low, { "VP Kick 1.flac", "VP Kick 2.flac", "VP Kick 3.flac" } },
            { "snare", mid, { "VP Snare 1.flac", "VP Snare 2.flac", "VP Snare 3.flac" } },
            { "hat", high, { "VP Hat 1 Cl.flac", "VP Hat 2 Cl.flac", "VP Hat 3 Cl.flac" } },
            { "openhat", high, { "VP Hat 1 Op.flac" } } } },
        { "Millo ML3 + hands", "Millo_MultiLayered3", {
            { "kick", low, { "bd_01.flac", "bd_02.flac", "bd_03.flac", "bd_04.flac" } },
            { "snare", mid, { "sd_01.flac", "sd_02.flac", "sd_03.flac", "sd_04.flac" } },
            { "clap", mid, { "Gimme A Hand 1.0|HandClap-Softest.wav", "Gimme A Hand 1.0|HandClap-Soft.wav", "Gimme A Hand 1.0|HandClap-Med.wav", "Gimme A Hand 1.0|HandClap-Hard.wav" } },
            { "hat", high, { "hh_01.flac", "hh_02.flac", "hh_03.flac", "hh_04.flac" } },
            { "openhat", high, { "ho_01.flac", "ho_02.flac" } },
            { "ride", high, { "rc_01.flac", "rc_02.flac", "rc_03.flac" } },
            { "shaker", high, { "Gimme A Hand 1.0|Maraca-Softest.wav", "Gimme A Hand 1.0|Maraca-Soft.wav", "Gimme A Hand 1.0|Maraca-Med.wav", "Gimme A Hand 1.0|Maraca-Hard.wav" } } } },
    };
    return table;
}

/** One line of a style: a role and one character per grid step ('.' rest, '1'..'9' velocity). */
struct Line
{
    const char* role;
    const char* steps;
    double offsetMs = 0.0; // laid back (+) or pushed (−) against the grid
};

struct Style
{
    const char* name;
    double bpm;
    int stepsPerBar;
    double swing; // share of a step the odd steps are late
    std::vector<Line> lines;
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
    };
    return table;
}

struct Variant
{
    const char* name;
    float gain;
    float noiseLevel; // room noise peak level
    bool reverb;
    bool band;        // bass and keys underneath
};

constexpr Variant variants[] {
    { "dry", 0.7f, 0.0003f, false, false },
    { "band", 0.5f, 0.001f, true, true },
    { "low", 0.2f, 0.001f, true, false },
};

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

/** Where a recorded hit begins: the first sample that reaches a tenth of its peak. */
double hitStart (const juce::AudioBuffer<float>& audio, double rate)
{
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max (peak, audio.getMagnitude (ch, 0, audio.getNumSamples()));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            if (std::abs (audio.getSample (ch, i)) >= 0.1f * peak)
                return i / rate;
    return 0.0;
}

/** Adds a one-shot at a (fractional) position of the mix, resampled to the mix rate. */
void addOneShot (juce::AudioBuffer<float>& mix, double mixRate, double atSeconds, const juce::AudioBuffer<float>& shot,
                 double shotRate, float gain)
{
    const double ratio = shotRate / mixRate;
    const int outLength = (int) (shot.getNumSamples() / ratio) + 1;
    const int first = (int) std::ceil (atSeconds * mixRate);
    const double shift = (first - atSeconds * mixRate) * ratio; // source position of the first output sample
    std::vector<float> out ((size_t) outLength);
    for (int ch = 0; ch < mix.getNumChannels(); ++ch)
    {
        const float* in = shot.getReadPointer (std::min (ch, shot.getNumChannels() - 1));
        for (int i = 0; i < outLength; ++i)
        {
            const double pos = shift + i * ratio;
            const auto j = (int) pos;
            if (j + 1 >= shot.getNumSamples())
            {
                out[(size_t) i] = 0.0f;
                continue;
            }
            const auto f = (float) (pos - j);
            out[(size_t) i] = in[j] + f * (in[j + 1] - in[j]);
        }
        for (int i = 0; i < outLength && first + i < mix.getNumSamples(); ++i)
            if (first + i >= 0)
                mix.addSample (ch, first + i, gain * out[(size_t) i]);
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
} // namespace

const DrumSet::Instrument* DrumSet::Kit::find (const juce::String& role) const
{
    for (const auto& instrument : instruments)
        if (instrument.name == role)
            return &instrument;
    return nullptr;
}

bool DrumSet::loadOneShot (const juce::File& file, OneShot& shot)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;
    const auto length = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (4.0 * reader->sampleRate));
    shot.audio.setSize (2, length);
    reader->read (&shot.audio, 0, length, 0, true, true);
    shot.rate = reader->sampleRate;
    shot.start = hitStart (shot.audio, shot.rate);
    for (int ch = 0; ch < shot.audio.getNumChannels(); ++ch)
        shot.peak = std::max (shot.peak, shot.audio.getMagnitude (ch, 0, shot.audio.getNumSamples()));
    return true;
}

bool DrumSet::load (const juce::File& kitRoot, const juce::File& scratch)
{
    formats.registerBasicFormats();
    scratchFolder = scratch;
    scratchFolder.createDirectory();

    for (const auto& k : kitTable())
    {
        Kit kit;
        kit.name = k.name;
        for (const auto& role : k.roles)
        {
            Instrument instrument;
            instrument.name = role.role;
            instrument.band = role.band;
            for (const char* name : role.files)
            {
                const juce::String path (name);
                const auto file = path.contains ("|")
                                      ? kitRoot.getChildFile (path.upToFirstOccurrenceOf ("|", false, false))
                                                .getChildFile (path.fromFirstOccurrenceOf ("|", false, false))
                                      : kitRoot.getChildFile (k.folder).getChildFile (path);
                OneShot shot;
                if (! loadOneShot (file, shot))
                {
                    std::cerr << "drum-eval: cannot read " << file.getFullPathName() << "\n";
                    return false;
                }
                instrument.layers.push_back (std::move (shot));
            }
            kit.instruments.push_back (std::move (instrument));
        }
        kits.push_back (std::move (kit));
    }
    return true;
}

void DrumSet::renderAccompaniment (Clip& clip, double rate, uint32_t seed)
{
    // Bass notes start with the kicks and hold until the next kick; an organ holds one chord a
    // bar, changing on the bar line. Both come from fluidsynth's General MIDI set.
    const auto soundFont = juce::File ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    if (! soundFont.existsAsFile() || ! juce::File ("/usr/bin/fluidsynth").existsAsFile())
    {
        std::cerr << "drum-eval: fluidsynth or fluid-soundfont-gm missing, no bass and keys\n";
        return;
    }

    const auto& style = *std::find_if (styleTable().begin(), styleTable().end(),
                                       [&clip] (const Style& s) { return clip.style == s.name; });
    const auto key = juce::String (style.name) + "-" + juce::String ((int) rate);
    const auto wav = scratchFolder.getChildFile ("band-" + key + ".wav");
    if (! wav.existsAsFile())
    {
        constexpr int ppq = 960;
        juce::MidiMessageSequence bass, keys;
        bass.addEvent (juce::MidiMessage::programChange (1, 33));
        keys.addEvent (juce::MidiMessage::programChange (2, 16));
        const int roots[4] { 33, 29, 36, 31 }; // A, F, C, G
        const int ticksPerStep = ppq * 4 / style.stepsPerBar;
        const auto& kickLine = *std::find_if (style.lines.begin(), style.lines.end(),
                                              [] (const Line& l) { return juce::String (l.role) == "kick"; });
        const int patternSteps = (int) std::strlen (kickLine.steps);
        const int totalSteps = barsPerClip * style.stepsPerBar;
        std::vector<int> kickSteps;
        for (int s = 0; s < totalSteps; ++s)
            if (kickLine.steps[s % patternSteps] != '.')
                kickSteps.push_back (s);
        for (size_t k = 0; k < kickSteps.size(); ++k)
        {
            const int s = kickSteps[k];
            const int end = k + 1 < kickSteps.size() ? kickSteps[k + 1] : totalSteps;
            const int note = roots[(s / style.stepsPerBar) % 4];
            bass.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), s * ticksPerStep);
            bass.addEvent (juce::MidiMessage::noteOff (1, note), end * ticksPerStep - 10);
        }
        for (int bar = 0; bar < barsPerClip; ++bar)
            for (int interval : { 12, 16, 19, 24 })
            {
                const int note = roots[bar % 4] + 24 + interval;
                keys.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 70), bar * style.stepsPerBar * ticksPerStep);
                keys.addEvent (juce::MidiMessage::noteOff (2, note), (bar + 1) * style.stepsPerBar * ticksPerStep - 10);
            }
        juce::MidiMessageSequence tempo;
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / style.bpm)));
        bass.updateMatchedPairs();
        keys.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ppq);
        file.addTrack (tempo);
        file.addTrack (bass);
        file.addTrack (keys);
        const auto mid = scratchFolder.getChildFile ("band-" + key + ".mid");
        mid.deleteFile();
        {
            juce::FileOutputStream out (mid);
            file.writeTo (out);
        }
        const auto command = "/usr/bin/fluidsynth -ni -q -g 0.6 -r " + juce::String ((int) rate) + " -F \""
                             + wav.getFullPathName() + "\" \"" + soundFont.getFullPathName() + "\" \""
                             + mid.getFullPathName() + "\" > /dev/null 2>&1";
        if (std::system (command.toRawUTF8()) != 0)
            std::cerr << "drum-eval: fluidsynth failed for " << key << "\n";
    }

    OneShot band;
    if (! loadOneShot (wav, band))
        return;
    // The song starts half a second into the clip, like the drums.
    Random random { seed };
    const float level = 0.35f + 0.1f * random.next();
    addOneShot (clip.audio, rate, 0.5, band.audio, band.rate, level);
}

std::vector<Clip> DrumSet::build (double rate)
{
    std::vector<Clip> clips;
    uint32_t seed = 1;
    for (const auto& kit : kits)
        for (const auto& style : styleTable())
            for (const auto& variant : variants)
            {
                ++seed;
                Clip clip;
                clip.kit = kit.name;
                clip.style = style.name;
                clip.variant = variant.name;
                clip.bpm = style.bpm;
                const double stepSeconds = 240.0 / style.bpm / style.stepsPerBar;
                const double lengthSeconds = 0.5 + barsPerClip * style.stepsPerBar * stepSeconds + 1.5;
                clip.audio.setSize (2, (int) (lengthSeconds * rate));
                clip.audio.clear();

                Random random { seed * 2654435761u };
                std::vector<TruthHit> truth;
                for (const auto& line : style.lines)
                {
                    const auto* instrument = kit.find (line.role);
                    if (instrument == nullptr && juce::String (line.role) == "clap")
                        instrument = kit.find ("snare");
                    if (instrument == nullptr && juce::String (line.role) == "shaker")
                        instrument = kit.find ("hat");
                    if (instrument == nullptr && juce::String (line.role) == "ride")
                        instrument = kit.find ("openhat");
                    if (instrument == nullptr)
                        continue;

                    const int patternSteps = (int) std::strlen (line.steps);
                    for (int s = 0; s < barsPerClip * style.stepsPerBar; ++s)
                    {
                        const char c = line.steps[s % patternSteps];
                        if (c == '.')
                            continue;
                        const float velocity = std::clamp ((float) (c - '0') / 9.0f * (0.9f + 0.2f * random.next()), 0.05f, 1.0f);
                        const double swing = (s & 1) != 0 ? style.swing * stepSeconds : 0.0;
                        const double jitter = (random.next() - 0.5f) * 0.010; // ±5 ms, as a player
                        const double at = 0.5 + s * stepSeconds + swing + line.offsetMs * 0.001 + jitter;
                        const auto layer = std::min (instrument->layers.size() - 1,
                                                     (size_t) (velocity * (float) instrument->layers.size()));
                        const auto& shot = instrument->layers[layer];
                        const float gain = variant.gain * (instrument->layers.size() >= 3 ? std::sqrt (velocity) : velocity);
                        addOneShot (clip.audio, rate, at - shot.start, shot.audio, shot.rate, gain);
                        truth.push_back ({ (int64_t) std::llround (at * rate), instrument->band, instrument->name, gain * shot.peak });
                    }
                }
                clip.truth = mergeFlams (std::move (truth), rate);

                if (variant.band)
                    renderAccompaniment (clip, rate, seed);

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
                    reverb.processStereo (clip.audio.getWritePointer (0), clip.audio.getWritePointer (1),
                                          clip.audio.getNumSamples());
                }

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
                clips.push_back (std::move (clip));
            }
    return clips;
}
} // namespace drumeval
