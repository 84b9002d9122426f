/*
 * Checks the built-in sound renderers against a table of expected names, categories, loop flags,
 * lengths and peaks at 44.1, 48 and 96 kHz. The helpers derive what the tests compare: a frame
 * count from the table, a peak, an RMS over a stretch of seconds, and a pitch found by normalised
 * autocorrelation. The tests cover repeatable output, silent endings, notes sitting in tune, the
 * clamped tempo of the loops, and short silence for an out-of-range index or an unusable rate. The
 * last test writes every sound to a WAV file in the build directory for listening.
 */
#include "BuiltinSounds.h"
#include "SameSamples.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace builtinsoundstest
{

namespace
{
constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

struct Expected
{
    const char* name;
    const char* category;
    bool loop;
    // For example, the pad's 8 means 8 beats, which is 4 s at 120 BPM.
    double seconds; // one-shots: their length; loops: their length in beats
    float peak;
};

// This table is in the same order as the renderer's indices, so sounds[i] describes
// renderBuiltinSound(i).
const Expected sounds[pliven::numBuiltinSounds] = {
    { "Click Perc", "PERC", false, 0.07, 0.7f },
    { "Rim", "PERC", false, 0.1, 0.7f },
    { "Clap", "PERC", false, 0.28, 0.7f },
    { "Shaker", "PERC", false, 0.12, 0.6f },
    { "Closed Hat", "PERC", false, 0.07, 0.6f },
    { "Sub Hit C1", "TONAL", false, 0.45, 0.75f },
    { "Pluck C2", "TONAL", false, 0.55, 0.7f },
    { "Stab Cm", "TONAL", false, 0.45, 0.7f },
    { "Bell C3", "TONAL", false, 1.5, 0.65f },
    { "Bass C1", "TONAL", false, 0.62, 0.75f },
    { "Vox Ah C2", "VOICE", false, 2.2, 0.6f },
    { "Pad Cm (2 bars)", "LOOPS", true, 8, 0.55f },
    { "Top Loop (1 bar)", "LOOPS", true, 4, 0.6f },
    { "Vox Phrase (2 bars)", "VOICE", true, 8, 0.6f },
};

int expectedFrames (int index, double rate, double bpm)
{
    const auto& s = sounds[index];
    // Loops scale their beat count by 60/bpm, and one-shots ignore the tempo. For example, index
    // 11 at 48 kHz and 120 BPM gives floor(48000 * 8 * 0.5) = 192000 frames, and index 0 gives
    // floor(48000 * 0.07) = 3360.
    return (int) std::floor (rate * (s.loop ? s.seconds * 60.0 / bpm : s.seconds));
}

float peakOf (const juce::AudioBuffer<float>& b, int channel = 0)
{
    float m = 0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        m = std::max (m, std::abs (b.getSample (channel, i)));
    return m;
}

double rms (const juce::AudioBuffer<float>& b, double rate, double from, double to)
{
    // The stretch runs from `from` up to, but not including, `to`, on channel 0, and its end is
    // clamped to the buffer. The max(1, ...) below keeps an empty or reversed stretch from
    // dividing by zero, so such a stretch returns 0.
    const int i0 = (int) (from * rate), i1 = std::min (b.getNumSamples(), (int) (to * rate));
    double sum = 0;
    for (int i = i0; i < i1; ++i)
        sum += (double) b.getSample (0, i) * b.getSample (0, i);
    return std::sqrt (sum / std::max (1, i1 - i0));
}

/** Frequency of the strongest period near `expectedHz` (within -4 to +4 semitones), by normalised
    autocorrelation over `from`..`to` seconds with parabolic refinement. Normalising per lag makes
    an exponential decay cancel out. Returns 0 when the best period lies at the search edge. */
double measureHz (const juce::AudioBuffer<float>& b, double rate, double from, double to, double expectedHz)
{
    const float* x = b.getReadPointer (0);
    const double period = rate / expectedHz;
    // Factors of 0.79 and 1.26 are close to 2^(-4/12) and 2^(4/12). For 130.813 Hz at 48 kHz the
    // period is about 366.9, so lags run from 289 to 463.
    const int lo = (int) std::floor (period * 0.79), hi = (int) std::ceil (period * 1.26);
    const int start = (int) (from * rate);
    // The hi + 1 samples held back keep x[i + lag] inside the stretch for every lag tried,
    // including best + 1 during refinement.
    const int window = std::min ((int) (to * rate), b.getNumSamples()) - start - hi - 1;
    // Less than one expected period of data cannot show the period, so no frequency is reported.
    if (window < (int) period)
        return 0;

    auto ncc = [&] (int lag)
    {
        double xy = 0, xx = 0, yy = 0;
        for (int i = start; i < start + window; ++i)
        {
            xy += (double) x[i] * x[i + lag];
            xx += (double) x[i] * x[i];
            yy += (double) x[i + lag] * x[i + lag];
        }
        // The tiny constant keeps a silent window from dividing by zero; silence then scores 0.
        return xy / std::sqrt (xx * yy + 1e-30);
    };

    int best = lo;
    // A normalised correlation never falls below -1, so the first lag always replaces this start
    // value.
    double bestValue = -2;
    for (int lag = lo; lag <= hi; ++lag)
        if (const double v = ncc (lag); v > bestValue)
            bestValue = v, best = lag;
    // An edge winner has no neighbour on one side for the parabola, and the true peak may lie
    // outside the search range.
    if (best == lo || best == hi)
        return 0;

    const double a = ncc (best - 1), c = ncc (best + 1);
    // This is the vertex of the parabola through the three values at best - 1, best and best + 1.
    // It moves the period by a fraction of a sample, which stays within half a sample when best is
    // a local maximum.
    const double shift = 0.5 * (a - c) / (a - 2 * bestValue + c);
    return rate / (best + shift);
}

// A ratio of 2 gives 1200 cents and a ratio of 1 gives 0.
double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

// MIDI note 69 is 440 Hz, and each step is one semitone; note 48 gives about 130.81 Hz.
double noteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
} // namespace

TEST (BuiltinSounds, TableRowsInIndexOrder)
{
    const auto& rows = pliven::builtinSounds();
    ASSERT_EQ (rows.size(), (size_t) pliven::numBuiltinSounds);
    EXPECT_EQ (rows.capacity(), rows.size());
    for (int i = 0; i < pliven::numBuiltinSounds; ++i)
    {
        EXPECT_STREQ (rows[(size_t) i].name, sounds[i].name);
        EXPECT_STREQ (rows[(size_t) i].category, sounds[i].category) << sounds[i].name;
        EXPECT_EQ (rows[(size_t) i].isLoop, sounds[i].loop) << sounds[i].name;
    }
}

TEST (BuiltinSounds, LengthPeakChannelsAndRepeatabilityAtEveryRate)
{
    for (double rate : rates)
        for (int index = 0; index < pliven::numBuiltinSounds; ++index)
        {
            SCOPED_TRACE (std::string (sounds[index].name) + " at " + std::to_string ((int) rate) + " Hz");
            const auto audio = pliven::renderBuiltinSound (index, rate, 120.0);
            ASSERT_EQ (audio.getNumChannels(), 2);
            EXPECT_EQ (audio.getNumSamples(), expectedFrames (index, rate, 120.0));
            // The raw bytes of both channels are compared, so even sign differences of zero count.
            EXPECT_EQ (std::memcmp (audio.getReadPointer (0), audio.getReadPointer (1),
                                    sizeof (float) * (size_t) audio.getNumSamples()), 0)
                << "both channels carry the same mono signal";
            // The peak must match the table to within 1e-6, which means each sound is normalised
            // to a set level.
            EXPECT_NEAR (peakOf (audio), sounds[index].peak, 1e-6f);

            bool finite = true;
            for (int i = 0; i < audio.getNumSamples(); ++i)
                finite = finite && std::isfinite (audio.getSample (0, i));
            EXPECT_TRUE (finite);

            // Rendering twice must give identical samples, so the renderer holds no unseeded
            // randomness or leftover state.
            EXPECT_TRUE (pliventest::sameSamples (audio, pliven::renderBuiltinSound (index, rate, 120.0)))
                << "a second render gives the same samples";
        }
}

TEST (BuiltinSounds, KnownLengthsAt48k)
{
    // The expected counts follow from expectedFrames: 0.07 s and 1.5 s of one-shot, then 8, 4 and
    // 8 beats at 120 BPM, which are 4 s, 2 s and 4 s.
    EXPECT_EQ (pliven::renderBuiltinSound (0, 48000.0, 120.0).getNumSamples(), 3360);
    EXPECT_EQ (pliven::renderBuiltinSound (8, 48000.0, 120.0).getNumSamples(), 72000);
    EXPECT_EQ (pliven::renderBuiltinSound (11, 48000.0, 120.0).getNumSamples(), 4 * 48000);
    EXPECT_EQ (pliven::renderBuiltinSound (12, 48000.0, 120.0).getNumSamples(), 2 * 48000);
    EXPECT_EQ (pliven::renderBuiltinSound (13, 48000.0, 120.0).getNumSamples(), 4 * 48000);
}

TEST (BuiltinSounds, FadedSoundsEndInSilence)
{
    // Every one-shot and the pad fade to zero on their last sample, so none clicks when it ends.
    for (int index = 0; index <= 11; ++index)
    {
        const auto audio = pliven::renderBuiltinSound (index, 48000.0, 120.0);
        EXPECT_EQ (audio.getSample (0, audio.getNumSamples() - 1), 0.0f) << sounds[index].name;
    }
}

TEST (BuiltinSounds, PitchedSoundsSitOnTheirNote)
{
    struct Pitched { int index; double hz; double from, to; };
    const Pitched pitched[] = {
        { 5, 65.406, 0.1, 0.43 },   // Sub Hit C1, after its pitch drop
        { 6, 130.813, 0.03, 0.53 }, // Pluck C2
        { 8, 261.626, 0.8, 1.45 },  // Bell C3, once the modulation has died down
        { 9, 65.406, 0.05, 0.59 },  // Bass C1
        { 10, 130.813, 0.1, 2.1 },  // Vox Ah C2, over its vibrato
    };
    for (double rate : rates)
        for (const auto& p : pitched)
        {
            const auto audio = pliven::renderBuiltinSound (p.index, rate, 120.0);
            // Each window skips the onset and any pitch movement named in the table, so only the
            // settled note is measured.
            const double hz = measureHz (audio, rate, p.from, p.to, p.hz);
            ASSERT_GT (hz, 0.0) << sounds[p.index].name << " at " << rate;
            // The note must lie within 5 cents of its target at every rate.
            EXPECT_NEAR (cents (hz, p.hz), 0.0, 5.0) << sounds[p.index].name << " at " << rate << " Hz: " << hz;
        }
}

TEST (BuiltinSounds, VoxPhraseSingsItsMelodyOnePerBeat)
{
    // These are MIDI notes, one per half-second beat at 120 BPM.
    const int notes[8] = { 48, 51, 55, 53, 51, 50, 48, 48 };
    const double rate = 48000.0, beat = 0.5;
    const auto audio = pliven::renderBuiltinSound (13, rate, 120.0);
    for (int b = 0; b < 8; ++b)
    {
        // The window runs from 0.1 to 0.38 s into each beat, which skips the note's onset; the
        // tolerance is 15 cents.
        const double hz = measureHz (audio, rate, b * beat + 0.1, b * beat + 0.38, noteHz (notes[b]));
        ASSERT_GT (hz, 0.0) << "beat " << b;
        EXPECT_NEAR (cents (hz, noteHz (notes[b])), 0.0, 15.0) << "beat " << b;
    }

    // Beats 0 to 5 stop after 0.82 of a beat; the gap before the next beat is silent.
    for (int b = 0; b < 6; ++b)
        EXPECT_LT (rms (audio, rate, b * beat + 0.87 * beat, (b + 1) * beat), 0.002) << "beat " << b;
}

TEST (BuiltinSounds, VoxPhraseLastNoteSoundsOnAndFadesOutAtTheLoopPoint)
{
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        const double beat = 0.5;
        const auto audio = pliven::renderBuiltinSound (13, rate, 120.0);
        const int n = audio.getNumSamples();

        // The note of beat 6 carries through beat 7 instead of stopping at the beat line.
        const double held = rms (audio, rate, 6 * beat + 0.1, 6 * beat + 0.4);
        // Beat 7 must keep at least half the level of beat 6's note, and just before the loop end
        // at least 0.3 of it.
        EXPECT_GT (rms (audio, rate, 7 * beat + 0.05, 7 * beat + 0.4), 0.5 * held);
        EXPECT_GT (rms (audio, rate, 8 * beat - 0.06, 8 * beat - 0.05), 0.3 * held);

        // ...and fades to nothing over the last 0.05 s, so the loop wraps to its silent start
        // without a click.
        EXPECT_EQ (audio.getSample (0, 0), 0.0f);
        EXPECT_LT (std::abs (audio.getSample (0, n - 1)), 0.003f);
        EXPECT_LT (rms (audio, rate, 8 * beat - 0.005, 8 * beat), 0.1 * held);
        // The last 20 ms must be quieter than the 20 ms before them, so the level is still falling
        // at the loop point.
        EXPECT_LT (rms (audio, rate, 8 * beat - 0.02, 8 * beat), rms (audio, rate, 8 * beat - 0.05, 8 * beat - 0.03));
    }
}

