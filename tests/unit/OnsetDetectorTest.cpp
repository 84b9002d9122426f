#include "DetectorLevel.h"
#include "OnsetDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

using pliven::OnsetDetector;

namespace
{
constexpr double twoPi = 6.283185307179586;

/** A small deterministic noise source, the same on every platform. */
struct Noise
{
    uint32_t state = 0x12345678u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((state >> 8) * (1.0 / 8388608.0)) - 1.0f;
    }
};

/** Noise through a fourth-order edge: two of the same biquad. */
struct EdgedNoise
{
    EdgedNoise (uint32_t seed, pliven::analyserDsp::Biquad edge) : noise { seed }, edges { edge, edge } {}
    double next() { return edges[1].process (edges[0].process (noise.next())); }

    Noise noise;
    pliven::analyserDsp::Biquad edges[2];
};

enum class Hit
{
    lowSine,    // a decaying 60 Hz sine, like a kick
    bandNoise,  // noise through a 1 kHz resonator, like a snare
    brightNoise // differentiated noise, like a hat
};

/** Adds one hit of peak level `gain` that begins exactly at sample `start`. */
void addHit (std::vector<float>& signal, Hit kind, int64_t start, double rate, float gain = 0.5f, uint32_t seed = 1)
{
    Noise noise { seed * 2654435761u + 7u };
    const double decaySeconds = kind == Hit::lowSine ? 0.12 : (kind == Hit::bandNoise ? 0.06 : 0.02);
    // Two-pole resonator at 1 kHz for the band noise.
    const double r = std::exp (-twoPi * 400.0 / rate), w = twoPi * 1000.0 / rate;
    const double c1 = 2.0 * r * std::cos (w), c2 = -r * r;
    double y1 = 0.0, y2 = 0.0, previous = 0.0;
    const int64_t length = (int64_t) (6.0 * decaySeconds * rate);
    for (int64_t i = 0; i < length && start + i < (int64_t) signal.size(); ++i)
    {
        const double t = (double) i / rate;
        const double decay = std::exp (-t / decaySeconds);
        double v = 0.0;
        if (kind == Hit::lowSine)
        {
            v = std::sin (twoPi * 60.0 * t);
        }
        else if (kind == Hit::bandNoise)
        {
            const double y = noise.next() + c1 * y1 + c2 * y2;
            y2 = y1;
            y1 = y;
            v = y * 0.08;
        }
        else
        {
            const double n = noise.next();
            v = 0.5 * (n - previous);
            previous = n;
        }
        signal[(size_t) (start + i)] += (float) (gain * decay * v);
    }
}

struct Found
{
    int64_t detectedAt, onset;
    float strength;
};

std::vector<Found> detect (const std::vector<float>& signal, double rate, float sensitivity)
{
    OnsetDetector detector;
    detector.prepare (rate);
    std::vector<Found> found;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        int64_t onset = -1;
        float strength = -1.0f;
        if (detector.process (signal[i], (int64_t) i, sensitivity, onset, strength))
            found.push_back ({ (int64_t) i, onset, strength });
        EXPECT_TRUE (std::isfinite (detector.envelope));
    }
    return found;
}

/** Adds a ride's wash struck at `start`: two partials between 300 Hz and 2 kHz and noise above
    5 kHz (the same level per hertz at every rate), decaying over a second and a half. */
void addRideWash (std::vector<float>& signal, int64_t start, double rate, double partialsLevel, double noiseLevel)
{
    const double density = std::sqrt (rate / 48000.0);
    EdgedNoise highs { 11u, pliven::analyserDsp::Biquad::highPass (5000.0, rate) };
    for (size_t i = (size_t) start; i < signal.size(); ++i)
    {
        const double t = (double) (i - (size_t) start) / rate;
        const double partials = std::sin (twoPi * 523.0 * t) + std::sin (twoPi * 1467.0 * t);
        signal[i] += (float) (std::exp (-t / 1.5) * (partialsLevel * partials + noiseLevel * density * highs.next()));
    }
}

/** Adds a stroke struck at `start`: `sound` (one value per sample, in order) dying away over
    `decaySeconds`. */
template <typename Sound>
void addDecayingStroke (std::vector<float>& signal, int64_t start, double rate, double decaySeconds, Sound&& sound)
{
    for (size_t i = (size_t) start; i < signal.size(); ++i)
    {
        const double t = (double) (i - (size_t) start) / rate;
        signal[i] += (float) (std::exp (-t / decaySeconds) * sound());
    }
}

/** Closed hats on every eighth at 120 BPM from 0.2 s, over a band already playing: an organ chord
    held throughout (C E G C, 262 to 523 Hz) at 0.03 a note, and a 55 Hz bass at `bassLevel`. */
struct HatsOverABand
{
    static constexpr double eighth = 0.25;
    static constexpr int hats = 8;

    HatsOverABand (double sampleRate, double bassLevel)
        : rate (sampleRate), signal ((size_t) ((0.3 + hats * eighth) * sampleRate), 0.0f)
    {
        for (size_t i = 0; i < signal.size(); ++i)
        {
            const double t = (double) i / rate;
            double chord = 0.0;
            for (double f : { 261.6, 329.6, 392.0, 523.3 })
                chord += std::sin (twoPi * f * t);
            signal[i] += (float) (0.03 * chord + bassLevel * std::sin (twoPi * 55.0 * t));
        }
        const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
        for (int k = 0; k < hats; ++k)
        {
            EdgedNoise hatNoise { 3u + (uint32_t) k, pliven::analyserDsp::Biquad::highPass (6000.0, rate) };
            addDecayingStroke (signal, hatAt (k), rate, 0.025, [&] { return 0.25 * density * hatNoise.next(); });
        }
    }

    int64_t hatAt (int k) const { return (int64_t) std::llround ((0.2 + k * eighth) * rate); }
    /** The sixteenth after hat k. */
    int64_t between (int k) const { return hatAt (k) + (int64_t) std::llround (eighth / 2.0 * rate); }

    double rate;
    std::vector<float> signal;
};

/** Adds an 808's kick struck at `start`: a sine falling from 150 to 50 Hz over its first 30 ms,
    dying away over 150 ms. */
void add808Kick (std::vector<float>& signal, int64_t start, double rate)
{
    int64_t since = 0;
    double phase = 0.0;
    addDecayingStroke (signal, start, rate, 0.15, [&] {
        const double t = (double) since++ / rate;
        phase += twoPi * (50.0 + 100.0 * std::exp (-t / 0.03)) / rate;
        return 0.4 * std::sin (phase);
    });
}

/** Expects the onsets found from `from` on to be the expected ones, each within `toleranceSeconds`. */
void expectOnsetsFrom (std::vector<Found> found, int64_t from, const std::vector<int64_t>& expected, double rate,
                       double toleranceSeconds, const std::string& what)
{
    found.erase (std::remove_if (found.begin(), found.end(), [from] (const Found& f) { return f.onset < from; }), found.end());
    std::string onsets;
    for (const auto& f : found)
        onsets += " " + std::to_string ((double) f.onset / rate);
    EXPECT_EQ (found.size(), expected.size()) << what << " at " << rate << ", found at" << onsets;
    for (size_t k = 0; k < expected.size() && found.size() == expected.size(); ++k)
        EXPECT_NEAR ((double) found[k].onset, (double) expected[k], toleranceSeconds * rate) << what << ", hit " << k << " at " << rate;
}

/** A case of a stroke that may be followed by a second: whether it is, and the hits expected. */
struct SecondStrokeCase
{
    bool second;
    size_t hits;
    const char* what;
};

/** Detects the hits of a signal whose stroke begins at `stroke`, and expects `hits` of them:
    the stroke alone, or the stroke and a second hit that begins at `second`. */
void expectStrokeAndSecond (const std::vector<float>& signal, double rate, int64_t stroke, int64_t second, size_t hits,
                            const std::string& what, double secondWithinSeconds = 0.002)
{
    const auto found = detect (signal, rate, 0.6f);
    ASSERT_EQ (found.size(), hits) << what << " at " << rate;
    EXPECT_NEAR ((double) found[0].onset, (double) stroke, 0.001 * rate) << what << " at " << rate;
    if (hits == 2u)
    {
        EXPECT_NEAR ((double) found[1].onset, (double) second, secondWithinSeconds * rate) << what << " at " << rate;
    }
}

/** For each case at 44.1, 48 and 96 kHz: a signal of `seconds`, silent until
    `render (signal, rate, density, stroke, c)` lays a stroke that begins at `strokeSeconds`
    (and the case's second, 48 ms after it, just after the quiet time); expects the case's hits.
    `density` keeps noise at the same level per hertz at every rate. */
template <typename Render>
void expectSecondStroke48MsIn (std::initializer_list<SecondStrokeCase> cases, double strokeSeconds, double seconds, Render&& render)
{
    for (const auto& c : cases)
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const double density = std::sqrt (rate / 48000.0);
            const int64_t stroke = (int64_t) (strokeSeconds * rate), second = stroke + (int64_t) (0.048 * rate);
            std::vector<float> signal ((size_t) (seconds * rate), 0.0f);
            render (signal, rate, density, stroke, c);
            expectStrokeAndSecond (signal, rate, stroke, second, c.hits, c.what);
        }
}

/** A soft shaker on a loud stroke's tail: the stroke's noise, up to `loudEdge`, struck 50 ms in
    and dying away over `loudDecay`; the shaker's noise, from 8 to 14 kHz and `softGain` at its
    peak (the same level per hertz at every rate), swelling in over `softSwell` from `softStart`
    and dying away over `softDecay`. The signal lasts `seconds` and fades out over its last 50 ms
    (no click at the end). */
struct ShakerOnATail
{
    double loudEdge, loudDecay, softStart, softGain, softSwell, softDecay, seconds;

    std::vector<float> render (double rate, bool withShaker) const
    {
        using pliven::analyserDsp::Biquad;
        const double density = std::sqrt (rate / 48000.0);
        const int64_t loud = (int64_t) std::llround (0.05 * rate), soft = (int64_t) std::llround (softStart * rate);
        std::vector<float> signal ((size_t) (seconds * rate), 0.0f);
        EdgedNoise loudNoise { 1u, Biquad::lowPass (loudEdge, rate) }, softNoise { 5u, Biquad::highPass (8000.0, rate) };
        Biquad top[2] { Biquad::lowPass (14000.0, rate), Biquad::lowPass (14000.0, rate) };
        for (size_t i = (size_t) loud; i < signal.size(); ++i)
        {
            double v = 0.5 * std::exp (-(double) (i - (size_t) loud) / rate / loudDecay) * loudNoise.next();
            if (withShaker && (int64_t) i >= soft)
            {
                const double t = (double) ((int64_t) i - soft) / rate;
                v += softGain * density * std::min (1.0, t / softSwell) * std::exp (-t / softDecay) * top[1].process (top[0].process (softNoise.next()));
            }
            signal[i] = (float) (v * std::min (1.0, (double) (signal.size() - i) / (0.05 * rate)));
        }
        return signal;
    }
};

