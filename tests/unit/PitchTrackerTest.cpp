/*
 * Exercises the pitch tracker by pushing synthetic sine tones, silence, seeded noise and
 * non-finite samples one at a time with an explicit sample clock. After each push it reads the
 * tracker's public state: the pitch as a MIDI note (or -1 when unvoiced), the confidence, the
 * chroma weights, the recent-frame count and the timed history behind pitchAt. Expected notes and
 * analysis timing come from the tracker's own fields, so every check follows the rate that was
 * prepared.
 */
#include "PitchTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace pitchtrackertest
{

using pliven::PitchTracker;

namespace
{
// A full turn in radians, used for the phase of every generated sine.
constexpr double twoPi = 6.283185307179586;

// A4 at 440 Hz is note 69, with twelve notes per octave: 880 Hz gives 69 + 12 * 1 = 81, and 220 Hz
// gives 57.
double midiNote (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }

// A seeded generator, so the white-noise check feeds the same samples on every run.
struct Noise
{
    uint32_t state = 0x9e3779b9u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        // Takes the top 24 bits of the state (0 to 16777215), scales them by 1/2^23 into [0, 2),
        // then shifts the result to [-1, 1).
        return (float) ((state >> 8) * (1.0 / 8388608.0)) - 1.0f;
    }
};

/** Pushes `seconds` of a sine (amplitude a) starting at the tracker's clock `clock`. */
void pushTone (PitchTracker& tracker, int64_t& clock, double rate, double hz, double seconds, float a = 0.5f)
{
    // The sample count truncates: 0.3 s at 48000 Hz gives 14400 samples. The phase comes from the
    // absolute clock, so consecutive calls join without a phase jump.
    const int64_t n = (int64_t) (seconds * rate);
    for (int64_t i = 0; i < n; ++i, ++clock)
        tracker.push (a * (float) std::sin (twoPi * hz * (double) clock / rate), clock);
}

/** The one analysis period in input samples. */
int64_t analysisPeriod (const PitchTracker& tracker) { return (int64_t) tracker.decimation * tracker.hop; }

/** Window span in input samples: a frame and the longest lag. */
int64_t windowSpan (const PitchTracker& tracker)
{
    // At 48 kHz this is 4 * (512 + 266) = 3112 input samples, after which earlier input no longer
    // lies in the analysis window.
    return (int64_t) tracker.decimation * (tracker.frameLength + tracker.maxLag);
}
} // namespace

// Before prepare, the decimation and analysis rate already match 48 kHz (48000 / 4 = 12000). The
// lag limits do not: maxLag 230 and minLag 11 differ from the 266 and 9 that prepare(48000) sets.
TEST (PitchTracker, ConstructionDefaultsBeforePrepare)
{
    const PitchTracker tracker;
    EXPECT_EQ (tracker.decimation, 4);
    EXPECT_EQ (tracker.hop, 128);
    EXPECT_EQ (tracker.frameLength, 512);
    EXPECT_EQ (tracker.maxLag, 230);
    EXPECT_EQ (tracker.minLag, 11);
    EXPECT_EQ (tracker.analysisRate, 12000.0);
    EXPECT_EQ (tracker.lastFrame, -1);
    EXPECT_EQ (tracker.pitch, -1.0f);
    EXPECT_EQ (tracker.pitchAt (1000), -1.0f);
}

