/*
 * Checks the key functions against synthetic audio built here: rotated pitch profiles for
 * estimateKey, rendered scales, chord progressions, melodies and drum loops for detectKey, and
 * pairs of keys for keyShift. Keys are numbered 0 to 11 for major and 12 to 23 for the minor on
 * the same tonic, with -1 for no key. Each generator only adds into a float buffer it sized
 * itself, so every case renders a fresh signal and passes the same rate it was rendered at. A
 * confidence of 0.6 is the bar the detection tests hold results to.
 */
#include "KeyDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace keydetectiontest
{

using pliven::detectKey;
using pliven::estimateKey;
using pliven::keyShift;

namespace
{
constexpr double twoPi = 6.283185307179586;
// Weights by semitone above the tonic; the first test rotates each profile onto every tonic to
// build a chroma.
constexpr float majorProfile[12] = { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f };
constexpr float minorProfile[12] = { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f };
// Labels for failure messages, indexed by key % 12.
const char* const tonicNames[12] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

/** Key numbers by name, as a musician reads them. */
enum Key
{
    C = 0, Db = 1, D = 2, Eb = 3, E = 4, F = 5, Gb = 6, G = 7, Ab = 8, A = 9, Bb = 10, B = 11,
    // A minor key is its tonic plus 12, so Am is 9 + 12 = 21; only the minors the tests use are
    // named.
    Cm = 12, Dbm = 13, Dm = 14, Em = 16, Fm = 17, Gm = 19, Am = 21, Bm = 23, none = -1
};

// A fixed sequence of pseudo-random samples, so each seed gives the same drum loop on every run.
struct Noise
{
    uint32_t state = 1;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits times 2^-23 lie in [0, 2), so the result lies in [-1, 1).
        return (float) ((state >> 8) * (1.0 / 8388608.0)) - 1.0f;
    }
};

/** A note of `harmonics` partials falling as 1/h^tilt, with short fades, added into the signal. */
void addHarmonicNote (std::vector<float>& signal, double rate, double start, double duration, int midi, double gain,
                      int harmonics, double tilt)
{
    // MIDI note 69 is 440 Hz and each step is a semitone, so note 60 is about 261.6 Hz.
    const double hz = 440.0 * std::pow (2.0, (midi - 69) / 12.0);
    const int64_t first = (int64_t) (start * rate), count = (int64_t) (duration * rate);
    // A note running past the end of the buffer is cut short rather than written out of range.
    for (int64_t i = 0; i < count && first + i < (int64_t) signal.size(); ++i)
    {
        const double t = (double) i / rate;
        // A 10 ms rise and a 20 ms fall avoid clicks; 5 ms into a note the factor is 0.5.
        const double fade = std::min (1.0, t / 0.01) * std::min (1.0, (duration - t) / 0.02);
        double v = 0.0;
        // Partials at or above 0.45 of the rate are left out; at 44100 Hz nothing reaches 19845
        // Hz.
        for (int h = 1; h <= harmonics && h * hz < 0.45 * rate; ++h)
            v += std::sin (twoPi * h * hz * t) / std::pow (h, tilt);
        signal[(size_t) (first + i)] += (float) (gain * fade * v);
    }
}

/** A note with four harmonics falling as 1/h², added into the signal. */
void addNote (std::vector<float>& signal, double rate, double start, double duration, int midi, double gain)
{
    addHarmonicNote (signal, rate, start, duration, midi, gain, 4, 2.0);
}

/** The scale of the key up one octave, its tonic triad over the tonic in the bass, the
    dominant (with the leading note) and the tonic again: about six seconds. */
std::vector<float> scaleAndChords (int key, double rate)
{
    // Key 14 (Dm) gives tonic 2 and the minor scale.
    const bool minor = key >= 12;
    const int tonic = key % 12;
    const int majorScale[8] = { 0, 2, 4, 5, 7, 9, 11, 12 }, minorScale[8] = { 0, 2, 3, 5, 7, 8, 11, 12 };
    // The notes last 8 × 0.3 + 2.0 + 0.6 + 0.8 = 5.8 s, so the last one fades before the buffer
    // ends.
    std::vector<float> signal ((size_t) (6.0 * rate), 0.0f);
    double position = 0.0;
    for (int i = 0; i < 8; ++i, position += 0.3)
        addNote (signal, rate, position, 0.3, 60 + tonic + (minor ? minorScale[i] : majorScale[i]), 0.3);
    const int third = minor ? 3 : 4;
    for (int interval : { 0, third, 7 })
        addNote (signal, rate, position, 2.0, 60 + tonic + interval, 0.2);
    // The tonic an octave below the triad, so the bass names the key.
    addNote (signal, rate, position, 2.0, 48 + tonic, 0.25);
    position += 2.0;
    // From 48 + tonic: the fifth, the leading note and the second an octave up, i.e. the dominant
    // triad.
    for (int interval : { 7, 11, 14 })
        addNote (signal, rate, position, 0.6, 48 + tonic + interval, 0.2);
    position += 0.6;
    // Closes on the tonic triad with its octave.
    for (int interval : { 0, third, 7, 12 })
        addNote (signal, rate, position, 0.8, 48 + tonic + interval, 0.2);
    return signal;
}

/** What a key test plays, on bright tones (twelve harmonics falling as 1/h^0.7) or pure ones:
    chords of a progression (triads by scale degree, a second each, in close position from G3 up
    over the root from E2 up), a bass line of each chord's root and fifth in the second octave
    under softer chords, or a single line (scale degrees from the tonic in the fourth octave, a
    quarter second each). In minor the seventh is raised. */
struct Phrase
{
    enum Texture { chords, bassUnderChords, line, pureLine } texture;
    int key;
    std::vector<int> degrees;

    std::vector<float> render (double rate) const
    {
        const int tonic = key % 12;
        const int majorScale[7] = { 0, 2, 4, 5, 7, 9, 11 }, minorScale[7] = { 0, 2, 3, 5, 7, 8, 11 };
        // Degrees count from 0 on the tonic; d + 2 and d + 4 are the third and fifth of the triad
        // on d.
        const auto pitchClass = [&] (int degree) { return (tonic + (key >= 12 ? minorScale : majorScale)[degree % 7]) % 12; };
        // The lowest MIDI pitch at or above floor with class pc: floor 55, pc 0 gives 55 + ((-55 %
        // 12) + 12) % 12 = 55 + 5 = 60.
        const auto lowestFrom = [] (int floor, int pc) { return floor + ((pc - floor) % 12 + 12) % 12; };
        const double step = texture == line || texture == pureLine ? 0.25 : 1.0;
        // Half a second is added after the last step for the fades.
        std::vector<float> signal ((size_t) (((double) degrees.size() * step + 0.5) * rate), 0.0f);
        for (size_t i = 0; i < degrees.size(); ++i)
        {
            const double at = (double) i * step;
            const int d = degrees[i];
            if (texture == line || texture == pureLine)
            {
                // Degree 7 is the tonic an octave up; degree -1 takes octave -1 and index 6, so in
                // C major it is 60 - 12 + 11 = 59, the leading note below the tonic.
                const int octave = d >= 0 ? d / 7 : -1;
                const int pitch = 60 + tonic + 12 * octave + (key >= 12 ? minorScale : majorScale)[d - 7 * octave];
                // Twelve harmonics for a bright line, one for a pure sine.
                addHarmonicNote (signal, rate, at, step, pitch, 0.3, texture == line ? 12 : 1, 0.7);
                continue;
            }
            const bool bass = texture == bassUnderChords;
            for (int third = 0; third < 3; ++third)
                addHarmonicNote (signal, rate, at, step, lowestFrom (55, pitchClass (d + 2 * third)), bass ? 0.08 : 0.15, 12, 0.7);
            if (bass)
            {
                // Root from C2 up for the first half of the step, then the fifth above it.
                const int root = lowestFrom (36, pitchClass (d));
                addHarmonicNote (signal, rate, at, 0.5 * step, root, 0.25, 12, 0.7);
                // The interval is 7 semitones except where the triad's fifth is diminished: degree
                // 6 in C major gives B to F, (5 - 11 + 12) % 12 = 6.
                addHarmonicNote (signal, rate, at + 0.5 * step, 0.5 * step, root + (pitchClass (d + 4) - pitchClass (d) + 12) % 12, 0.25, 12, 0.7);
            }
            else
                addHarmonicNote (signal, rate, at, step, lowestFrom (40, pitchClass (d)), 0.15, 12, 0.7);
        }
        return signal;
    }
};

/** Eight seconds of a drum loop: pitch-swept kicks, noise snares and hats. */
std::vector<float> drumLoop (double rate, uint32_t seed)
{
    // Sixteen half-second beats fill the eight seconds.
    std::vector<float> signal ((size_t) (8.0 * rate), 0.0f);
    Noise noise { seed };
    for (int beat = 0; beat < 16; ++beat)
    {
        const int64_t at = (int64_t) (beat * 0.5 * rate);
        // Even beats are kicks, odd beats snares; hats fall on every beat and half beat.
        if (beat % 2 == 0)
        {
            double phase = 0.0;
            for (int64_t i = 0; i < (int64_t) (0.4 * rate); ++i)
            {
                const double t = (double) i / rate;
                // Frequency falls from 120 Hz toward 50 Hz with a 30 ms time constant;
                // accumulating phase keeps the sweep free of jumps.
                phase += twoPi * (50.0 + 70.0 * std::exp (-t / 0.03)) / rate;
                signal[(size_t) (at + i)] += (float) (0.8 * std::exp (-t / 0.12) * std::sin (phase));
            }
        }
        else
        {
            // A two-pole resonator near 2000 Hz, its width set by r, turns the noise into a snare
            // body: y = x + 2r cos(w) y1 − r² y2.
            const double r = std::exp (-twoPi * 1500.0 / rate), c1 = 2.0 * r * std::cos (twoPi * 2000.0 / rate);
            double y1 = 0.0, y2 = 0.0;
            for (int64_t i = 0; i < (int64_t) (0.25 * rate); ++i)
            {
                const double y = noise.next() + c1 * y1 - r * r * y2;
                y2 = y1;
                y1 = y;
                signal[(size_t) (at + i)] += (float) (0.1 * y * std::exp (-(double) i / rate / 0.06));
            }
        }
        for (int half = 0; half < 2; ++half)
        {
            const int64_t hat = at + (int64_t) (half * 0.25 * rate);
            float previous = 0.0f;
            for (int64_t i = 0; i < (int64_t) (0.05 * rate); ++i)
            {
                const float x = noise.next();
                // The difference of successive noise samples removes low frequencies, leaving a
                // bright hiss that decays in about 15 ms.
                signal[(size_t) (hat + i)] += 0.3f * (x - previous) * (float) std::exp (-(double) i / rate / 0.015);
                previous = x;
            }
        }
    }
    return signal;
}
} // namespace