TEST (BuiltinSounds, LoopsUseOneClampedTempoForAudioTempoAndBars)
{
    // A loop records the tempo it was rendered at and spans its own bars at that tempo, even when
    // the song runs far outside 60..200 BPM.
    struct Case { double bpm, tempo; };
    // Tempos below 60 are raised to 60 and tempos above 200 are lowered to 200; NaN and infinity
    // fall back to 120.
    const Case cases[] = { { 30, 60 },   { 45, 60 },   { 60, 60 },     { 120, 120 },  { 137.5, 137.5 },
                           { 200, 200 }, { 260, 200 }, { 300, 200 },   { 1000, 200 },
                           { std::numeric_limits<double>::quiet_NaN(), 120 },
                           { std::numeric_limits<double>::infinity(), 120 } };
    const struct { int index; int bars; } loops[] = { { 11, 2 }, { 12, 1 }, { 13, 2 } };
    for (const auto& c : cases)
        for (const auto& loop : loops)
        {
            SCOPED_TRACE (std::string (sounds[loop.index].name) + " at " + std::to_string (c.bpm) + " BPM");
            const auto r = pliven::renderBuiltin (loop.index, 48000.0, c.bpm);
            EXPECT_TRUE (r.valid);
            EXPECT_TRUE (r.isLoop);
            EXPECT_EQ (r.tempo, c.tempo);
            EXPECT_EQ (r.bars, loop.bars);
            EXPECT_EQ (r.audio.getNumSamples(), expectedFrames (loop.index, 48000.0, c.tempo));
            // A bar is four beats, so it lasts 240/tempo seconds. For example, 2 bars at 200 BPM
            // last 2.4 s, which is 115200 frames; the tolerance is one frame.
            EXPECT_NEAR (r.audio.getNumSamples() / 48000.0, r.bars * 240.0 / r.tempo, 1.0 / 48000.0);
        }
}