/** Expects, at every rate, the loud stroke and the soft shaker as two hits, the shaker's start
    read at most 4 ms late (it swells in), and the stroke's tail alone as one hit. */
void expectSecondHitOnlyWithTheShaker (const ShakerOnATail& shakerOnATail)
{
    for (const SecondStrokeCase c : { SecondStrokeCase { true, 2u, "a soft shaker on the tail" },
                                      SecondStrokeCase { false, 1u, "the tail alone" } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            expectStrokeAndSecond (shakerOnATail.render (rate, c.second), rate, std::llround (0.05 * rate),
                                   std::llround (shakerOnATail.softStart * rate), c.hits, c.what, 0.004);
}

/** 700 ms into a ride's wash, a dark snare (noise below 800 Hz) swelling in over `swellSeconds`
    (0: struck at once): two hits, the snare's within `tolerance` seconds of its start. The wash
    alone is the ride's one hit. */
void expectDarkSnareUnderARidesWash (double level, double swellSeconds, double seconds, double tolerance)
{
    using pliven::analyserDsp::Biquad;
    for (const SecondStrokeCase c : { SecondStrokeCase { false, 1u, "the wash alone" }, SecondStrokeCase { true, 2u, "a dark snare under the wash" } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const auto n = (size_t) (seconds * rate);
            const int64_t ride = (int64_t) (0.1 * rate), snare = ride + (int64_t) (0.7 * rate);
            const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
            std::vector<float> signal (n, 0.0f);
            addRideWash (signal, ride, rate, 0.1, 0.25);
            EdgedNoise body { 5u, Biquad::lowPass (800.0, rate) };
            int64_t sinceStroke = 0;
            if (c.second)
                addDecayingStroke (signal, snare, rate, 0.05, [&] {
                    const double swell = swellSeconds > 0.0 ? std::min (1.0, (double) sinceStroke++ / (swellSeconds * rate)) : 1.0;
                    return swell * level * density * body.next();
                });
            expectStrokeAndSecond (signal, rate, ride, snare, c.hits, c.what, tolerance);
        }
}

/** A trap roll of one hat at two velocities: eight strokes 53.6 ms apart from 50 ms on, loud and
    soft in turn, each laid by `addStroke (signal, start, rate, loud, k)`. With the soft strokes
    each of the eight is one hit within `withinSeconds` of its start; the loud strokes' rings
    alone give no more hits than their strokes. Checked at 44.1, 48 and 96 kHz. */
template <typename AddStroke>
void expectEachHatOfARoll (AddStroke&& addStroke, double withinSeconds)
{
    for (const SecondStrokeCase c : { SecondStrokeCase { true, 8u, "soft hats between" },
                                      SecondStrokeCase { false, 4u, "the loud hats' rings alone" } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            constexpr double step = 0.0536;
            std::vector<float> signal ((size_t) ((0.3 + 8 * step) * rate), 0.0f);
            std::vector<int64_t> starts;
            for (uint32_t k = 0; k < 8u; ++k)
            {
                const bool loud = k % 2u == 0u;
                if (! loud && ! c.second)
                    continue;
                const auto start = (int64_t) std::llround ((0.05 + k * step) * rate);
                starts.push_back (start);
                addStroke (signal, start, rate, loud, k);
            }
            const auto found = detect (signal, rate, 0.6f);
            ASSERT_EQ (found.size(), c.hits) << c.what << " at " << rate;
            for (size_t k = 0; k < starts.size(); ++k)
                EXPECT_NEAR ((double) found[k].onset, (double) starts[k], withinSeconds * rate) << c.what << ", hat " << k << " at " << rate;
        }
}

/** A tape's hiss from 2.4 to 8 kHz, at the same level per hertz at every rate. */
void addTapeHiss (std::vector<float>& signal, double rate)
{
    using pliven::analyserDsp::Biquad;
    const double density = std::sqrt (rate / 48000.0);
    EdgedNoise hiss { 29u, Biquad::highPass (2400.0, rate) };
    Biquad under[2] { Biquad::lowPass (8000.0, rate), Biquad::lowPass (8000.0, rate) };
    for (auto& x : signal)
        x += (float) (0.008 * density * under[1].process (under[0].process (hiss.next())));
}

/** A bright synth bass note of 200 ms on 55 Hz, starting at `start` over 3 ms and let go over
    its last 20 ms: its first two partials full, those up to 2 kHz far under them, those from 2 to
    4 kHz filtered less; their phases spread so that no partial lines up into a click. */
void addBrightBassNote (std::vector<float>& signal, int64_t start, double rate)
{
    constexpr int partials = 72;
    int64_t since = 0;
    for (size_t i = (size_t) start; i < signal.size() && i < (size_t) (start + (int64_t) (0.2 * rate)); ++i)
    {
        const double t = (double) since++ / rate;
        double tone = 0.0;
        for (int n = 1; n <= partials; ++n)
            tone += std::sin (twoPi * 55.0 * n * t + 3.141592653589793 * n * (n - 1) / partials)
                    * (n <= 2 ? 1.0 : 55.0 * n < 2000.0 ? 0.03 : 0.4) / n;
        signal[i] += (float) (0.2 * std::min ({ 1.0, t / 0.003, (0.2 - t) / 0.02 }) * tone);
    }
}

} // namespace

TEST (OnsetDetector, ConstructionDefaultsBeforePrepare)
{
    const OnsetDetector detector;
    EXPECT_EQ (detector.rate, 48000.0);
    EXPECT_FLOAT_EQ (detector.highPassCoefficient, 0.99f);
    EXPECT_EQ (detector.lastOnset, -1000000);
    EXPECT_EQ (detector.lookBack, 240);
    EXPECT_EQ (detector.refractory, 2400);
    EXPECT_EQ (detector.envelope, 0.0f);
}

TEST (OnsetDetector, LookBackAndRefractoryFollowTheRate)
{
    struct Case { double rate; int lookBack, refractory; };
    for (auto [rate, lookBack, refractory] : { Case { 8000.0, 64, 360 }, Case { 44100.0, 352, 1984 },
                                               Case { 48000.0, 384, 2160 }, Case { 96000.0, 768, 4320 },
                                               Case { 192000.0, 1000, 8640 } })
    {
        OnsetDetector detector;
        detector.prepare (rate);
        EXPECT_EQ (detector.lookBack, lookBack) << rate;
        EXPECT_EQ (detector.refractory, refractory) << rate;
        // A hit seen in the spectrum alone is judged, when due, against the half look-back
        // before its start, and against where the whole signal stood two look-backs before
        // that start, up to a look-back after it: the envelopes' history must reach that far
        // back at every rate.
        EXPECT_GT (OnsetDetector::ringSize, lookBack + lookBack / 2) << rate;
        EXPECT_GT (OnsetDetector::ringSize, 3 * lookBack) << rate;
        EXPECT_EQ (detector.lastOnset, -1000000000) << rate;
        EXPECT_NEAR (detector.highPassCoefficient, std::exp (-twoPi * 80.0 / rate), 1e-6) << rate;
    }
}

TEST (OnsetDetector, IsolatedHitsAreFoundWhereTheyBegin)
{
    // Each hit alone in 1.5 s of silence, at a position that is not a round number.
    struct Case { Hit kind; double rate; };
    for (auto [kind, rate] : { Case { Hit::lowSine, 48000.0 }, Case { Hit::bandNoise, 48000.0 },
                               Case { Hit::brightNoise, 48000.0 }, Case { Hit::lowSine, 44100.0 },
                               Case { Hit::bandNoise, 96000.0 }, Case { Hit::brightNoise, 8000.0 },
                               Case { Hit::lowSine, 192000.0 } })
    {
        std::vector<float> signal ((size_t) (1.5 * rate), 0.0f);
        const int64_t start = (int64_t) (0.4123 * rate);
        addHit (signal, kind, start, rate);
        const auto found = detect (signal, rate, 0.6f);
        ASSERT_EQ (found.size(), 1u) << "hit " << (int) kind << " at " << rate;

        const int64_t lookBack = std::min<int64_t> (1000, (int64_t) (0.008 * rate));
        const auto [detectedAt, onset, strength] = found[0];
        // Reported within the look-back (8 ms), once the hit has peaked; the start is at most
        // the look-back before the report, never after it.
        EXPECT_GE (detectedAt, start) << rate;
        EXPECT_LE (detectedAt, start + lookBack) << rate;
        EXPECT_LE (onset, detectedAt);
        EXPECT_GE (onset, detectedAt - lookBack);
        // A musician hears the start within a millisecond of the real one.
        EXPECT_NEAR ((double) onset, (double) start, 0.001 * rate) << "hit " << (int) kind << " at " << rate;
        EXPECT_FLOAT_EQ (strength, 1.0f) << "the loudest hit so far";
    }
}

TEST (OnsetDetector, StrengthIsTheHitsPeakAgainstTheLongTermPeak)
{
    // Equal hits have equal strengths near 1, whatever their first samples look like; a hit
    // 12 dB down has about a quarter of that.
    const double rate = 48000.0;
    for (Hit kind : { Hit::lowSine, Hit::bandNoise, Hit::brightNoise })
    {
        std::vector<float> signal ((size_t) (3.0 * rate), 0.0f);
        for (int h = 0; h < 6; ++h)
            addHit (signal, kind, (int64_t) ((0.1 + 0.4 * h) * rate), rate, h == 3 ? 0.125f : 0.5f, (uint32_t) h + 1);
        const auto found = detect (signal, rate, 0.6f);
        ASSERT_EQ (found.size(), 6u) << (int) kind;
        for (int h = 0; h < 6; ++h)
        {
            if (h == 3)
            {
                EXPECT_GT (found[(size_t) h].strength, 0.15f) << (int) kind;
                EXPECT_LT (found[(size_t) h].strength, 0.4f) << (int) kind;
            }
            else
            {
                EXPECT_GT (found[(size_t) h].strength, 0.8f) << "hit " << h << " of kind " << (int) kind;
            }
        }
    }
}

TEST (OnsetDetector, FinishReportsAHitDetectedAtTheVeryEnd)
{
    const double rate = 48000.0;
    std::vector<float> signal ((size_t) (0.5 * rate), 0.0f);
    const int64_t start = (int64_t) signal.size() - 48; // 1 ms before the end
    addHit (signal, Hit::brightNoise, start, rate);
    OnsetDetector detector;
    detector.prepare (rate);
    int64_t onset = -1;
    float strength = 0.0f;
    int reported = 0;
    for (size_t i = 0; i < signal.size(); ++i)
        reported += detector.process (signal[i], (int64_t) i, 0.6f, onset, strength) ? 1 : 0;
    EXPECT_EQ (reported, 0) << "still waiting for the peak";
    ASSERT_TRUE (detector.finish (onset, strength));
    EXPECT_NEAR ((double) onset, (double) start, 0.001 * rate);
    EXPECT_GE (strength, 0.1f);
    EXPECT_FALSE (detector.finish (onset, strength)) << "reported once";
}

TEST (OnsetDetector, AHitBeforeTheLookBackHasFilledIsFound)
{
    // The ring holds zeros before the first look-back, so only the hit's own rise counts.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<float> signal ((size_t) (0.5 * rate), 0.0f);
        addHit (signal, Hit::bandNoise, 10, rate);
        const auto found = detect (signal, rate, 0.6f);
        ASSERT_EQ (found.size(), 1u) << rate;
        EXPECT_NEAR ((double) found[0].onset, 10.0, 0.001 * rate) << rate;
        EXPECT_GE (found[0].onset, 0);
    }
}

TEST (OnsetDetector, RefractoryTimeMergesHitsCloserThan45Milliseconds)
{
    // (A second hit that is still rising when the 45 ms have passed is reported then.)
    struct Case { double rate; double gapSeconds; size_t onsets; };
    for (auto [rate, gap, onsets] : { Case { 48000.0, 0.020, 1 }, Case { 48000.0, 0.030, 1 },
                                      Case { 48000.0, 0.047, 2 }, Case { 48000.0, 0.080, 2 },
                                      Case { 96000.0, 0.030, 1 }, Case { 96000.0, 0.047, 2 } })
    {
        std::vector<float> signal ((size_t) (1.0 * rate), 0.0f);
        const int64_t first = (int64_t) (0.3 * rate), second = first + (int64_t) (gap * rate);
        addHit (signal, Hit::brightNoise, first, rate, 0.5f, 3);
        addHit (signal, Hit::brightNoise, second, rate, 0.5f, 4);
        const auto found = detect (signal, rate, 0.6f);
        ASSERT_EQ (found.size(), onsets) << rate << " Hz, gap " << gap;
        if (onsets == 2)
        {
            EXPECT_NEAR ((double) found[1].onset, (double) second, 0.001 * rate);
        }
    }
}

TEST (OnsetDetector, SilenceAndSteadySignalsGiveNothing)
{
    const double rate = 48000.0;
    const size_t length = (size_t) (3.0 * rate);
    EXPECT_TRUE (detect (std::vector<float> (length, 0.0f), rate, 1.0f).empty()) << "digital silence";

    // A DC offset present from the first sample is one step at the stream's start at most,
    // and nothing once the high-pass has removed it.
    for (float dc : { 0.5f, -0.3f, 1.0e-3f })
        for (const auto& hit : detect (std::vector<float> (length, dc), rate, 1.0f))
            EXPECT_LE (hit.detectedAt, (int64_t) (0.01 * rate)) << dc;

    // DC switched on under an already running stream is one step, then nothing.
    std::vector<float> step (length, 0.0f);
    for (size_t i = length / 3; i < length; ++i)
        step[i] = 0.25f;
    EXPECT_LE (detect (step, rate, 1.0f).size(), 1u);

    // A steady tone is no hit after its first moment.
    std::vector<float> tone (length);
    for (size_t i = 0; i < length; ++i)
        tone[i] = 0.3f * (float) std::sin (twoPi * 440.0 * (double) i / rate);
    for (const auto& hit : detect (tone, rate, 1.0f))
        EXPECT_LE (hit.detectedAt, (int64_t) (0.05 * rate));
}

TEST (OnsetDetector, SensitivityMovesTheAbsoluteFloorFromMinus18ToMinus50Dbfs)
{
    // A burst at the highest frequency has an envelope equal to its amplitude, so its level
    // in dBFS is the level the floor is compared with.
    const double rate = 48000.0;
    struct Case { float levelDb, sensitivity; bool found; };
    for (auto [levelDb, sensitivity, expected] : {
             Case { -15.0f, 0.0f, true }, Case { -21.0f, 0.0f, false },   // floor −18 dBFS
             Case { -21.0f, -1.0f, false },                               // clamped to 0
             Case { -31.0f, 0.5f, true }, Case { -37.0f, 0.5f, false },   // floor −34 dBFS
             Case { -47.0f, 1.0f, true }, Case { -53.0f, 1.0f, false },   // floor −50 dBFS
             Case { -47.0f, 3.0f, true }, Case { -53.0f, 3.0f, false } }) // clamped to 1
    {
        std::vector<float> signal ((size_t) rate, 0.0f);
        const float amplitude = std::pow (10.0f, levelDb / 20.0f);
        for (size_t i = 24000; i < 24000 + 4800; ++i)
            signal[i] = (i % 2 == 0) ? amplitude : -amplitude;
        EXPECT_EQ (! detect (signal, rate, sensitivity).empty(), expected)
            << levelDb << " dBFS at sensitivity " << sensitivity;
    }
}

TEST (OnsetDetector, BadInputNeverPoisonsTheDetector)
{
    const double rate = 48000.0;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 3e38 is finite but absurd: it must not overflow the envelope (it may mask the hit).
    for (float bad : { nan, inf, -inf, 1.0e-41f, 3.0e38f })
    {
        std::vector<float> signal ((size_t) rate, 0.0f);
        // A burst of bad values in the silence, then a real hit 100 ms after it.
        for (size_t i = 10000; i < 10480; ++i)
            signal[i] = bad;
        addHit (signal, Hit::brightNoise, 20000, rate, 0.5f, 9);

        OnsetDetector detector;
        detector.prepare (rate);
        std::vector<int64_t> onsets;
        for (size_t i = 0; i < signal.size(); ++i)
        {
            int64_t onset = -1;
            float strength = 0.0f;
            if (detector.process (signal[i], (int64_t) i, 0.6f, onset, strength))
            {
                EXPECT_TRUE (std::isfinite (strength));
                EXPECT_GE (strength, 0.1f);
                EXPECT_LE (strength, 1.0f);
                onsets.push_back (onset);
            }
            ASSERT_TRUE (std::isfinite (detector.envelope)) << bad << " at " << i;
        }
        if (bad > 1.0f && std::isfinite (bad))
            continue;
        ASSERT_EQ (onsets.size(), 1u) << "non-finite and denormal values count as silence: " << bad;
        EXPECT_NEAR ((double) onsets.back(), 20000.0, 48.0) << "the hit after " << bad;
    }
}

TEST (OnsetDetector, ASnareJustAfterAMidHeavyHatIsANewHit)
{
    // 30 ms after the hat, its mids and ring still fill the whole signal's envelope and the
    // mid band, so neither stands three times above the hat's peak; the snare's body lifts the
    // whole signal and the mids, but not the highs, where the hat's ring keeps decaying.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<float> signal ((size_t) (1.0 * rate), 0.0f);
        const int64_t hat = (int64_t) (0.3 * rate), snare = hat + (int64_t) (0.030 * rate);
        addHit (signal, Hit::bandNoise, hat, rate, 0.3f, 5);
        addHit (signal, Hit::brightNoise, hat, rate, 0.3f, 6);
        addHit (signal, Hit::lowSine, snare, rate, 0.6f, 7);
        addHit (signal, Hit::bandNoise, snare, rate, 0.4f, 8);
        const auto found = detect (signal, rate, 0.6f);
        ASSERT_EQ (found.size(), 2u) << rate;
        EXPECT_NEAR ((double) found[0].onset, (double) hat, 0.001 * rate) << rate;
        EXPECT_NEAR ((double) found[1].onset, (double) snare, 0.002 * rate) << rate;
    }
}

TEST (OnsetDetector, AGhostSnareUnderARidesWashIsANewHit)
{
    // A ride's wash: two partials between 300 Hz and 2 kHz and noise above 5 kHz, decaying
    // slowly. A ghost snare, noise below 2 kHz, raises no envelope by the 7 dB of a rise but
    // fills the mid bins between the partials, lifts the whole signal and adds a little to the
    // spectrum above 2 kHz. The wash alone, decaying, is the ride's one hit.
    using pliven::analyserDsp::Biquad;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto n = (size_t) (1.5 * rate);
        const int64_t ride = (int64_t) (0.2 * rate), ghost = (int64_t) (0.9 * rate);
        const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
        std::vector<float> wash (n, 0.0f);
        addRideWash (wash, ride, rate, 0.1, 0.25);
        auto withGhost = wash;
        EdgedNoise snare { 5u, Biquad::lowPass (2000.0, rate) };
        addDecayingStroke (withGhost, ghost, rate, 0.05, [&] { return 0.8 * density * snare.next(); });

        const auto washAlone = detect (wash, rate, 0.6f);
        ASSERT_EQ (washAlone.size(), 1u) << rate;
        EXPECT_NEAR ((double) washAlone[0].onset, (double) ride, 0.001 * rate) << rate;
        const auto found = detect (withGhost, rate, 0.6f);
        ASSERT_EQ (found.size(), 2u) << rate;
        EXPECT_NEAR ((double) found[1].onset, (double) ghost, 0.002 * rate) << rate;
    }
}