TEST (EstimateKey, AProfileOnItsTonicIsItsOwnKeyWithScoreOne)
{
    for (int key = 0; key < 24; ++key)
    {
        float chroma[12];
        for (int degree = 0; degree < 12; ++degree)
            chroma[(key + degree) % 12] = (key < 12 ? majorProfile : minorProfile)[degree];
        float score = 0.0f;
        EXPECT_EQ (estimateKey (chroma, &score), key);
        EXPECT_NEAR (score, 1.0f, 1e-5f) << key;
        EXPECT_EQ (estimateKey (chroma), key) << "the score is optional";
    }
}

TEST (EstimateKey, AnEmptyOrBrokenChromaHasNoKey)
{
    // The score starts at 5 to show that a failed estimate resets it to 0.
    const float zeros[12] = {};
    float score = 5.0f;
    EXPECT_EQ (estimateKey (zeros, &score), -1);
    EXPECT_EQ (score, 0.0f);

    float tiny[12] = {};
    tiny[4] = 0.0000009f;
    // 9e-7 sits just under the 0.000001 floor.
    EXPECT_EQ (estimateKey (tiny, &score), -1) << "sums under 0.000001 are empty";

    float broken[12] = { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 };
    // A single NaN bin rejects the whole chroma, not only that bin.
    broken[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (estimateKey (broken, &score), -1);
    EXPECT_EQ (score, 0.0f);
}

TEST (DetectKey, AllTwentyFourKeysAreRecognised)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        for (int key = 0; key < 24; ++key)
        {
            float confidence = 0.0f;
            EXPECT_EQ (detectKey (scaleAndChords (key, rate), rate, confidence), key)
                << tonicNames[key % 12] << (key >= 12 ? " minor" : " major") << " at " << rate;
            // Sample analysis keeps a key only from a confidence of 0.6.
            EXPECT_GE (confidence, 0.6f) << key;
        }
    }
    float confidence = 0.0f;
    // One more rate, for a high-rate input.
    EXPECT_EQ (detectKey (scaleAndChords (Am, 96000.0), 96000.0, confidence), Am);
}

