#include "PitchTrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace pitchtracktest
{

using pliven::findPitchMarks;
using pliven::trackPitch;

namespace
{
constexpr double twoPi = 6.283185307179586;

double midiNote (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }

/** A tone of `seconds` with the given harmonic weights (fundamental first), after `silence`
    seconds of silence and followed by as much silence again. */
std::vector<float> tone (double rate, double hz, double seconds, double silence = 0.0,
                         std::vector<double> harmonics = { 0.5 })
{
    const size_t lead = (size_t) (silence * rate), length = (size_t) (seconds * rate);
    std::vector<float> signal (lead + length + lead, 0.0f);
    for (size_t i = 0; i < length; ++i)
    {
        double v = 0.0;
        for (size_t h = 0; h < harmonics.size(); ++h)
            v += harmonics[h] * std::sin (twoPi * hz * (double) (h + 1) * (double) i / rate);
        signal[lead + i] = (float) v;
    }
    return signal;
}

/** Entries of a track that are voiced. */
int voicedEntries (const std::vector<float>& track)
{
    return (int) std::count_if (track.begin(), track.end(), [] (float p) { return p >= 0.0f; });
}
} // namespace

TEST (TrackPitch, HopAndLengthFollowTheRate)
{
    struct Case { double rate; int hop; size_t entries; };
    // One second of silence: E analysis samples, E / h frames plus one.
    for (auto [rate, hop, entries] : { Case { 48000.0, 240, 201 }, Case { 44100.0, 220, 201 },
                                       Case { 96000.0, 480, 201 }, Case { 8000.0, 40, 201 } })
    {
        int h = 0;
        std::vector<float> track { 1.0f, 2.0f };
        trackPitch (std::vector<float> ((size_t) rate, 0.0f), rate, h, track);
        EXPECT_EQ (h, hop) << rate;
        EXPECT_EQ (track.size(), entries) << rate;
        EXPECT_EQ (voicedEntries (track), 0) << "silence at " << rate;
    }
}

TEST (TrackPitch, ShorterThanWindowAndLagIsUnvoiced)
{
    // At 48 kHz the window (25 ms) and the longest lag (20 ms) need 2160 input samples.
    int hop = 0;
    std::vector<float> track;
    auto shortTone = tone (48000.0, 220.0, 2100.0 / 48000.0);
    trackPitch (shortTone, 48000.0, hop, track);
    EXPECT_EQ (hop, 240);
    EXPECT_EQ (voicedEntries (track), 0);
    EXPECT_FALSE (track.empty());

    trackPitch ({}, 48000.0, hop, track);
    EXPECT_EQ (track.size(), 1u);
    EXPECT_EQ (track[0], -1.0f);
}

TEST (TrackPitch, CleanTonesAreTrackedWithinATenthOfASemitone)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (double hz : { 55.0, 82.41, 146.83, 220.0, 392.0, 523.25, 783.99, 1000.0 })
        {
            int hop = 0;
            std::vector<float> track;
            trackPitch (tone (rate, hz, 1.0, 0.2), rate, hop, track);
            // The whole tone, away from its edges (one window), is voiced at its pitch.
            const size_t first = (size_t) ((0.2 + 0.03) * rate / hop), last = (size_t) ((1.2 - 0.03) * rate / hop);
            for (size_t k = first; k <= last; ++k)
                ASSERT_NEAR (track[k], midiNote (hz), 0.1) << hz << " Hz at " << rate << ", entry " << k;
            // The silence around it is unvoiced.
            EXPECT_EQ (track[2], -1.0f);
            EXPECT_EQ (track.back(), -1.0f);
        }
    }
}

TEST (TrackPitch, AStrongSecondHarmonicDoesNotMakeOctaveJumps)
{
    // A weak fundamental under a strong octave, and a slide over an octave.
    const double rate = 48000.0;
    int hop = 0;
    std::vector<float> track;
    trackPitch (tone (rate, 110.0, 1.5, 0.0, { 0.15, 0.5, 0.2 }), rate, hop, track);
    for (size_t k = 10; k + 10 < track.size(); ++k)
        ASSERT_NEAR (track[k], midiNote (110.0), 0.1) << k;

    std::vector<float> slide ((size_t) (2.0 * rate));
    double phase = 0.0;
    for (size_t i = 0; i < slide.size(); ++i)
    {
        const double hz = 150.0 * std::pow (2.0, (double) i / (double) slide.size()); // 150 to 300 Hz
        phase += twoPi * hz / rate;
        slide[i] = (float) (0.4 * std::sin (phase) + 0.2 * std::sin (2.0 * phase));
    }
    trackPitch (slide, rate, hop, track);
    for (size_t k = 10; k + 10 < track.size(); ++k)
    {
        const double expected = midiNote (150.0) + 12.0 * (double) (k * hop) / (double) slide.size();
        ASSERT_NEAR (track[k], expected, 0.3) << k;
        ASSERT_LT (std::abs (track[k] - track[k - 1]), 0.3f) << "no jump at " << k;
    }
}