TEST (BuiltinSounds, OneShotsIgnoreTheTempo)
{
    for (int index = 0; index <= 10; ++index)
    {
        const auto r = pliven::renderBuiltin (index, 48000.0, 300.0);
        EXPECT_FALSE (r.isLoop);
        EXPECT_EQ (r.bars, 0);
        // A one-shot rendered at 300 BPM is compared with the same one-shot rendered at 90 BPM,
        // and the samples must be identical.
        EXPECT_TRUE (pliventest::sameSamples (r.audio, pliven::renderBuiltinSound (index, 48000.0, 90.0))) << sounds[index].name;
    }
}

TEST (BuiltinSounds, TopLoopDropsWhatRunsPastItsEnd)
{
    // At 200 BPM the last shaker hit runs 0.045 s past the 1.2 s loop; the cut-off part is not
    // wrapped onto the start, which holds only the first shaker hit (gain 0.4) until the next one.
    const double rate = 48000.0;
    const auto loop = pliven::renderBuiltinSound (12, rate, 200.0);
    const auto shaker = pliven::renderBuiltinSound (3, rate, 200.0);
    // One bar at 200 BPM is 240/200 = 1.2 s, which is 57600 frames at 48 kHz.
    ASSERT_EQ (loop.getNumSamples(), (int) (1.2 * rate));

    // The loudest shaker sample is the reference point, so the gain ratio is taken where rounding
    // matters least.
    int reference = 0;
    for (int i = 0; i < shaker.getNumSamples(); ++i)
        if (std::abs (shaker.getSample (0, i)) > std::abs (shaker.getSample (0, reference)))
            reference = i;
    const double gain = loop.getSample (0, reference) / (double) shaker.getSample (0, reference);
    EXPECT_GT (gain, 0.0);
    // Over the first 2160 samples, the loop must equal the scaled shaker alone; any wrapped tail
    // would add to it here.
    for (int i = 0; i < (int) (0.045 * rate); ++i)
        ASSERT_NEAR (loop.getSample (0, i), gain * shaker.getSample (0, i), 2e-6) << "sample " << i;
}