TEST (DetectKey, HarmonicsOfBrightNotesDoNotMoveTheKeyAFifthUp)
{
    // A note's 3rd and 6th harmonics sound its fifth and its 5th its major third. Counted as
    // notes, they called each of these bright phrases in the key a fifth up (in minor, the
    // major key on the dominant). Pure tones have no harmonics, and their key stays.
    const std::vector<int> oneTwoFiveOne { 0, 1, 4, 0 }, oneSixFourFiveOne { 0, 5, 3, 4, 0 };
    // The tune dips to -1, the leading note under the tonic, and climbs to 7, the octave.
    const std::vector<int> tune { 0, 2, 4, 2, 0, 4, 3, 1, 0, 4, 5, 4, 3, 2, 1, 0, 4, 7, 6, 4, 3, 1, -1, 0 };
    struct Case { const char* what; Phrase phrase; };
    for (const auto& [what, phrase] : {
             Case { "I-ii-V-I chords in B major (was F# major)", { Phrase::chords, B, oneTwoFiveOne } },
             Case { "i-ii-V-i chords in C# minor (was Ab major)", { Phrase::chords, Dbm, oneTwoFiveOne } },
             Case { "single line in C major (was G major)", { Phrase::line, C, tune } },
             Case { "single line in C# minor (was Ab minor)", { Phrase::line, Dbm, tune } },
             Case { "bass line under C-Am-F-G-C (was G major)", { Phrase::bassUnderChords, C, oneSixFourFiveOne } },
             Case { "pure-tone melody in G major", { Phrase::pureLine, G, tune } },
             Case { "pure-tone melody in F minor", { Phrase::pureLine, Fm, tune } } })
    {
        float confidence = 0.0f;
        // Each phrase must be read in the key it was rendered in.
        EXPECT_EQ (detectKey (phrase.render (48000.0), 48000.0, confidence), phrase.key) << what;
        EXPECT_GE (confidence, 0.6f) << what;
    }
}