TEST (TrackPitch, ShortBurstsAndQuietTailsAreUnvoiced)
{
    const double rate = 48000.0;
    int hop = 0;
    std::vector<float> track;

    // A 10 ms blip between silences is too short to be a note; 100 ms is one.
    trackPitch (tone (rate, 330.0, 0.01, 0.3), rate, hop, track);
    EXPECT_EQ (voicedEntries (track), 0);
    trackPitch (tone (rate, 330.0, 0.1, 0.3), rate, hop, track);
    EXPECT_GE (voicedEntries (track), 15);

    // The same tone 48 dB down (under 1.2 % of the loudest frame) is pushed to unvoiced.
    auto loudThenQuiet = tone (rate, 330.0, 1.0);
    for (size_t i = loudThenQuiet.size() / 2; i < loudThenQuiet.size(); ++i)
        loudThenQuiet[i] *= 0.004f;
    trackPitch (loudThenQuiet, rate, hop, track);
    EXPECT_NEAR (track[track.size() / 4], midiNote (330.0), 0.1);
    for (size_t k = track.size() / 2 + 10; k < track.size(); ++k)
        ASSERT_EQ (track[k], -1.0f) << k;

    // Noise has no pitch.
    std::vector<float> noise ((size_t) rate);
    uint32_t state = 7;
    for (auto& x : noise)
    {
        state = state * 1664525u + 1013904223u;
        x = 0.3f * ((float) ((state >> 8) * (1.0 / 8388608.0)) - 1.0f);
    }
    trackPitch (noise, rate, hop, track);
    EXPECT_LT (voicedEntries (track), (int) track.size() / 20);
}

TEST (TrackPitch, BadSamplesCountAsSilence)
{
    const double rate = 48000.0;
    auto signal = tone (rate, 220.0, 1.0);
    for (size_t i = 20000; i < 20100; ++i)
        signal[i] = i % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    int hop = 0;
    std::vector<float> track;
    trackPitch (signal, rate, hop, track);
    for (float p : track)
        ASSERT_TRUE (std::isfinite (p));
    EXPECT_NEAR (track[40], midiNote (220.0), 0.1);
    EXPECT_NEAR (track[160], midiNote (220.0), 0.1);
}

TEST (FindPitchMarks, ShortSamplesAndEmptyTracksGetEvenUnvoicedMarks)
{
    struct Case { size_t frames; double rate; bool emptyTrack; std::vector<int32_t> marks; };
    for (const auto& c : { Case { 50, 48000.0, false, { 0 } }, Case { 63, 1000.0, false, { 0, 8, 16, 24, 32, 40, 48, 56 } },
                           Case { 1000, 48000.0, true, { 0, 240, 480, 720, 960 } }, Case { 0, 48000.0, true, {} } })
    {
        std::vector<float> mono (c.frames, 0.1f);
        std::vector<float> track = c.emptyTrack ? std::vector<float> {} : std::vector<float> { 60.0f, 60.0f };
        std::vector<int32_t> marks { 99 };
        std::vector<uint8_t> voiced { 1 };
        findPitchMarks (mono, c.rate, track, 240, marks, voiced);
        EXPECT_EQ (marks, c.marks) << c.frames;
        EXPECT_EQ (voiced, std::vector<uint8_t> (c.marks.size(), 0)) << c.frames;
    }
}