// The analysis rate is rate / decimation, for example 96000 / 9 ≈ 10666.7. The last check keeps a
// frame plus the longest lag within lagSize.
TEST (PitchTracker, DecimationAndLagLimitsFollowTheRate)
{
    struct Case { double rate; int decimation; double analysisRate; int maxLag, minLag; };
    // At 48 kHz the lags span about 12000 / 266 ≈ 45 Hz up to 12000 / 9 ≈ 1333 Hz. At 8000 Hz the
    // input is not decimated.
    for (auto c : { Case { 44100.0, 4, 11025.0, 245, 8 }, Case { 48000.0, 4, 12000.0, 266, 9 },
                    Case { 96000.0, 9, 96000.0 / 9.0, 237, 8 }, Case { 8000.0, 1, 8000.0, 177, 6 },
                    Case { 192000.0, 17, 192000.0 / 17.0, 250, 8 } })
    {
        PitchTracker tracker;
        tracker.prepare (c.rate);
        EXPECT_EQ (tracker.decimation, c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ (tracker.analysisRate, c.analysisRate) << c.rate;
        EXPECT_EQ (tracker.maxLag, c.maxLag) << c.rate;
        EXPECT_EQ (tracker.minLag, c.minLag) << c.rate;
        EXPECT_EQ (tracker.hop, 128) << c.rate;
        EXPECT_LE (tracker.frameLength + tracker.maxLag, PitchTracker::lagSize) << c.rate;
    }
    PitchTracker tracker;
    tracker.prepare (48000.0);
    // Decimation times hop: 4 * 128 input samples pass between analyses.
    EXPECT_EQ (analysisPeriod (tracker), 512) << "one analysis every 512 input samples at 48 kHz";
}

TEST (PitchTracker, CleanTonesAreTrackedWithinATenthOfASemitone)
{
    // The lag range reaches from about 46 Hz (maxLag) to about 1400 Hz (minLag); with only
    // about nine analysis samples per period the top of the range is within 0.15 semitone.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (double hz : { 46.0, 55.0, 82.41, 110.0, 196.0, 261.63, 440.0, 659.26, 880.0, 1046.5, 1100.0, 1250.0 })
        {
            PitchTracker tracker;
            tracker.prepare (rate);
            int64_t clock = 0;
            pushTone (tracker, clock, rate, hz, 0.3);
            // Every analysis after the window has filled with the tone.
            double worst = 0.0;
            const int64_t end = clock + (int64_t) (0.5 * rate);
            for (; clock < end; ++clock)
            {
                tracker.push (0.5f * (float) std::sin (twoPi * hz * (double) clock / rate), clock);
                // A clock on a multiple of the period is taken as a moment when a fresh analysis
                // has just run. At 96 kHz that period is 9 * 128 = 1152.
                if (clock % analysisPeriod (tracker) == 0)
                {
                    ASSERT_GE (tracker.pitch, 0.0f) << hz << " Hz at " << rate;
                    worst = std::max (worst, std::abs (tracker.pitch - midiNote (hz)));
                    EXPECT_GT (tracker.confidence, 0.75f) << hz << " Hz at " << rate;
                }
            }
            // Only 1250 Hz among the cases lies above 1150 Hz, so only it gets the wider 0.15
            // tolerance.
            const double tolerance = hz > 1150.0 ? 0.15 : 0.1;
            EXPECT_LT (worst, tolerance) << hz << " Hz at " << rate;
            // The history answers for a time inside the tone.
            EXPECT_NEAR (tracker.pitchAt (clock - (int64_t) (0.2 * rate)), midiNote (hz), tolerance) << hz << " Hz";
        }
    }
}

// After 0.2 s of lead-in, every sample of the next 0.5 s must read -1. The quiet 440 Hz case has
// an rms of 0.005 / √2 ≈ 0.0035.
TEST (PitchTracker, TonesOutsideTheRangeAndNoiseAreUnvoiced)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // Below the longest lag, above the shortest (not an octave lower), and quieter than rms 0.004.
        struct Case { double hz; float amplitude; };
        for (auto [hz, amplitude] : { Case { 25.0, 0.5f }, Case { 35.0, 0.5f }, Case { 42.0, 0.5f },
                                      Case { 1600.0, 0.5f }, Case { 2000.0, 0.5f }, Case { 2500.0, 0.5f },
                                      Case { 3000.0, 0.5f }, Case { 440.0, 0.005f } })
        {
            PitchTracker tracker;
            tracker.prepare (rate);
            int64_t clock = 0;
            pushTone (tracker, clock, rate, hz, 0.2, amplitude);
            for (int64_t end = clock + (int64_t) (0.5 * rate); clock < end; ++clock)
            {
                tracker.push (amplitude * (float) std::sin (twoPi * hz * (double) clock / rate), clock);
                ASSERT_EQ (tracker.pitch, -1.0f) << hz << " Hz, amplitude " << amplitude << " at " << rate;
            }
            // Unvoiced frames also zero the confidence and leave -1 in the history.
            EXPECT_EQ (tracker.confidence, 0.0f);
            EXPECT_EQ (tracker.pitchAt (clock - 1000), -1.0f);
        }

        PitchTracker tracker;
        tracker.prepare (rate);
        Noise noise;
        int voiced = 0;
        for (int64_t clock = 0; clock < (int64_t) rate; ++clock)
        {
            tracker.push (0.3f * noise.next(), clock);
            voiced += tracker.pitch >= 0.0f ? 1 : 0;
        }
        EXPECT_EQ (voiced, 0) << "white noise at " << rate;
    }
}