TEST (DetectKey, PercussionAloneIsBelowTheConfidenceOfAKey)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (uint32_t seed : { 1u, 2u, 3u })
        {
            // Confidence starts at 1 so the check sees it lowered; the returned key is not
            // checked.
            float confidence = 1.0f;
            detectKey (drumLoop (rate, seed), rate, confidence);
            EXPECT_LT (confidence, 0.6f) << "drums at " << rate << ", seed " << seed;
        }
}

TEST (DetectKey, TooShortOrSilentInputHasNoKey)
{
    // At 11025 Hz nothing is decimated: 2047 samples are too short, 2048 give no block.
    for (size_t length : { 0, 100, 2047, 2048 })
    {
        std::vector<float> signal (length);
        for (size_t i = 0; i < length; ++i)
            signal[i] = 0.5f * (float) std::sin (twoPi * 440.0 * (double) i / 11025.0);
        float confidence = 1.0f;
        EXPECT_EQ (detectKey (signal, 11025.0, confidence), -1) << length;
        EXPECT_EQ (confidence, 0.0f) << length;
    }
    float confidence = 1.0f;
    // Three seconds of zeros at a normal rate.
    EXPECT_EQ (detectKey (std::vector<float> (48000 * 3, 0.0f), 48000.0, confidence), -1) << "silence";
    EXPECT_EQ (confidence, 0.0f);
    // A rate of 0 returns no key even for a valid signal.
    EXPECT_EQ (detectKey (scaleAndChords (C, 48000.0), 0.0, confidence), -1) << "no rate";
}