TEST (FindPitchMarks, OneMarkPerPeriodThroughAVoicedTone)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (double hz : { 110.0, 220.0, 440.0 })
        {
            const auto signal = tone (rate, hz, 1.0, 0.25);
            int hop = 0;
            std::vector<float> track;
            trackPitch (signal, rate, hop, track);
            std::vector<int32_t> marks;
            std::vector<uint8_t> voiced;
            findPitchMarks (signal, rate, track, hop, marks, voiced);

            ASSERT_EQ (marks.size(), voiced.size());
            ASSERT_GE (marks.size(), 2u);
            EXPECT_EQ (marks.front(), 0);
            EXPECT_EQ (voiced.front(), 0);
            EXPECT_EQ (marks.back(), (int32_t) signal.size() - 1);
            for (size_t i = 1; i < marks.size(); ++i)
                ASSERT_GT (marks[i], marks[i - 1]) << "marks rise";

            const double period = rate / hz;
            const size_t lead = (size_t) (0.25 * rate);
            int voicedCount = 0, onCrest = 0;
            for (size_t i = 0; i < marks.size(); ++i)
            {
                if (! voiced[i])
                    continue;
                ++voicedCount;
                // Voiced stretches reach half a track hop beyond the voiced entries.
                ASSERT_GE (marks[i], (int32_t) lead - hop / 2);
                // The run's anchor sits on the main peak (crest or trough, whichever is larger),
                // within 2 % of a period.
                const double phase = std::fmod ((double) (marks[i] - (int32_t) lead) / period + 1.0, 1.0);
                onCrest += (std::abs (phase - 0.25) < 0.02 || std::abs (phase - 0.75) < 0.02) ? 1 : 0;
                // Inside the tone each mark is one period after the one before, to the nearest
                // frame at 48 kHz (20 µs); the stretch's ends reach into the silence.
                const int32_t toneEnd = (int32_t) (lead + (size_t) rate);
                if (i > 0 && voiced[i - 1] && marks[i - 1] >= (int32_t) lead && marks[i] < toneEnd)
                {
                    EXPECT_NEAR ((double) (marks[i] - marks[i - 1]), period, std::max (1.0, rate / 48000.0)) << hz << " Hz at " << rate;
                }
            }
            EXPECT_GE (onCrest, 1) << hz << " Hz at " << rate;
            // The tone's second is covered, but for its edges.
            EXPECT_GT (voicedCount, (int) (0.9 * hz)) << hz << " Hz at " << rate;
            EXPECT_LE (voicedCount, (int) (1.0 * hz) + 8) << hz << " Hz at " << rate;

            // The silence around the tone has unvoiced marks about 5 ms apart.
            EXPECT_NEAR ((double) marks[1], 0.005 * rate, 0.002 * rate);
        }
    }
}

TEST (FindPitchMarks, AVoicedStretchShorterThanTwoAndAHalfPeriodsHasNoVoicedMarks)
{
    const double rate = 48000.0;
    const auto signal = tone (rate, 100.0, 1.0); // period 480 frames
    std::vector<float> track (201, -1.0f);
    track[50] = track[51] = (float) midiNote (100.0); // a stretch of 480 frames: one period
    std::vector<int32_t> marks;
    std::vector<uint8_t> voiced;
    findPitchMarks (signal, rate, track, 240, marks, voiced);
    EXPECT_EQ (std::count (voiced.begin(), voiced.end(), 1), 0);
    EXPECT_EQ (marks.front(), 0);
    EXPECT_EQ (marks.back(), (int32_t) signal.size() - 1);

    std::fill (track.begin() + 50, track.begin() + 60, (float) midiNote (100.0)); // 2400 frames: five periods
    findPitchMarks (signal, rate, track, 240, marks, voiced);
    EXPECT_GE (std::count (voiced.begin(), voiced.end(), 1), 4);
}

TEST (FindPitchMarks, BadSamplesGiveOrderedFiniteMarks)
{
    const double rate = 48000.0;
    auto signal = tone (rate, 220.0, 1.0);
    int hop = 0;
    std::vector<float> track;
    trackPitch (signal, rate, hop, track);
    for (size_t i = 12000; i < 12050; ++i)
        signal[i] = std::numeric_limits<float>::quiet_NaN();
    std::vector<int32_t> marks;
    std::vector<uint8_t> voiced;
    findPitchMarks (signal, rate, track, hop, marks, voiced);
    ASSERT_GE (marks.size(), 100u);
    for (size_t i = 1; i < marks.size(); ++i)
        ASSERT_GT (marks[i], marks[i - 1]);
    EXPECT_EQ (marks.back(), (int32_t) signal.size() - 1);
    // A bad hop reads as no track.
    findPitchMarks (signal, rate, track, 0, marks, voiced);
    EXPECT_EQ (std::count (voiced.begin(), voiced.end(), 1), 0);
}

} // namespace pitchtracktest