TEST (BuiltinSounds, OutOfRangeIndexGivesShortSilence)
{
    // The table has 14 sounds, so 14 is one past the last index; INT_MIN is also tested.
    for (int index : { -1, 14, 1000, std::numeric_limits<int>::min() })
        for (double rate : rates)
        {
            const auto r = pliven::renderBuiltin (index, rate, 120.0);
            EXPECT_FALSE (r.valid);
            EXPECT_FALSE (r.isLoop);
            ASSERT_EQ (r.audio.getNumChannels(), 2);
            // The short silence is 0.05 s long: 2205, 2400 or 4800 frames, depending on the rate.
            EXPECT_EQ (r.audio.getNumSamples(), (int) (rate * 0.05));
            EXPECT_EQ (peakOf (r.audio, 0), 0.0f);
            EXPECT_EQ (peakOf (r.audio, 1), 0.0f);
        }
}

TEST (BuiltinSounds, AbsurdRatesNeverCrash)
{
    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity() })
    {
        const auto audio = pliven::renderBuiltinSound (8, rate, 120.0);
        EXPECT_EQ (audio.getNumChannels(), 2);
        // A zero, negative, NaN or infinite rate yields 16 silent frames on two channels.
        EXPECT_EQ (audio.getNumSamples(), 16);
        EXPECT_EQ (peakOf (audio), 0.0f);
    }

    // Tiny rates still give finite audio of at least 16 frames; huge ones are capped.
    for (double rate : { 1.0, 100.0, 8000.0 })
        for (int index = 0; index < pliven::numBuiltinSounds; ++index)
        {
            const auto audio = pliven::renderBuiltinSound (index, rate, 120.0);
            EXPECT_GE (audio.getNumSamples(), 16);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (0, i))) << index << " at " << rate;
        }
    // A huge rate is capped at 768000, so the 0.07 s click has 53760 frames.
    EXPECT_EQ (pliven::renderBuiltinSound (0, 1.0e12, 120.0).getNumSamples(), (int) (768000 * 0.07));
}

TEST (BuiltinSounds, ListeningSet)
{
    // All fourteen as WAV files under the build directory, for a listen by ear.
    const juce::File folder = juce::File (PLIVEN_BUILD_DIR).getChildFile ("listening").getChildFile ("builtin-sounds");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    juce::WavAudioFormat wav;
    for (int index = 0; index < pliven::numBuiltinSounds; ++index)
    {
        const auto audio = pliven::renderBuiltinSound (index, 48000.0, 120.0);
        // The index is padded to two digits so the files sort in table order.
        const auto name = juce::String (index).paddedLeft ('0', 2) + " "
                          + juce::File::createLegalFileName (pliven::builtinSounds()[(size_t) index].name) + ".wav";
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr) << file.getFullPathName();
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
        writer.reset();
        // A file longer than the 44-byte canonical WAV header shows that audio was written after
        // it.
        EXPECT_GT (file.getSize(), 44);
    }
}

} // namespace builtinsoundstest