TEST (OnsetDetector, AGhostSnareOverALongLowBoomIsANewHit)
{
    // An 808's kick: a 50 Hz boom that rings for half a second and holds the whole signal's
    // envelope, under a ride's wash. 150 ms on, a ghost snare (noise below 2 kHz, a touch of
    // wires above 5 kHz) lifts the mid band by several decibels and fills its bins, but moves
    // the whole signal by less than 2 dB. The boom and the wash alone are the kick's one hit.
    using pliven::analyserDsp::Biquad;
    for (const SecondStrokeCase c : { SecondStrokeCase { false, 1u, "the boom alone" }, SecondStrokeCase { true, 2u, "a ghost over the boom" } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const auto n = (size_t) (0.6 * rate);
            const int64_t kick = (int64_t) (0.1 * rate), ghost = kick + (int64_t) (0.15 * rate);
            const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
            std::vector<float> signal (n, 0.0f);
            for (size_t i = (size_t) kick; i < n; ++i)
            {
                const double t = (double) (i - (size_t) kick) / rate;
                signal[i] = (float) (0.9 * std::exp (-t / 0.4) * std::sin (twoPi * 50.0 * t));
            }
            addRideWash (signal, kick, rate, 0.02, 0.1);
            EdgedNoise body { 5u, Biquad::lowPass (2000.0, rate) }, wires { 6u, Biquad::highPass (5000.0, rate) };
            if (c.second)
                addDecayingStroke (signal, ghost, rate, 0.04, [&] { return density * (0.25 * body.next() + 0.01 * wires.next()); });
            expectStrokeAndSecond (signal, rate, kick, ghost, c.hits, c.what);
        }
}

TEST (OnsetDetector, ADarkSnareUnderARidesWashIsANewHit)
{
    // A ride's wash fills the spectrum above 2 kHz. A dark snare brings nothing new there, and
    // raises no envelope by the 7 dB of a rise, but its body fills the mid bins between the
    // ride's partials far over their threshold. A body this dark swells into the envelopes over
    // a few milliseconds.
    expectDarkSnareUnderARidesWash (1.2, 0.0, 1.2, 0.003);
}

TEST (OnsetDetector, ASoftSnareSwellingInUnderARidesWashIsANewHit)
{
    // A soft dark snare swelling in over 5 ms lifts the envelopes only while it swells: by the
    // time its noise has filled the mid bins far over their threshold, the signal stands hardly
    // higher than 8 ms before. Its start is read where the swell has taken hold.
    expectDarkSnareUnderARidesWash (1.1, 0.005, 1.3, 0.004);
}

TEST (OnsetDetector, AnOpenHatsWashSwellingAgainIsNoNewHit)
{
    // An open hat struck hard; its wash (noise below 2 kHz, a little above) rings on, and a
    // quarter of a second later its body dips by 16 dB and swells back as it beats. The swell
    // fills the mid bins again, adds to the spectrum above 2 kHz and lifts the whole signal,
    // as a stroke would, but stands far below the hat's peak: it is still the one hit.
    using pliven::analyserDsp::Biquad;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto n = (size_t) (0.8 * rate);
        const int64_t stroke = (int64_t) (0.1 * rate);
        const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
        std::vector<float> signal (n, 0.0f);
        addHit (signal, Hit::bandNoise, stroke, rate, 0.9f, 3);
        addHit (signal, Hit::brightNoise, stroke, rate, 0.9f, 4);
        EdgedNoise body { 9u, Biquad::lowPass (2000.0, rate) }, sizzle { 10u, Biquad::highPass (2000.0, rate) };
        for (size_t i = (size_t) stroke; i < n; ++i)
        {
            const double t = (double) (i - (size_t) stroke) / rate;
            // The beat: down to `depth` from 210 to 250 ms, back up over 12 ms.
            const auto beat = [t] (double depth)
            { return t > 0.21 && t < 0.25 ? depth : (t >= 0.25 && t < 0.262 ? depth + (1.0 - depth) * (t - 0.25) / 0.012 : 1.0); };
            signal[i] += (float) (density * std::exp (-t / 0.8) * (0.2 * beat (0.15) * body.next() + 0.03 * beat (0.85) * sizzle.next()));
        }
        const auto found = detect (signal, rate, 0.6f);
        ASSERT_EQ (found.size(), 1u) << rate;
        EXPECT_NEAR ((double) found[0].onset, (double) stroke, 0.001 * rate) << rate;
    }
}