// Silence empties the median's store (recentCount 0). The first 330 Hz frame, note 64.0, is
// therefore reported alone rather than pulled towards the earlier 220 Hz, note 57.0.
TEST (PitchTracker, MedianSmoothsAGlitchAndRestartsAfterAnUnvoicedFrame)
{
    const double rate = 48000.0;
    PitchTracker tracker;
    tracker.prepare (rate);
    int64_t clock = 0;
    pushTone (tracker, clock, rate, 220.0, 0.5);
    ASSERT_NEAR (tracker.pitch, midiNote (220.0), 0.1);

    // Silence makes the frame unvoiced; the next voiced pitch then stands alone.
    pushTone (tracker, clock, rate, 220.0, 0.3, 0.0f);
    EXPECT_EQ (tracker.pitch, -1.0f);
    EXPECT_EQ (tracker.recentCount, 0);
    int64_t firstVoiced = -1;
    for (int64_t end = clock + (int64_t) (0.5 * rate); clock < end; ++clock)
    {
        tracker.push (0.5f * (float) std::sin (twoPi * 330.0 * (double) clock / rate), clock);
        // This 0.5-semitone tolerance only has to rule out a value mixed with 220 Hz; the tighter
        // 0.1 check follows after the full 0.5 s.
        if (firstVoiced < 0 && tracker.pitch >= 0.0f)
        {
            firstVoiced = clock;
            EXPECT_EQ (tracker.recentCount, 1);
            EXPECT_NEAR (tracker.pitch, midiNote (330.0), 0.5) << "not pulled towards the old 220 Hz";
        }
    }
    EXPECT_GE (firstVoiced, 0);
    EXPECT_NEAR (tracker.pitch, midiNote (330.0), 0.1);
}

// 440 Hz is note 69 and 329.63 Hz is note 64, so pitch classes 69 mod 12 = 9 and 64 mod 12 = 4
// must gather weight. The ten unsounded classes must stay exactly zero, and the earlier A must
// keep more than half the E's weight.
TEST (PitchTracker, ChromaGathersTheConfidentPitchClasses)
{
    const double rate = 48000.0;
    PitchTracker tracker;
    tracker.prepare (rate);
    int64_t clock = 0;
    pushTone (tracker, clock, rate, 440.0, 0.5);       // A
    pushTone (tracker, clock, rate, 440.0, 0.2, 0.0f); // a rest
    pushTone (tracker, clock, rate, 329.63, 0.5);      // E
    for (int pc = 0; pc < 12; ++pc)
    {
        if (pc == 9 || pc == 4)
        {
            EXPECT_GT (tracker.chroma[pc], 1.0f) << pc;
        }
        else
        {
            EXPECT_EQ (tracker.chroma[pc], 0.0f) << pc;
        }
    }
    EXPECT_GT (tracker.chroma[9], tracker.chroma[4] * 0.5f);
}