TEST (DetectKey, BadSamplesDoNotSpoilTheRest)
{
    const double rate = 48000.0;
    auto signal = scaleAndChords (G, rate);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e-40f };
    // Every 9973 samples a run of 50 bad values replaces the signal, cycling NaN, +inf, -inf and
    // the subnormal 1e-40.
    for (size_t i = 0; i < signal.size(); i += 9973)
        for (size_t j = 0; j < 50 && i + j < signal.size(); ++j)
            signal[i + j] = bad[(i / 9973) % 4];
    float confidence = 0.0f;
    EXPECT_EQ (detectKey (signal, rate, confidence), G);
    EXPECT_TRUE (std::isfinite (confidence));
    EXPECT_GE (confidence, 0.6f);
}

TEST (KeyShift, NamedTranspositions)
{
    struct Case { int sample, song, shift; };
    for (auto [sample, song, shift] : {
             // The shift moves the sample onto the song's tonic, a relative minor counting as the
             // same: Am onto C is 0, C onto G is -5 rather than +7, and C onto Gb is +6, not -6;
             // an invalid key on either side gives 0.
             Case { Am, C, 0 },   Case { C, G, -5 },   Case { C, Gb, 6 },  Case { C, F, 5 },
             Case { G, C, 5 },    Case { D, C, -2 },   Case { Em, G, 0 },  Case { Cm, Eb, 0 },
             Case { Am, Dm, 5 },  Case { Bm, D, 0 },   Case { Fm, Ab, 0 }, Case { Gb, C, 6 },
             Case { B, C, 1 },    Case { C, B, -1 },   Case { none, C, 0 }, Case { C, none, 0 },
             Case { none, none, 0 }, Case { 24, C, 0 }, Case { C, 99, 0 } })
        EXPECT_EQ (keyShift (sample, song), shift) << sample << " onto " << song;
}

TEST (KeyShift, EveryPairLandsOnTheSongsTonicWithTheSmallestShift)
{
    // A minor key maps to its relative major: Am is 21, and (21 + 3) % 12 = 0, C.
    const auto relativeMajor = [] (int key) { return key < 12 ? key : (key + 3) % 12; };
    for (int sample = 0; sample < 24; ++sample)
    {
        for (int song = 0; song < 24; ++song)
        {
            const int shift = keyShift (sample, song);
            // The range -5 to 6 holds each of the twelve transpositions exactly once, so the
            // smallest shift is unique.
            EXPECT_GE (shift, -5);
            EXPECT_LE (shift, 6);
            // The double modulo keeps negative sums in 0 to 11: C shifted by -5 gives 7, G.
            EXPECT_EQ (((relativeMajor (sample) + shift) % 12 + 12) % 12, relativeMajor (song))
                << sample << " onto " << song;
        }
    }
}

} // namespace keydetectiontest