TEST (OnsetDetector, AHatsReflectionUnderItsRingIsNoNewHit)
{
    // A hat's noise burst over a metallic ring (four partials above 6 kHz, decaying slowly);
    // 90 ms later a room sends the burst back 16 dB down, its front smeared over 2 ms. The
    // reflection fills the bins between the partials as a new hat would, but hardly lifts the
    // band above 5 kHz and stands far under the hat's peak: it is still the one hit. The same
    // burst struck at full level there is a new hat.
    using pliven::analyserDsp::Biquad;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& [returned, hits] : { std::pair { 0.15, 1u }, std::pair { 1.0, 2u } })
        {
            const auto n = (size_t) (0.5 * rate);
            const int64_t stroke = (int64_t) (0.1 * rate), reflection = stroke + (int64_t) (0.09 * rate);
            const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
            EdgedNoise noise { 3u, Biquad::highPass (6000.0, rate) };
            std::vector<double> burst (n);
            for (size_t i = 0; i < n; ++i)
                burst[i] = density * std::exp (-(double) i / rate / 0.008) * noise.next();
            std::vector<float> signal (n, 0.0f);
            const auto fadeFrom = n - (size_t) (0.05 * rate); // no click at the end
            for (size_t i = (size_t) stroke; i < n; ++i)
            {
                const double t = (double) (i - (size_t) stroke) / rate;
                double ring = 0.0;
                for (double partial : { 6150.0, 7330.0, 8870.0, 10710.0 })
                    ring += std::sin (twoPi * partial * t);
                double v = burst[i - (size_t) stroke] + 0.03 * std::exp (-t / 0.5) * ring;
                if (i >= (size_t) reflection)
                {
                    const double sinceReflection = (double) (i - (size_t) reflection) / rate;
                    v += returned * (1.0 - std::exp (-sinceReflection / 0.002)) * burst[i - (size_t) reflection];
                }
                if (i >= fadeFrom)
                    v *= (double) (n - i) / (double) (n - fadeFrom);
                signal[i] = (float) v;
            }
            expectStrokeAndSecond (signal, rate, stroke, reflection, hits, "returned " + std::to_string (returned));
        }
}

TEST (OnsetDetector, AQuietHatAfterALoudKickIsFoundInItsBand)
{
    // A loud kick, then a fifth of a second later a quiet hat: hiss from 6 to 16 kHz with a ring
    // at 3.5 kHz, swelling over 3 ms, that lifts the whole signal just past the absolute floor.
    // Against the kick's recent peak the whole signal hardly moves; the band above 5 kHz rises
    // from nothing and holds most of the hat, though its own level stays under the floor.
    using pliven::analyserDsp::Biquad;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto n = (size_t) (0.5 * rate);
        const int64_t kick = (int64_t) (0.05 * rate), hat = (int64_t) (0.25 * rate);
        const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
        std::vector<float> signal (n, 0.0f);
        for (size_t i = (size_t) kick; i < n; ++i)
        {
            const double t = (double) (i - (size_t) kick) / rate;
            signal[i] += (float) (0.9 * std::exp (-t / 0.03) * std::sin (twoPi * 60.0 * t));
        }
        EdgedNoise sizzle { 5u, Biquad::highPass (6000.0, rate) };
        Biquad top[2] { Biquad::lowPass (16000.0, rate), Biquad::lowPass (16000.0, rate) };
        for (size_t i = (size_t) hat; i < n; ++i)
        {
            const double t = (double) (i - (size_t) hat) / rate;
            const double hiss = density * top[1].process (top[0].process (sizzle.next()));
            signal[i] += (float) (0.02 * std::min (1.0, t / 0.003) * std::exp (-t / 0.03) * (hiss + 0.8 * std::sin (twoPi * 3500.0 * t)));
        }
        const auto found = detect (signal, rate, 0.6f);
        ASSERT_EQ (found.size(), 2u) << rate;
        EXPECT_NEAR ((double) found[0].onset, (double) kick, 0.002 * rate) << rate;
        EXPECT_NEAR ((double) found[1].onset, (double) hat, 0.002 * rate) << rate;
    }
}

TEST (OnsetDetector, ARingWhosePartialsMoveWithoutAStrokeIsNoNewHit)
{
    // A hat's ring of four partials from 8 to 11 kHz over a steady body at 1.2 kHz. A fifth of a
    // second after the stroke the ring's partials move up to 12-15 kHz at the same level, while
    // the body swells by 1 dB. The new partials fill empty bins above 2 kHz as a new hat's
    // noise would, and the swell lifts an envelope a little, but no band grows by as much as
    // a stroke adds: it is still the one hit.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto n = (size_t) (0.5 * rate);
        const int64_t stroke = (int64_t) (0.05 * rate), shift = (int64_t) (0.25 * rate);
        const auto swell = shift - (int64_t) (0.004 * rate);
        std::vector<float> signal (n, 0.0f);
        addHit (signal, Hit::brightNoise, stroke, rate, 0.5f, 2);
        const auto fadeFrom = n - (size_t) (0.05 * rate); // no click at the end
        for (size_t i = (size_t) stroke; i < n; ++i)
        {
            const double t = (double) (i - (size_t) stroke) / rate;
            // Each moves over a millisecond or less, so that neither clicks.
            const double moved = std::clamp ((double) ((int64_t) i - shift) / (0.0003 * rate), 0.0, 1.0);
            const double swelled = std::clamp ((double) ((int64_t) i - swell) / (0.001 * rate), 0.0, 1.0);
            double ring = 0.0;
            for (double partial : { 8000.0, 9000.0, 10000.0, 11000.0 })
                ring += (1.0 - moved) * std::sin (twoPi * partial * t) + moved * std::sin (twoPi * (partial + 4000.0) * t);
            double v = 0.03 * (ring + (1.0 + 0.12 * swelled) * std::sin (twoPi * 1210.0 * t));
            if (i >= fadeFrom)
                v *= (double) (n - i) / (double) (n - fadeFrom);
            signal[i] = (float) v;
        }
        const auto found = detect (signal, rate, 0.6f);
        ASSERT_EQ (found.size(), 1u) << rate;
        EXPECT_NEAR ((double) found[0].onset, (double) stroke, 0.001 * rate) << rate;
    }
}