// Lookups inside each one-second tone return that tone's note. A time past the newest frame
// returns the current pitch, and a negative time returns -1.
TEST (PitchTracker, PitchHistoryCoversItsTimesAndForgetsOldOnes)
{
    const double rate = 48000.0;
    PitchTracker tracker;
    tracker.prepare (rate);
    EXPECT_EQ (tracker.pitchAt (0), -1.0f) << "before the first analysis";

    int64_t clock = 0;
    pushTone (tracker, clock, rate, 220.0, 1.0);
    const int64_t toneEnd = clock;
    pushTone (tracker, clock, rate, 440.0, 1.0);

    EXPECT_NEAR (tracker.pitchAt (toneEnd - (int64_t) (0.3 * rate)), midiNote (220.0), 0.1);
    EXPECT_NEAR (tracker.pitchAt (clock - (int64_t) (0.3 * rate)), midiNote (440.0), 0.1);
    EXPECT_EQ (tracker.pitchAt (clock + 100000), tracker.pitch) << "later times read the newest frame";
    EXPECT_EQ (tracker.pitchAt (-5), -1.0f);

    // More than 4000 frames (about 43 s at 48 kHz) back is forgotten.
    pushTone (tracker, clock, rate, 440.0, 45.0);
    // The 220 Hz query time is now about 45.3 s back, past 4000 * 512 = 2048000 samples ≈ 42.7 s,
    // while 40 s back is still held.
    EXPECT_EQ (tracker.pitchAt (toneEnd - (int64_t) (0.3 * rate)), -1.0f);
    EXPECT_NEAR (tracker.pitchAt (clock - (int64_t) (40.0 * rate)), midiNote (440.0), 0.1);
}

// NaN, ±infinity and the subnormal 1e-40 are each fed for 300 samples inside a 196 Hz tone. Pitch,
// confidence and chroma must stay finite throughout.
TEST (PitchTracker, BadInputRecoversWithinOneAnalysisWindow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (float bad : { nan, inf, -inf, 1.0e-40f })
        {
            PitchTracker tracker;
            tracker.prepare (rate);
            int64_t clock = 0;
            pushTone (tracker, clock, rate, 196.0, 0.5);
            for (int i = 0; i < 300; ++i, ++clock)
                tracker.push (bad, clock);
            const int64_t badEnd = clock;
            // Bad values count as silence. Once they have left the analysis window the pitch is
            // right again, as soon as the five-frame median holds three clean frames.
            const int64_t recovered = badEnd + windowSpan (tracker) + 3 * analysisPeriod (tracker);
            for (int64_t end = clock + (int64_t) (0.5 * rate); clock < end; ++clock)
            {
                tracker.push (0.5f * (float) std::sin (twoPi * 196.0 * (double) clock / rate), clock);
                ASSERT_TRUE (std::isfinite (tracker.pitch) && std::isfinite (tracker.confidence)) << bad;
                if (clock >= recovered)
                {
                    ASSERT_NEAR (tracker.pitch, midiNote (196.0), 0.1) << bad << " at " << rate;
                }
            }
            for (float c : tracker.chroma)
                EXPECT_TRUE (std::isfinite (c));
        }
    }
}

// Rates 0 and -5 are included. Their tone is generated at 48000 Hz, so the 220 Hz check passes
// only if prepare then works as it does at 48 kHz.
TEST (PitchTracker, AnyRateFrom8To192KilohertzStaysInsideItsArrays)
{
    for (double rate : { 8000.0, 11025.0, 22050.0, 32000.0, 88200.0, 176400.0, 192000.0, 0.0, -5.0 })
    {
        PitchTracker tracker;
        tracker.prepare (rate);
        EXPECT_LE (tracker.frameLength + tracker.maxLag, PitchTracker::lagSize);
        EXPECT_GE (tracker.minLag, 2);
        EXPECT_LT (tracker.minLag, tracker.maxLag);
        const double r = rate > 0.0 ? rate : 48000.0;
        int64_t clock = 0;
        pushTone (tracker, clock, r, 220.0, 0.6);
        EXPECT_NEAR (tracker.pitch, midiNote (220.0), 0.1) << rate;
    }
}

} // namespace pitchtrackertest