TEST (OnsetDetector, ARingSwellingFarUnderItsStrokeIsNoNewHitWhereASoftStrokeIs)
{
    // A snare, then its ring at 400 Hz over a cymbal's faint ring at 9 kHz. A third of a second
    // on, the 400 Hz ring swells by 9 dB within 3 ms (a room's modes beating), or a soft snare
    // is struck there instead. Both lift the envelopes far under the first stroke; only the
    // stroke brings new energy into the spectrum, so only the stroke is a new hit.
    struct Case
    {
        const char* what;
        bool softStroke;
        size_t hits;
    };
    for (const Case c : { Case { "the ring swells", false, 1u }, Case { "a soft stroke", true, 2u } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const auto n = (size_t) (0.6 * rate);
            const int64_t stroke = (int64_t) (0.05 * rate), second = stroke + (int64_t) (0.35 * rate);
            const auto level = (float) (48000.0 / rate); // the resonator's noise grows with the rate
            std::vector<float> signal (n, 0.0f);
            addHit (signal, Hit::bandNoise, stroke, rate, 0.9f * level, 5);
            if (c.softStroke)
                addHit (signal, Hit::bandNoise, second, rate, 0.18f * level, 6);
            for (size_t i = (size_t) stroke; i < n; ++i)
            {
                const double t = (double) ((int64_t) i - second) / rate;
                // Up over 3 ms, held for 20 ms, back down over 40 ms.
                const double swell = c.softStroke || t < 0.0 || t > 0.063 ? 0.0
                                     : t < 0.003                         ? 0.5 - 0.5 * std::cos (twoPi * t / 0.006)
                                     : t < 0.023                         ? 1.0
                                                                         : 0.5 + 0.5 * std::cos (twoPi * (t - 0.023) / 0.08);
                const double fade = std::min (1.0, (double) (n - i) / (0.02 * rate)); // no click at the end
                const double sinceStroke = (double) (i - (size_t) stroke) / rate;
                signal[i] += (float) (fade * (0.032 * (1.0 + 1.7 * swell) * std::sin (twoPi * 400.0 * sinceStroke)
                                              + 0.002 * std::sin (twoPi * 9000.0 * sinceStroke)));
            }
            expectStrokeAndSecond (signal, rate, stroke, second, c.hits, c.what);
        }
}

TEST (OnsetDetector, ARoomReturningAHatsTopOverItsRingIsNoNewHitWhereASoftHatIs)
{
    // A hat's noise burst over a ring that holds the lower part of the highs (six partials from
    // 2.5 to 6 kHz) and a faint hiss above 7 kHz, as a room's tail does. 110 ms on, the room
    // returns the burst's top (above 7 kHz) 17 dB down: it fills the bins above 7 kHz and lifts
    // the band above 5 kHz by a few decibels, but leaves the ring's bins as they were: still
    // the one hit. A soft hat struck there instead brings its noise from 2 kHz up: a new hit.
    using pliven::analyserDsp::Biquad;
    struct Case
    {
        const char* what;
        double lowestHz, level;
        size_t hits;
    };
    for (const Case c : { Case { "the room returns the top", 7000.0, 0.135, 1u }, Case { "a soft hat", 2000.0, 0.3, 2u } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const auto n = (size_t) (0.4 * rate);
            const int64_t stroke = (int64_t) (0.05 * rate), later = stroke + (int64_t) (0.11 * rate);
            const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
            EdgedNoise burst { 3u, Biquad::highPass (2000.0, rate) }, second { 5u, Biquad::highPass (c.lowestHz, rate) },
                hiss { 9u, Biquad::highPass (7000.0, rate) };
            std::vector<float> signal (n, 0.0f);
            for (size_t i = (size_t) stroke; i < n; ++i)
            {
                const double t = (double) (i - (size_t) stroke) / rate;
                double ring = 0.0;
                for (double partial : { 2500.0, 3100.0, 3700.0, 4400.0, 5200.0, 5900.0 })
                    ring += std::sin (twoPi * partial * t);
                double v = density * std::exp (-t / 0.006) * burst.next()
                           + std::exp (-t / 0.5) * (0.03 * ring + 0.04 * density * hiss.next());
                if (i >= (size_t) later)
                {
                    const double since = (double) (i - (size_t) later) / rate;
                    v += c.level * density * (1.0 - std::exp (-since / 0.002)) * std::exp (-since / 0.008) * second.next();
                }
                v *= std::min (1.0, (double) (n - i) / (0.05 * rate)); // no click at the end
                signal[i] = (float) v;
            }
            expectStrokeAndSecond (signal, rate, stroke, later, c.hits, c.what);
        }
}

TEST (OnsetDetector, ASnaresWiresAnsweringLateAreNoNewHitWhereAHatAfterAKickIs)
{
    // A snare's body, then its wires buzzing in 12 ms later: noise above 4 kHz rising over 3 ms
    // while the body only decays. The band above 5 kHz rises clearly, but the whole signal and
    // the mids do not lift: still the one stroke. A hat struck 12 ms after a kick lifts the band
    // above 5 kHz far out of what the kick left: a new hit.
    using pliven::analyserDsp::Biquad;
    struct Case
    {
        const char* what;
        bool hatAfterKick;
        size_t hits;
    };
    for (const Case c : { Case { "a snare's wires", false, 1u }, Case { "a hat after a kick", true, 2u } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const auto n = (size_t) (0.3 * rate);
            const int64_t stroke = (int64_t) (0.05 * rate), later = stroke + (int64_t) (0.012 * rate);
            const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
            std::vector<float> signal (n, 0.0f);
            if (c.hatAfterKick)
                addHit (signal, Hit::lowSine, stroke, rate, 0.5f, 5);
            else
                addHit (signal, Hit::bandNoise, stroke, rate, (float) (0.9 * 48000.0 / rate), 5); // the resonator grows with the rate
            EdgedNoise buzz { 7u, Biquad::highPass (4000.0, rate) };
            for (size_t i = (size_t) later; i < n; ++i)
            {
                const double since = (double) (i - (size_t) later) / rate;
                const double rise = c.hatAfterKick ? 1.0 - std::exp (-since / 0.0003)
                                                   : 0.5 - 0.5 * std::cos (twoPi * std::min (since, 0.003) / 0.006);
                const double v = (c.hatAfterKick ? 0.15 : 0.2) * density * rise * std::exp (-since / (c.hatAfterKick ? 0.02 : 0.06)) * buzz.next();
                signal[i] += (float) (v * std::min (1.0, (double) (n - i) / (0.05 * rate))); // no click at the end
            }
            expectStrokeAndSecond (signal, rate, stroke, later, c.hits, c.what);
        }
}

TEST (OnsetDetector, ADrumsJinglesShiveringInItsRingAreNoNewHitWhereAGhostToneIs)
{
    // A hand drum's bass stroke: a 90 Hz body and a 600 Hz tone under a slap of noise, with
    // jingles ringing at 7.3, 9.1 and 11.7 kHz. 82 ms on, the jingles shiver up to four times
    // their ring for a few milliseconds: the highs rise, but stay under the slap's, nothing else
    // lifts and the spectrum holds the same partials: still the one stroke. A ghost tone struck
    // there instead lifts the 600 Hz tone with its jingles: a new hit.
    using pliven::analyserDsp::Biquad;
    struct Case
    {
        const char* what;
        bool toneToo;
        size_t hits;
    };
    for (const Case c : { Case { "the jingles shiver", false, 1u }, Case { "a ghost tone", true, 2u } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const auto n = (size_t) (0.4 * rate);
            const int64_t stroke = (int64_t) (0.05 * rate), later = stroke + (int64_t) (0.082 * rate);
            const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
            EdgedNoise slap { 3u, Biquad::highPass (150.0, rate) };
            std::vector<float> signal (n, 0.0f);
            for (size_t i = (size_t) stroke; i < n; ++i)
            {
                const double t = (double) (i - (size_t) stroke) / rate;
                const double since = (double) ((int64_t) i - later) / rate;
                // Up over 1 ms, back down over 6 ms.
                const double shiver = since < 0.0 ? 0.0 : 4.0 * (1.0 - std::exp (-since / 0.0005)) * std::exp (-since / 0.006);
                double jingles = 0.0;
                for (double partial : { 7300.0, 9100.0, 11700.0 })
                    jingles += std::sin (twoPi * partial * t);
                double v = 0.8 * std::exp (-t / 0.03) * std::sin (twoPi * 90.0 * t)
                           + 0.05 * std::exp (-t / 0.05) * (1.0 + (c.toneToo ? shiver : 0.0)) * std::sin (twoPi * 600.0 * t)
                           + 0.02 * std::exp (-t / 0.08) * (1.0 + shiver) * jingles
                           + 0.4 * density * std::exp (-t / 0.002) * slap.next();
                v *= std::min (1.0, (double) (n - i) / (0.05 * rate)); // no click at the end
                signal[i] = (float) v;
            }
            expectStrokeAndSecond (signal, rate, stroke, later, c.hits, c.what);
        }
}

TEST (OnsetDetector, ASnaresRattleBurstingBackIsNoNewHitWhereASoftHatIs)
{
    // A lo-fi snare: a body at 200 Hz and its wires' rattle above 2 kHz, both dying away. 41 ms
    // on, just before the quiet time after its head ends, the rattle stutters: it fades out,
    // then bursts back to three times where its decay had it. Only the spectrum sees it, the
    // highs come back to about where they stood a moment before and the drum as a whole keeps
    // falling: still the one stroke. A soft hat struck there instead, on the rattle's steady
    // decay, lifts the band above 5 kHz far out of it: a new hit.
    using pliven::analyserDsp::Biquad;
    struct Case
    {
        const char* what;
        bool rattleBursts;
        size_t hits;
    };
    for (const Case c : { Case { "the rattle bursts back", true, 1u }, Case { "a soft hat", false, 2u } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const auto n = (size_t) (0.3 * rate);
            const int64_t stroke = (int64_t) (0.05 * rate), later = stroke + (int64_t) (0.041 * rate);
            const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
            EdgedNoise wires { 3u, Biquad::highPass (2000.0, rate) }, hat { 7u, Biquad::highPass (7000.0, rate) };
            std::vector<float> signal (n, 0.0f);
            for (size_t i = (size_t) stroke; i < n; ++i)
            {
                const double t = (double) (i - (size_t) stroke) / rate, since = (double) ((int64_t) i - later) / rate;
                // The stutter: out over 2 ms from 6 ms before the burst, back within 1 ms.
                double rattle = 1.0;
                if (c.rattleBursts && since >= -0.006)
                    rattle = since < 0.0 ? std::max (0.1, 1.0 - 0.45 * (since + 0.006) / 0.001) : std::min (3.0, 0.1 + 2.9 * since / 0.001);
                double v = 0.9 * std::exp (-t / 0.035) * std::sin (twoPi * 200.0 * t) + 0.3 * density * rattle * std::exp (-t / 0.02) * wires.next();
                if (! c.rattleBursts && since >= 0.0)
                    v += 0.2 * density * (1.0 - std::exp (-since / 0.0003)) * std::exp (-since / 0.015) * hat.next();
                signal[i] = (float) (v * std::min (1.0, (double) (n - i) / (0.05 * rate))); // no click at the end
            }
            expectStrokeAndSecond (signal, rate, stroke, later, c.hits, c.what);
        }
}

TEST (OnsetDetector, SoftHatsInARollOverTheLoudHatsRingAreEachFound)
{
    // A trap roll: 32nd notes 53.6 ms apart, loud hats whose ring holds the band up to 8 kHz and
    // soft hats between them, 12 dB down, that bring back the top (8 to 14 kHz) as they swell in
    // over 5 ms. The spectrum sees a soft hat's top a frame before any envelope has risen over
    // the ring; each hat is still one hit, found where it begins.
    using pliven::analyserDsp::Biquad;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        constexpr int strokes = 12;
        constexpr double step = 0.0536, decay = 0.03;
        std::vector<float> signal ((size_t) ((0.1 + strokes * step) * rate), 0.0f);
        std::vector<int64_t> starts;
        for (int k = 0; k < strokes; ++k)
        {
            const bool loud = k % 2 == 0;
            const auto start = (int64_t) std::llround ((0.05 + k * step) * rate);
            starts.push_back (start);
            EdgedNoise noise { 2u * (uint32_t) k + 1u, loud ? Biquad::lowPass (8000.0, rate) : Biquad::highPass (8000.0, rate) };
            Biquad top[2] { Biquad::lowPass (14000.0, rate), Biquad::lowPass (14000.0, rate) };
            const double swell = loud ? 0.0 : 0.005, gain = loud ? 0.5 : 0.12;
            for (int64_t i = 0; i < (int64_t) (6.0 * decay * rate) && start + i < (int64_t) signal.size(); ++i)
            {
                const double t = (double) i / rate;
                const double v = loud ? noise.next() : top[1].process (top[0].process (noise.next()));
                signal[(size_t) (start + i)] += (float) (gain * std::min (1.0, swell > 0.0 ? t / swell : 1.0) * std::exp (-t / decay) * v);
            }
        }
        const auto found = detect (signal, rate, 0.6f);
        ASSERT_EQ (found.size(), starts.size()) << rate;
        for (size_t k = 0; k < starts.size(); ++k)
            EXPECT_NEAR ((double) found[k].onset, (double) starts[k], 0.005 * rate) << "hat " << k << " at " << rate;
    }
}

TEST (OnsetDetector, DarkerSoftHatsOnALoudHatsLongRingAreEachFound)
{
    // A trap roll of one hat at two velocities, 53.6 ms apart: the loud strokes ring long, bright
    // from 2 kHz up over a clanky body below 1.5 kHz; the soft ones sound darker, their noise
    // between 2 and 5 kHz. A soft stroke fills the lower bins of the highs far over the ring, but
    // hardly adds to the top the ring still holds, nor to the envelopes. Each is one hit where it
    // begins; the loud strokes' rings alone give no more hits than their strokes.
    using pliven::analyserDsp::Biquad;
    expectEachHatOfARoll (
        [] (std::vector<float>& signal, int64_t start, double rate, bool loud, uint32_t k) {
            const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
            EdgedNoise bright { 2u * k + 1u, Biquad::highPass (2000.0, rate) }, body { 2u * k + 2u, Biquad::lowPass (1500.0, rate) };
            Biquad top[2] { Biquad::lowPass (5000.0, rate), Biquad::lowPass (5000.0, rate) };
            if (loud)
                addDecayingStroke (signal, start, rate, 0.1, [&] { return density * (0.3 * bright.next() + 0.5 * body.next()); });
            else
                addDecayingStroke (signal, start, rate, 0.03, [&] { return density * 0.9 * top[1].process (top[0].process (bright.next())); });
        },
        0.002);
}

TEST (OnsetDetector, SoftHatsAtTheLevelOfTheLoudHatsRingAreEachFound)
{
    // A trap roll of one hat, 53.6 ms apart: the loud strokes ring for 120 ms, and the soft ones
    // between, the same noise from 2 kHz up, land about at the level the ring has fallen to.
    // Each soft stroke adds little more than the ring holds, so its bins hardly rise over their
    // troughs and the envelopes hardly move; but the ring was only decaying. Each hat is one hit
    // where it begins; the loud hats' rings alone give no more hits than their strokes.
    using pliven::analyserDsp::Biquad;
    expectEachHatOfARoll (
        [] (std::vector<float>& signal, int64_t start, double rate, bool loud, uint32_t k) {
            const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
            EdgedNoise noise { 2u * k + 1u, Biquad::highPass (2000.0, rate) };
            addDecayingStroke (signal, start, rate, loud ? 0.12 : 0.04, [&] { return (loud ? 0.3 : 0.24) * density * noise.next(); });
        },
        0.005);
}

TEST (OnsetDetector, ASoftShakerOnTheLastOnesTailIsFoundThoughItsFirstFrameSoundsLikeAnEcho)
{
    // A loud shaker whose noise, up to 8 kHz, dies away over 60 ms, and 136 ms on (later than a
    // room sends a sound back) a soft one, 18 dB down, whose noise from 8 to 14 kHz swells in
    // over 4 ms. On the first frame where the spectrum sees the soft one, its band still stands
    // far under the loud one's peak and has hardly risen, as an echo would; a few milliseconds
    // on it has risen out of the tail: a new hit. The loud shaker's tail alone is one hit.
    expectSecondHitOnlyWithTheShaker ({ 8000.0, 0.06, 0.186, 0.06, 0.004, 0.05, 0.436 });
}

TEST (OnsetDetector, ASoftShakerSwellingOverTheFloorIsFoundOnceItHasClearedIt)
{
    // A soft shaker whose noise, from 7 to 14 kHz, swells in over 30 ms out of silence: the
    // spectrum sees it rise frames before its sound clears the absolute floor (−37.2 dBFS by
    // default), and its envelopes rise too slowly by then to detect it on their own. It peaks a
    // few decibels over the floor: a hit, found before its peak. The same shaker 8 dB down never
    // clears the floor: no hit.
    using pliven::analyserDsp::Biquad;
    struct Case
    {
        const char* what;
        double gain;
        size_t hits;
    };
    for (const Case c : { Case { "over the floor", 0.126, 1u }, Case { "under the floor", 0.05, 0u } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const double density = std::sqrt (rate / 48000.0), swell = 0.03; // the same noise level per hertz at every rate
            const int64_t start = (int64_t) std::llround (0.05 * rate);
            std::vector<float> signal ((size_t) (0.3 * rate), 0.0f);
            EdgedNoise noise { 3u, Biquad::highPass (7000.0, rate) };
            Biquad top[2] { Biquad::lowPass (14000.0, rate), Biquad::lowPass (14000.0, rate) };
            for (size_t i = (size_t) start; i < signal.size(); ++i)
            {
                const double t = (double) ((int64_t) i - start) / rate;
                signal[i] = (float) (c.gain * density * std::min (1.0, t / swell) * std::exp (-t / 0.03) * top[1].process (top[0].process (noise.next())));
            }
            const auto found = detect (signal, rate, 0.6f);
            ASSERT_EQ (found.size(), c.hits) << c.what << " at " << rate;
            if (c.hits == 1u)
            {
                EXPECT_GE (found[0].onset, start) << rate;
                EXPECT_LT (found[0].onset, start + (int64_t) (0.5 * swell * rate)) << rate;
            }
        }
}

TEST (OnsetDetector, ASoftShakerSwellingInOverALoudTailIsFoundOnceItLiftsItsBand)
{
    // A loud stroke whose noise, up to 5 kHz, dies away over 100 ms, and 130 ms on a soft shaker,
    // 8 dB down, whose noise from 8 to 14 kHz swells in over 20 ms. The spectrum sees the
    // shaker's noise before it has lifted any band out of the tail: that first sight lifts no
    // band and is no hit, but a few frames on the shaker has lifted its band: a new hit. The
    // loud stroke's tail alone is one hit.
    expectSecondHitOnlyWithTheShaker ({ 5000.0, 0.1, 0.18, 0.2, 0.02, 0.04, 0.38 });
}

TEST (OnsetDetector, AnOpenHatsWashBuildingAfterItsTickIsNoNewHitWhereAHatStruckOnItsFallingRingIs)
{
    // Over a keys note (300 Hz, holding the lower envelopes up as a track's other sounds do, so
    // the highs see the hat most clearly) an open hat: the stick's tick (noise above 5 kHz dying
    // away over 3 ms), then the cymbals' wash (noise above 5 kHz) building from a third of its
    // level to all of it over 35 ms, dipping by 5 dB as the cymbals beat and coming back 48 ms
    // in, then ringing on. What comes back 48 ms in fills the spectrum's bins just after the
    // quiet time, but the highs never fell under where they stood when the hat was reported:
    // still the hat, one hit. The same wash dying away from the tick instead, and struck again
    // 48 ms in, is a second stroke.
    using pliven::analyserDsp::Biquad;
    const auto layOpenHat = [] (std::vector<float>& signal, double rate, double density, int64_t tick, const SecondStrokeCase& c)
    {
        EdgedNoise stick { 3u, Biquad::highPass (5000.0, rate) }, cymbals { 7u, Biquad::highPass (5000.0, rate) };
        for (size_t i = 0; i < signal.size(); ++i)
        {
            const double t = (double) i / rate;
            signal[i] = (float) (0.05 * std::min (1.0, t / 0.3) * std::sin (twoPi * 300.0 * t));
        }
        for (size_t i = (size_t) tick; i < signal.size(); ++i)
        {
            const double t = (double) (i - (size_t) tick) / rate;
            const double dip = t > 0.038 && t < 0.048 ? 0.56 : 1.0;
            const double wash = c.second ? (t < 0.048 ? std::exp (-t / 0.012) : 0.35 * std::exp (-(t - 0.048) / 0.2))
                                         : std::min (1.0, 0.33 + t / 0.035 * 0.67) * std::exp (-std::max (0.0, t - 0.05) / 0.2);
            signal[i] += (float) (density * (0.06 * std::exp (-t / 0.003) * stick.next() + 0.1 * dip * wash * cymbals.next()));
        }
    };
    expectSecondStroke48MsIn ({ { false, 1u, "an open hat's wash" }, { true, 2u, "a hat struck on the ring" } }, 0.4, 0.8, layOpenHat);
}

TEST (OnsetDetector, AClapsLoudestBurstLateInItIsNoNewHitWhereADarkStrokeAfterAHatIs)
{
    // A clap is several hands striking one after another: bursts of noise from 800 Hz to 2 kHz at
    // 0, 21, 33 and 48 ms, each dying away over 10 ms and the last the loudest, while the room
    // holds the earlier bursts' highs (noise above 5 kHz dying away over 60 ms). The last burst
    // comes just after the quiet time; it lifts no envelope enough for a hit, but fills the mid
    // bins: still the clap, one hit. The same burst struck 48 ms after a hat (only the highs,
    // dying away over 20 ms) is a stroke of its own.
    using pliven::analyserDsp::Biquad;
    const auto layClap = [] (std::vector<float>& signal, double rate, double density, int64_t first, const SecondStrokeCase& c)
    {
        EdgedNoise hands { 3u, Biquad::highPass (800.0, rate) }, room { 9u, Biquad::highPass (5000.0, rate) };
        Biquad top[2] { Biquad::lowPass (2000.0, rate), Biquad::lowPass (2000.0, rate) };
        constexpr double bursts[4][2] = { { 0.0, 0.5 }, { 0.021, 0.55 }, { 0.033, 0.6 }, { 0.048, 1.3 } };
        for (size_t i = (size_t) first; i < signal.size(); ++i)
        {
            const double t = (double) (i - (size_t) first) / rate;
            double handsLevel = 0.0, roomLevel = 0.0;
            for (int k = 0; k < 4; ++k)
            {
                if (t < bursts[k][0])
                    continue;
                const double since = t - bursts[k][0];
                if (! c.second || k == 3)
                    handsLevel += bursts[k][1] * std::exp (-since / 0.01);
                if (k < 3)
                    roomLevel += bursts[k][1] * std::exp (-since / (c.second ? 0.02 : 0.06));
            }
            signal[i] = (float) (0.3 * density * (handsLevel * top[1].process (top[0].process (hands.next())) + roomLevel * room.next()));
        }
    };
    expectSecondStroke48MsIn ({ { false, 1u, "a clap's loudest burst" }, { true, 2u, "a dark stroke after a hat" } }, 0.1, 0.5, layClap);
}

TEST (OnsetDetector, ACrescendoOfSoftHatsIsFoundHatByHatOnceOverTheFloor)
{
    // Closed hats on every sixteenth at 96 BPM (noise above 6 kHz dying away over 25 ms),
    // swelling over two bars from a whisper far under the absolute floor to a moderate stroke,
    // over a kick (a 60 Hz sine dying away over 120 ms) on every beat. Every hat whose own sound
    // clears the floor is a hit where it begins (a softer one may be found as well, where a
    // kick's tail lifts it over the floor), and every hit found is a kick or a hat.
    using pliven::analyserDsp::Biquad;
    const float floor = OnsetDetector::absoluteFloor (1.0f - 0.6f);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
        constexpr double sixteenth = 60.0 / 96.0 / 4.0;
        constexpr int steps = 32;
        std::vector<float> signal ((size_t) ((0.2 + steps * sixteenth) * rate), 0.0f);
        std::vector<int64_t> laid, overTheFloor;
        for (int k = 0; k < steps; ++k)
        {
            const auto start = (int64_t) std::llround ((0.1 + k * sixteenth) * rate);
            laid.push_back (start);
            if (k % 4 == 0)
            {
                addHit (signal, Hit::lowSine, start, rate, 0.5f);
                overTheFloor.push_back (start);
                continue;
            }
            const double gain = 0.002 * std::pow (40.0, (double) k / (steps - 1));
            juce::AudioBuffer<float> hat (1, (int) (0.1 * rate));
            EdgedNoise noise { 3u + (uint32_t) k, Biquad::highPass (6000.0, rate) };
            for (int i = 0; i < hat.getNumSamples(); ++i)
                hat.setSample (0, i, (float) (gain * density * std::exp (-(double) i / rate / 0.025) * noise.next()));
            for (int i = 0; i < hat.getNumSamples() && start + i < (int64_t) signal.size(); ++i)
                signal[(size_t) (start + i)] += hat.getSample (0, i);
            if (drumeval::detectorEnvelopePeak (hat, rate, 0.1) > floor)
                overTheFloor.push_back (start);
        }
        ASSERT_GT (overTheFloor.size(), 16u) << "most hats clear the floor at " << rate;
        const auto found = detect (signal, rate, 0.6f);
        const auto foundNear = [&] (int64_t start) {
            return std::any_of (found.begin(), found.end(), [&] (const Found& f) { return std::abs (f.onset - start) <= (int64_t) (0.002 * rate); });
        };
        for (const auto start : overTheFloor)
            EXPECT_TRUE (foundNear (start)) << "the hit at " << (double) start / rate << " s at " << rate;
        for (const auto& f : found)
            EXPECT_TRUE (std::any_of (laid.begin(), laid.end(), [&] (int64_t start) { return std::abs (f.onset - start) <= (int64_t) (0.002 * rate); }))
                << "a hit found at " << (double) f.onset / rate << " s at " << rate;
    }
}

TEST (OnsetDetector, ASnaresOwnRoomSwellingBackIsNoNewHitWhereASoftHatStruckInItIs)
{
    // A snare sampled with its room: the stroke (its body ringing at 220 Hz under noise from
    // 300 Hz to 8 kHz, dying away over 40 ms), then the room's answer to its body, swelling to
    // its loudest 100 ms after the stroke, 10 dB under it, and dying away over the next few
    // hundred ms. The room rings in the drum's tone, so its level wavers by several decibels
    // within a few milliseconds as it swells; but it rises inside the snare's own decay, under
    // it in every band and with nothing in the top of the highs: still the snare, one hit. A
    // soft hat struck 100 ms in, as loud as that swell, brings its noise into the top of the
    // highs: a hit of its own. Where an open hat was struck with the snare (its partials from
    // 2.6 to 7.1 kHz over a wash above 6 kHz, dying away over 250 ms), its ring holds the top
    // of the highs and the room swells back as before: one hit. A soft hat struck on that ring
    // 150 ms in, darker (noise from 2 to 5 kHz), stays under the snare in every band and hardly
    // lifts the ring's highs, but fills the bins between the ring's partials with new noise,
    // near the level at which the ring's highs stand: a hit of its own too. So is a ghost snare
    // struck 80 ms in, as the room swells, under the snare in every band and dark (its shell
    // thumping at 100 Hz, its head's noise from 300 Hz to 3 kHz, dying away over 30 ms): it
    // fills the mid bins at once and lifts the band below 150 Hz within milliseconds, where the
    // room only builds up slowly.
    using pliven::analyserDsp::Biquad;
    enum class InTheSwell { nothing, softHat, darkerHatOnTheRing, ghostSnare };
    struct Case
    {
        bool openHat;
        InTheSwell struck;
        size_t hits;
        const char* what;
    };
    for (const Case c : { Case { false, InTheSwell::nothing, 1u, "a snare's own room swelling back" },
                          Case { false, InTheSwell::softHat, 2u, "a soft hat struck in the room's swell" },
                          Case { true, InTheSwell::nothing, 1u, "a snare and an open hat, their room swelling back" },
                          Case { true, InTheSwell::darkerHatOnTheRing, 2u, "a darker soft hat struck on the open hat's ring" },
                          Case { false, InTheSwell::ghostSnare, 2u, "a ghost snare struck in the room's swell" } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
            const int64_t snare = (int64_t) (0.1 * rate);
            const double secondAfter = c.struck == InTheSwell::softHat ? 0.1 : (c.struck == InTheSwell::ghostSnare ? 0.08 : 0.15);
            const int64_t second = snare + (int64_t) (secondAfter * rate);
            std::vector<float> signal ((size_t) (0.8 * rate), 0.0f);
            EdgedNoise wires { 3u, Biquad::highPass (300.0, rate) }, hatNoise { 7u, Biquad::highPass (6000.0, rate) };
            Biquad top[2] { Biquad::lowPass (8000.0, rate), Biquad::lowPass (8000.0, rate) };
            int64_t sinceSnare = 0;
            addDecayingStroke (signal, snare, rate, 0.04, [&] {
                const double t = (double) sinceSnare++ / rate;
                return 0.3 * std::sin (twoPi * 220.0 * t) + 0.3 * density * top[1].process (top[0].process (wires.next()));
            });
            // The room: noise through a resonator at the body's 220 Hz, 30 Hz wide, peaking 10 dB
            // under the stroke.
            const float strokePeak = *std::max_element (signal.begin(), signal.end());
            Noise air { 5u };
            const double r = std::exp (-twoPi * 15.0 / rate), w = twoPi * 220.0 / rate;
            const double c1 = 2.0 * r * std::cos (w), c2 = -r * r;
            double y1 = 0.0, y2 = 0.0;
            std::vector<float> room (signal.size(), 0.0f);
            sinceSnare = 0;
            addDecayingStroke (room, snare, rate, 1.0e9, [&] {
                const double t = (double) sinceSnare++ / rate / 0.1;
                const double y = air.next() + c1 * y1 + c2 * y2;
                y2 = y1;
                y1 = y;
                return t * t * std::exp (2.0 * (1.0 - t)) * y;
            });
            const float roomGain = 0.316f * strokePeak / *std::max_element (room.begin(), room.end());
            for (size_t i = 0; i < signal.size(); ++i)
                signal[i] += roomGain * room[i];
            if (c.openHat)
            {
                EdgedNoise wash { 9u, Biquad::highPass (6000.0, rate) };
                sinceSnare = 0;
                addDecayingStroke (signal, snare, rate, 0.25, [&] {
                    const double t = (double) sinceSnare++ / rate;
                    double partials = 0.0;
                    for (double f : { 2630.0, 3710.0, 5270.0, 7130.0 })
                        partials += std::sin (twoPi * f * t);
                    return 0.05 * partials + 0.1 * density * wash.next();
                });
            }
            if (c.struck == InTheSwell::softHat)
                addDecayingStroke (signal, second, rate, 0.02, [&] { return 0.15 * density * hatNoise.next(); });
            if (c.struck == InTheSwell::darkerHatOnTheRing)
            {
                EdgedNoise darker { 13u, Biquad::highPass (2000.0, rate) };
                Biquad under[2] { Biquad::lowPass (5000.0, rate), Biquad::lowPass (5000.0, rate) };
                addDecayingStroke (signal, second, rate, 0.02, [&] { return 0.36 * density * under[1].process (under[0].process (darker.next())); });
            }
            if (c.struck == InTheSwell::ghostSnare)
            {
                EdgedNoise head { 17u, Biquad::highPass (300.0, rate) };
                Biquad dark[2] { Biquad::lowPass (3000.0, rate), Biquad::lowPass (3000.0, rate) };
                int64_t sinceGhost = 0;
                addDecayingStroke (signal, second, rate, 0.03, [&] {
                    const double t = (double) sinceGhost++ / rate;
                    const double shell = std::min (1.0, t / 0.0005) * std::cos (twoPi * 100.0 * t);
                    return 0.2 * shell + 0.15 * density * dark[1].process (dark[0].process (head.next()));
                });
            }
            expectStrokeAndSecond (signal, rate, snare, second, c.hits, c.what);
        }
}

TEST (OnsetDetector, ABassLinesNoteStartsUnderAHatPatternAreNoHitsWhereA808KickOrAGhostSnareIs)
{
    // Closed hats on every eighth at 120 BPM over an organ chord (C E G C, 262 to 523 Hz); on the
    // sixteenth after every hat, either a synth bass note starts (a 55 Hz tone whose partials
    // fall away steeply above the fourth, a 3 ms attack, held for 200 ms and let go over its
    // last 20), or an 808's kick is struck (a sine falling from 150 to 50 Hz over its first
    // 30 ms, dying away over 150 ms), or a dark ghost snare (noise through a 1 kHz resonator).
    // With the bass notes and the snares, the track's kick (a 60 Hz sine with a beater's click)
    // is struck once, before the first hat. The bass notes start without the transient this
    // track's kick strikes: only the hats and that kick are hits. The snares strike one, and the
    // 808's kicks are this track's kicks: each is a hit of its own. So is a ghost snare, or the
    // track's kick with a softer click, struck 30 ms into a bass note, within the quiet time of
    // the note start turned down: what is no hit leaves the detector free to see the next stroke.
    // A brighter synth bass (its filter lets its partials from 2 to 4 kHz through, over a tape's
    // hiss there) on a track with no kick at all gives itself away by those partials: they lift
    // the band above 2.4 kHz in a few narrow bins, where a stroke would spread its noise over
    // them all.
    enum class Under { bassNotes, brightBassNotes, kicks808, ghostSnares, ghostSnaresAfterBassNotes, kicksAfterBassNotes };
    struct Case
    {
        Under under;
        const char* what;
    };
    for (const Case c : { Case { Under::bassNotes, "bass notes" }, Case { Under::brightBassNotes, "bright bass notes" },
                          Case { Under::kicks808, "808 kicks" }, Case { Under::ghostSnares, "ghost snares" },
                          Case { Under::ghostSnaresAfterBassNotes, "ghost snares 30 ms after bass notes" },
                          Case { Under::kicksAfterBassNotes, "kicks 30 ms after bass notes" } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            HatsOverABand band (rate, 0.0);
            auto& signal = band.signal;
            const auto kick = (int64_t) std::llround (0.1 * rate);
            std::vector<int64_t> expected;
            if (c.under == Under::brightBassNotes)
                addTapeHiss (signal, rate);
            else if (c.under != Under::kicks808)
            {
                addHit (signal, Hit::lowSine, kick, rate, 0.5f);
                addHit (signal, Hit::brightNoise, kick, rate, 0.1f, 5u);
                expected.push_back (kick);
            }
            for (int k = 0; k < HatsOverABand::hats; ++k)
            {
                const auto between = band.between (k);
                expected.push_back (band.hatAt (k));
                if (c.under == Under::brightBassNotes)
                {
                    addBrightBassNote (signal, between, rate);
                    continue;
                }
                if (c.under != Under::kicks808 && c.under != Under::ghostSnares)
                {
                    int64_t since = 0;
                    for (size_t i = (size_t) between; i < signal.size() && i < (size_t) (between + (int64_t) (0.2 * rate)); ++i)
                    {
                        const double t = (double) since++ / rate;
                        double tone = 0.0;
                        for (int n = 1; n <= 12; ++n)
                            tone += std::sin (twoPi * 55.0 * n * t) / (n <= 4 ? n : n * n * n / 16.0);
                        signal[i] += (float) (0.2 * std::min ({ 1.0, t / 0.003, (0.2 - t) / 0.02 }) * tone);
                    }
                    const auto stroke = between + (int64_t) std::llround (0.03 * rate);
                    if (c.under == Under::ghostSnaresAfterBassNotes)
                        addHit (signal, Hit::bandNoise, stroke, rate, 0.15f, 11u + (uint32_t) k);
                    if (c.under == Under::kicksAfterBassNotes)
                    {
                        addHit (signal, Hit::lowSine, stroke, rate, 0.5f);
                        addHit (signal, Hit::brightNoise, stroke, rate, 0.03f, 5u);
                    }
                    if (c.under != Under::bassNotes)
                        expected.push_back (stroke);
                    continue;
                }
                expected.push_back (between);
                if (c.under == Under::kicks808)
                    add808Kick (signal, between, rate);
                else
                    addHit (signal, Hit::bandNoise, between, rate, 0.15f, 11u + (uint32_t) k);
            }
            // The organ's own start, before the kick, is no concern here.
            expectOnsetsFrom (detect (signal, rate, 0.6f), (int64_t) (0.05 * rate), expected, rate, 0.005, c.what);
        }
}

TEST (OnsetDetector, ChordAndStringNoteStartsUnderTheDrumsAreNoHitsWhereAGhostSnareATomOrA808KickIs)
{
    // Closed hats on every eighth at 120 BPM over a band already playing: an organ chord held
    // throughout (C E G C, 262 to 523 Hz) over a 55 Hz bass. On the sixteenth after every hat one
    // of: an organ's stab (F A C, 349 to 523 Hz, each note its first four partials, swelling in
    // over 6 ms), a piano-like chord (the same notes struck in 2 ms and dying away, their upper
    // partials sooner), a plucked string (262 Hz, its first five partials, plucked in 2 ms, the
    // higher ones dying sooner), a strum struck with the hat (an E chord's six strings, 12 ms
    // apart, its last ones starting after the hat's quiet time; or brighter, each string its
    // first twelve partials, reaching above 5 kHz), a dark ghost snare (noise
    // through a 1 kHz resonator), a tom (a tone falling from 140 to 100 Hz, struck with a short
    // burst of noise under 3 kHz) or an 808's kick (a sine falling from 150 to 50 Hz). A chord or a string starts its partials in
    // a few bins under 2 kHz and brings nothing new above: only the hats are hits. The drums
    // strike a transient or thump low: each is a hit of its own.
    using pliven::analyserDsp::Biquad;
    enum class Between { organStabs, pianoChords, pluckedStrings, strums, brightStrums, ghostSnares, toms, kicks808 };
    struct Case
    {
        Between between;
        const char* what;
        bool hit;
    };
    struct Partials
    {
        std::initializer_list<double> notes;
        int count;
        double level, attackSeconds, decaySeconds; // the n-th partial dies away over decaySeconds / n
    };
    const auto addPartials = [] (std::vector<float>& signal, int64_t start, double rate, const Partials& p) {
        constexpr double holdSeconds = 0.1;
        for (size_t i = (size_t) start; i < signal.size() && i < (size_t) (start + (int64_t) (holdSeconds * rate)); ++i)
        {
            const double t = (double) (i - (size_t) start) / rate;
            double sound = 0.0;
            for (double f : p.notes)
                for (int n = 1; n <= p.count; ++n)
                    sound += std::sin (twoPi * f * n * t) * std::exp (-t * n / p.decaySeconds) / n;
            signal[i] += (float) (p.level * std::min ({ 1.0, t / p.attackSeconds, (holdSeconds - t) / 0.01 }) * sound);
        }
    };
    constexpr double held = 1.0e9;
    for (const Case c : { Case { Between::organStabs, "organ stabs", false }, Case { Between::pianoChords, "piano chords", false },
                          Case { Between::pluckedStrings, "plucked strings", false }, Case { Between::strums, "strums with the hats", false },
                          Case { Between::brightStrums, "bright strums with the hats", false },
                          Case { Between::ghostSnares, "ghost snares", true },
                          Case { Between::toms, "toms", true }, Case { Between::kicks808, "808 kicks", true } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const double density = std::sqrt (rate / 48000.0); // the same noise level per hertz at every rate
            HatsOverABand band (rate, 0.03);
            auto& signal = band.signal;
            std::vector<int64_t> expected;
            for (int k = 0; k < HatsOverABand::hats; ++k)
            {
                const auto between = band.between (k);
                expected.push_back (band.hatAt (k));
                if (c.hit)
                    expected.push_back (between);
                switch (c.between)
                {
                    case Between::organStabs:
                        addPartials (signal, between, rate, { { 349.2, 440.0, 523.3 }, 4, 0.025, 0.006, held });
                        break;
                    case Between::pianoChords:
                        addPartials (signal, between, rate, { { 349.2, 440.0, 523.3 }, 4, 0.03, 0.002, 0.5 });
                        break;
                    case Between::pluckedStrings:
                        addPartials (signal, between, rate, { { 261.6 }, 5, 0.08, 0.002, 0.3 });
                        break;
                    case Between::strums:
                    case Between::brightStrums:
                    {
                        const double strings[] = { 164.8, 246.9, 329.6, 415.3, 493.9, 659.3 };
                        const int partials = c.between == Between::brightStrums ? 12 : 5;
                        for (int n = 0; n < 6; ++n)
                            addPartials (signal, band.hatAt (k) + (int64_t) std::llround (n * 0.012 * rate), rate,
                                         { { strings[n] }, partials, 0.04, 0.002, 0.3 });
                        break;
                    }
                    case Between::ghostSnares:
                        addHit (signal, Hit::bandNoise, between, rate, 0.15f, 11u + (uint32_t) k);
                        break;
                    case Between::toms:
                    {
                        EdgedNoise strike { 21u + (uint32_t) k, Biquad::lowPass (3000.0, rate) };
                        int64_t since = 0;
                        double phase = 0.0;
                        addDecayingStroke (signal, between, rate, 0.15, [&] {
                            const double t = (double) since++ / rate;
                            phase += twoPi * (100.0 + 40.0 * std::exp (-t / 0.04)) / rate;
                            return 0.3 * std::sin (phase) + 0.3 * density * std::exp (-t / 0.01) * strike.next();
                        });
                        break;
                    }
                    case Between::kicks808:
                        add808Kick (signal, between, rate);
                        break;
                }
            }
            // The band's own start, before the first hat, is no concern here. Over the band's low
            // notes a tom's start may be read up to 5 ms early: each hit is judged within 10 ms.
            expectOnsetsFrom (detect (signal, rate, 0.6f), band.hatAt (0) - (int64_t) (0.05 * rate), expected, rate, 0.010, c.what);
        }
}
