#include "BandAnalyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <vector>

namespace bandanalysertest
{

using pliven::BandAnalyser;

namespace
{
constexpr double twoPi = 6.283185307179586;

struct Noise
{
    uint32_t state = 0x2468ace1u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((state >> 8) * (1.0 / 8388608.0)) - 1.0f;
    }
};

enum Band { low = 1, mid = 2, high = 3 };

/** One hit made of a single band: a decaying 60 Hz sine (kick), noise through a 1 kHz
    resonator (snare body) or noise high-passed above 8 kHz (hat). */
std::vector<float> bandHit (Band band, double rate, int length)
{
    std::vector<float> hit ((size_t) length);
    Noise noise;
    const double r = std::exp (-twoPi * 300.0 / rate), w = twoPi * 1000.0 / rate;
    const double c1 = 2.0 * r * std::cos (w), c2 = -r * r;
    // Fourth-order high-pass at 8 kHz (two cascaded two-pole sections, Q 0.707).
    const double w0 = twoPi * std::min (8000.0, 0.4 * rate) / rate, alpha = std::sin (w0) / (2.0 * 0.7071);
    const double a0 = 1.0 + alpha, hb0 = (1.0 + std::cos (w0)) / 2.0 / a0, hb1 = -(1.0 + std::cos (w0)) / a0,
                 ha1 = -2.0 * std::cos (w0) / a0, ha2 = (1.0 - alpha) / a0;
    double y1 = 0, y2 = 0, s[2][4] = {};
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        double v = 0.0;
        if (band == low)
        {
            v = 0.8 * std::exp (-t / 0.15) * std::sin (twoPi * 60.0 * t);
        }
        else if (band == mid)
        {
            const double y = noise.next() + c1 * y1 + c2 * y2;
            y2 = y1;
            y1 = y;
            v = 0.05 * y * std::exp (-t / 0.08);
        }
        else
        {
            double x = noise.next();
            for (auto& z : s)
            {
                // z: x1, x2, y1, y2
                const double y = hb0 * x + hb1 * z[0] + hb0 * z[1] - ha1 * z[2] - ha2 * z[3];
                z[1] = z[0]; z[0] = x; z[3] = z[2]; z[2] = y;
                x = y;
            }
            v = 0.5 * x * std::exp (-t / 0.03);
        }
        hit[(size_t) i] = (float) v;
    }
    return hit;
}
/** An analyser that has heard `seconds` of quiet room noise, so that a hit's reference is not
    just zero. */
BandAnalyser afterRoomNoise (double rate, float level, double seconds = 0.3)
{
    BandAnalyser analyser;
    analyser.prepare (rate);
    Noise room;
    for (int i = 0; i < (int) (seconds * rate); ++i)
        analyser.push (level * room.next());
    return analyser;
}

/** White noise through fourth-order edges at `from` and `to` hertz (no upper edge when `to` is
    0), scaled to hold the same level in its band at every rate. */
struct BandNoise
{
    using Biquad = pliven::analyserDsp::Biquad;

    BandNoise (double from, double to, double rate)
        : scale (std::sqrt (rate / 48000.0)),
          shape { Biquad::highPass (from, rate), Biquad::highPass (from, rate),
                  to > 0.0 ? Biquad::lowPass (to, rate) : Biquad {}, to > 0.0 ? Biquad::lowPass (to, rate) : Biquad {} }
    {
    }

    double next()
    {
        double x = noise.next();
        for (auto& f : shape)
            x = f.process (x);
        return scale * x;
    }

    Noise noise;
    double scale;
    Biquad shape[4];
};
/** Starts each noise again at a stroke's first sample, so that every stroke sounds the same
    samples, as a kit's one-shot does. */
void sameSamplesEachStroke (double t, std::initializer_list<BandNoise*> noises)
{
    if (t == 0.0)
        for (auto* noise : noises)
            noise->noise.state = 0x2468ace1u;
}
/** A stroke made of sines, each decaying over 30 ms, the same at every rate. */
struct Partial { double hz, level; };

template <size_t n>
void pushStroke (BandAnalyser& analyser, const Partial (&partials)[n], double rate, int length)
{
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        double v = 0.0;
        for (const auto& p : partials)
            v += p.level * std::sin (twoPi * p.hz * t);
        analyser.push ((float) (v * std::exp (-t / 0.03)));
    }
}
/** Plays a track of strokes `strokeSeconds` apart at `rate`, after room noise, each one sounding
    `sampleAt (stroke, seconds into it)`, and checks the band of each as the engine judges it: over
    the 50 ms it gives a hit, in the order of the hits, as the track follows them. */
template <typename Stroke, size_t count, typename Sound, typename Band>
void expectTrackBands (double rate, const Stroke (&pattern)[count], double strokeSeconds, Sound&& sampleAt, Band&& bandOf)
{
    auto analyser = afterRoomNoise (rate, 0.0003f);
    const int stroke = (int) (strokeSeconds * rate), judgedAfter = (int) (0.05 * rate);
    for (size_t k = 0; k < count; ++k)
        for (int i = 0; i < stroke; ++i)
        {
            analyser.push ((float) sampleAt (pattern[k], i / rate));
            if (i == judgedAfter)
            {
                EXPECT_EQ (analyser.classifyInTrack (judgedAfter), (int) bandOf (pattern[k])) << "stroke " << k << " at " << rate;
            }
        }
}
} // namespace

TEST (BandAnalyser, AHitIsHeardTheSameAtEveryRate)
{
    // A hat whose sizzle reaches up to 20 kHz, with some snap at 2.5 kHz and a body at 250 Hz,
    // and a snare made mostly of its body and noise below 5 kHz: how bright each sounds, how
    // loud it is in the mid band and how much body it has must not move with the rate (a
    // band's top edge near the Nyquist frequency must not cut what lies below it, and a hop
    // of 2 ms holds twice as many samples at 96 kHz as at 48 kHz).
    constexpr Partial hat[] { { 250.0, 0.02 }, { 2500.0, 0.1 }, { 7000.0, 0.05 }, { 12000.0, 0.05 },
                              { 16000.0, 0.08 }, { 18500.0, 0.08 }, { 20000.0, 0.08 } };
    constexpr Partial snare[] { { 200.0, 0.3 }, { 900.0, 0.2 }, { 3100.0, 0.1 }, { 9000.0, 0.05 }, { 17000.0, 0.05 } };
    struct Heard { float brightness, midLevel, body; };
    const auto hear = [] (const auto& partials, double rate)
    {
        auto analyser = afterRoomNoise (rate, 0.0003f);
        const int judgedOver = (int) (0.05 * rate);
        pushStroke (analyser, partials, rate, judgedOver);
        analyser.classifyInTrack (judgedOver);
        const auto& c = analyser.recent.values[0];
        return Heard { c.brightness, c.midLevel, c.body };
    };
    for (const auto* name : { "hat", "snare" })
    {
        const bool isHat = name[0] == 'h';
        const auto at48 = isHat ? hear (hat, 48000.0) : hear (snare, 48000.0);
        for (const double rate : { 44100.0, 96000.0 })
        {
            const auto heard = isHat ? hear (hat, rate) : hear (snare, rate);
            EXPECT_NEAR (heard.brightness, at48.brightness, 0.03) << name << " at " << rate;
            EXPECT_NEAR (heard.midLevel, at48.midLevel, 0.5) << name << " at " << rate;
            EXPECT_NEAR (heard.body, at48.body, 0.5) << name << " at " << rate;
        }
    }
}

TEST (BandAnalyser, AStrayHitAddingNothingBelow5kHzDoesNotTurnTheHatsMid)
{
    // Hats with a good deal of snap between 150 Hz and 5 kHz (a little more there than above
    // it), the only hits of the track, so also its loudest in the mid band. 40 ms after the
    // fourth, a stray hit adds a tick at 13 kHz and nothing below 5 kHz, while the hat
    // before it fades there: it has no brightness to speak of, and must not become the track's
    // brightest hat and turn the hats after it mid.
    constexpr Partial hatStroke[] { { 2000.0, 0.1 }, { 3500.0, 0.1 }, { 8000.0, 0.09 }, { 11000.0, 0.09 } };
    constexpr Partial tick[] { { 13000.0, 0.3 } };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto analyser = afterRoomNoise (rate, 0.0003f);
        const int stroke = (int) (0.125 * rate), strayAfter = (int) (0.04 * rate), judgedOver = (int) (0.03 * rate);
        for (int k = 0; k < 8; ++k)
        {
            if (k == 4)
            {
                pushStroke (analyser, hatStroke, rate, strayAfter);
                EXPECT_EQ (analyser.classifyInTrack (strayAfter), (int) high) << "stroke " << k << " at " << rate;
                pushStroke (analyser, tick, rate, judgedOver);
                analyser.classifyInTrack (judgedOver);
                for (int i = 0; i < stroke - strayAfter - judgedOver; ++i)
                    analyser.push (0.0f);
                continue;
            }
            pushStroke (analyser, hatStroke, rate, judgedOver);
            EXPECT_EQ (analyser.classifyInTrack (judgedOver), (int) high) << "stroke " << k << " at " << rate;
            for (int i = 0; i < stroke - judgedOver; ++i)
                analyser.push (0.0f);
        }
    }
}

TEST (BandAnalyser, AHitIsHeardTheSameWhereverTheHopsFall)
{
    // The energies are kept per 2 ms hop. Where the hops' boundaries fall against a hit's start
    // differs with the rate (a hop is 88 samples, 1.995 ms, at 44.1 kHz) and with every sample
    // the detected start moves, and must not change how the hit sounds: a hat with some snap
    // below 5 kHz, its sizzle fading faster than its snap, struck at eight points across a hop,
    // is as bright, as loud in the mid band and has as much body at each.
    constexpr Partial snap[] { { 400.0, 0.1 }, { 2000.0, 0.1 }, { 3500.0, 0.1 } };
    constexpr Partial sizzle[] { { 8000.0, 0.2 }, { 11000.0, 0.2 } };
    struct Range
    {
        float lowest = 1.0e6f, highest = -1.0e6f;
        void widen (float value) { lowest = std::min (lowest, value); highest = std::max (highest, value); }
        float width() const { return highest - lowest; }
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Range brightness, midLevel, body;
        for (int step = 0; step < 8; ++step)
        {
            auto analyser = afterRoomNoise (rate, 0.0003f, 0.3 + step * 0.00025);
            const int judgedOver = (int) (0.05 * rate);
            for (int i = 0; i < judgedOver; ++i)
            {
                const double t = i / rate;
                double v = 0.0;
                for (const auto& p : snap)
                    v += p.level * std::sin (twoPi * p.hz * t) * std::exp (-t / 0.03);
                for (const auto& p : sizzle)
                    v += p.level * std::sin (twoPi * p.hz * t) * std::exp (-t / 0.006);
                analyser.push ((float) v);
            }
            analyser.classifyInTrack (judgedOver);
            brightness.widen (analyser.recent.values[0].brightness);
            midLevel.widen (analyser.recent.values[0].midLevel);
            body.widen (analyser.recent.values[0].body);
        }
        EXPECT_LT (brightness.width(), 0.02f) << rate;
        EXPECT_LT (midLevel.width(), 0.15f) << rate;
        EXPECT_LT (body.width(), 0.2f) << rate;
    }
}

TEST (BandAnalyser, TheHopIsTwoMillisecondsAtEveryRate)
{
    EXPECT_EQ (BandAnalyser {}.hop, 96);
    struct Case { double rate; int hop; };
    for (auto [rate, hop] : { Case { 8000.0, 16 }, Case { 44100.0, 88 }, Case { 48000.0, 96 }, Case { 96000.0, 192 },
                              Case { 192000.0, 384 }, Case { 2000.0, 8 } })
    {
        BandAnalyser analyser;
        analyser.prepare (rate);
        EXPECT_EQ (analyser.hop, hop) << rate;
    }
}

TEST (BandAnalyser, PureBandHitsClassifyToTheirBand)
{
    // The engine decides a hit's band 14 ms after its onset, comparing with before the hit.
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (Band band : { low, mid, high })
        {
            BandAnalyser analyser;
            analyser.prepare (rate);
            // Some quiet room noise before the hit, so the reference is not just zero.
            Noise room;
            const int before = (int) (0.3 * rate);
            for (int i = 0; i < before; ++i)
                analyser.push (0.0005f * room.next());
            const int decideAfter = (int) (0.014 * rate);
            for (float x : bandHit (band, rate, decideAfter))
                analyser.push (x);
            EXPECT_EQ (analyser.classify (decideAfter), (int) band) << "band " << band << " at " << rate;
        }
    }
}

TEST (BandAnalyser, EdgesOfTheDecision)
{
    BandAnalyser analyser;
    analyser.prepare (48000.0);
    EXPECT_EQ (analyser.classify (0), 2) << "no rise at all counts as mid";
    for (int i = 0; i < 48000; ++i)
        analyser.push (0.0f);
    EXPECT_EQ (analyser.classify (100), 2) << "silence counts as mid";

    // A kick that began 10 ms ago; a negative samplesAgo counts as 0 and a huge one compares
    // with the oldest history entry (before the kick), so both still see the kick's rise.
    for (float x : bandHit (low, 48000.0, 480))
        analyser.push (x);
    EXPECT_EQ (analyser.classify (-50), analyser.classify (0));
    EXPECT_EQ (analyser.classify (std::numeric_limits<int>::max()), 1);
    EXPECT_EQ (analyser.classify (480), 1);
}

TEST (BandAnalyser, BadInputNeverPoisonsTheBands)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float bad : { nan, inf, -inf, 1.0e-42f })
    {
        BandAnalyser analyser;
        analyser.prepare (48000.0);
        for (int i = 0; i < 4800; ++i)
            analyser.push (bad);
        for (int i = 0; i < 4800; ++i)
            analyser.push (0.0f);
        EXPECT_TRUE (std::isfinite (analyser.lowEnergy) && std::isfinite (analyser.midEnergy)
                     && std::isfinite (analyser.highEnergy) && std::isfinite (analyser.lowMidEnergy)) << bad;
        for (float x : bandHit (high, 48000.0, 672))
            analyser.push (x);
        EXPECT_EQ (analyser.classify (672), 3) << "a hat after " << bad;
    }
}

TEST (BandAnalyser, ASnareIsMidAtEveryRate)
{
    // Broadband noise with a 180 Hz body, the noise rolled off above a few kilohertz as a
    // snare's is, and the same with the noise left bright: mid at every common rate (the
    // bands are bounded in hertz, so the noise's share above 5 kHz does not grow with the
    // rate).
    for (const double cutoff : { 3000.0, 6000.0 })
        for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            BandAnalyser analyser;
            analyser.prepare (rate);
            Noise noise;
            const double smoothing = 1.0 - std::exp (-twoPi * cutoff / rate);
            double low1 = 0.0, low2 = 0.0;
            const int decideAfter = (int) (0.014 * rate);
            for (int i = 0; i < decideAfter; ++i)
            {
                const double t = i / rate;
                low1 += (noise.next() - low1) * smoothing;
                low2 += (low1 - low2) * smoothing;
                analyser.push ((float) (0.4 * std::sin (twoPi * 180.0 * t) + 0.8 * low2));
            }
            EXPECT_EQ (analyser.classify (decideAfter), 2) << "noise rolled off at " << cutoff << " Hz, at " << rate;
        }
}


TEST (BandAnalyser, AKickStruckWithAClapIsLowAtEveryRate)
{
    // A kick with a clap or a snare's noise on the same beat, judged over the 50 ms the engine
    // gives it: the noise adds about three times more from 400 Hz up than the kick adds below
    // 150 Hz, but the pair is the kick. Alone, the noise is mid.
    struct Struck { const char* name; double from, to; };
    for (const auto& s : { Struck { "clap", 1000.0, 3000.0 }, Struck { "snare noise", 600.0, 2000.0 } })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const bool withKick : { true, false })
            {
                auto analyser = afterRoomNoise (rate, 0.0005f);
                BandNoise noise (s.from, s.to, rate);
                const int judgedOver = (int) (0.05 * rate);
                for (int i = 0; i < judgedOver; ++i)
                {
                    const double t = i / rate;
                    const double kick = withKick ? 0.5 * std::exp (-t / 0.15) * std::sin (twoPi * 55.0 * t) : 0.0;
                    analyser.push ((float) ((4.0 * noise.next() + kick) * std::exp (-t / 0.15)));
                }
                EXPECT_EQ (analyser.classify (judgedOver), withKick ? (int) low : (int) mid)
                    << (withKick ? "kick with " : "") << s.name << " at " << rate;
            }
}

TEST (BandAnalyser, AKickStruckWithALoudRideIsLowAtEveryRate)
{
    // A kick struck together with a loud ride (or an open hat), judged over the 50 ms the engine
    // gives it: the ride's stick and wash add far more from 150 Hz up than the kick adds below
    // it, and its wash goes on above 5 kHz, but the stick is over within a few tens of
    // milliseconds while the kick's body goes on below 150 Hz. The pair is the kick. Alone, the
    // ride is high.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const bool withKick : { true, false })
        {
            auto analyser = afterRoomNoise (rate, 0.0003f);
            BandNoise wash (5000.0, 0.0, rate), stick (150.0, 5000.0, rate);
            const int judgedOver = (int) (0.05 * rate);
            for (int i = 0; i < judgedOver; ++i)
            {
                const double t = i / rate;
                const double ride = 0.2 * wash.next() * (0.4 + 0.6 * std::exp (-t / 0.08)) + 0.8 * stick.next() * std::exp (-t / 0.015);
                const double kick = withKick ? 0.05 * std::exp (-t / 0.15) * std::sin (twoPi * 55.0 * t) : 0.0;
                analyser.push ((float) (ride + kick));
            }
            EXPECT_EQ (analyser.classify (judgedOver), withKick ? (int) low : (int) high) << (withKick ? "kick with a ride" : "ride") << " at " << rate;
        }
}

TEST (BandAnalyser, AKickOverABassNoteIsLowAtEveryRate)
{
    // Kicks and hats, then a bass note enters after a hat and holds under the rest of the track,
    // as loud below 150 Hz as the kicks: over it a kick grows there only two or three times over,
    // but adds what the kicks before it added alone, so it is still the kick. The hats over the
    // bass add nothing there and stay high.
    enum Stroke { kick, hat, hatThenBass, kickOverBass, hatOverBass };
    constexpr Stroke pattern[] { kick, hat, kick, hat, kick, hatThenBass, kickOverBass, hatOverBass, kickOverBass, hatOverBass, kickOverBass };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise hatNoise (7000.0, 0.0, rate);
        expectTrackBands (
            rate, pattern, 0.2,
            [&] (Stroke s, double t)
            {
                const bool isKick = s == kick || s == kickOverBass;
                const double drum = isKick ? 0.5 * std::exp (-t / 0.15) * std::sin (twoPi * 60.0 * t) : 0.3 * hatNoise.next() * std::exp (-t / 0.03);
                const bool bass = s == kickOverBass || s == hatOverBass || (s == hatThenBass && t >= 0.1);
                return drum + (bass ? 0.4 * std::sin (twoPi * 50.0 * t) : 0.0);
            },
            [] (Stroke s) { return s == kick || s == kickOverBass ? low : high; });
    }
}

TEST (BandAnalyser, AKickStruckIntoTheLastKicksTailIsLowAtEveryRate)
{
    // A drum machine's kick, its body ringing for a few hundred milliseconds, struck alone and
    // then twice 80 ms apart, as breakbeats do: the second cuts the first short while its body
    // still sounds, so it holds below 150 Hz less than twice what was there just before. But
    // it holds there what the track's kicks add, and its click adds what theirs does: it is the
    // kick. A hat struck into a kick's tail holds as much below 150 Hz, but adds none of the
    // kick's click, and stays high.
    enum Stroke { kick, hat };
    constexpr Stroke pattern[] { kick, hat, hat, hat, kick, hat, hat, hat, kick, kick, hat, hat, kick, hat, hat, hat, kick, kick, hat };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise hatNoise (7000.0, 0.0, rate);
        double sinceKick = 1.0;
        expectTrackBands (
            rate, pattern, 0.08,
            [&] (Stroke s, double t)
            {
                if (s == kick && t == 0.0)
                    sinceKick = 0.0;
                const double k = sinceKick;
                sinceKick += 1.0 / rate;
                const double click = (0.3 * std::sin (twoPi * 250.0 * k) + 0.2 * std::sin (twoPi * 1500.0 * k) + 0.1 * std::sin (twoPi * 7000.0 * k))
                                     * std::exp (-k / 0.005);
                const double body = 0.5 * std::sin (twoPi * 50.0 * k) * std::exp (-k / 0.2);
                return click + body + (s == hat ? 0.3 * hatNoise.next() * std::exp (-t / 0.01) : 0.0);
            },
            [] (Stroke s) { return s == kick ? low : high; });
    }
}

TEST (BandAnalyser, ASnareIntoARingingMidBandIsMidAtEveryRate)
{
    // Snares and kicks over a loud, steady sound from 500 Hz to 3 kHz (a ride's stick, keys) and
    // a faint hum. After its first 16 ms a snare's noise has sunk into that sound, so it adds
    // nothing clearly from 150 Hz to 5 kHz as a whole; but its body still lifts 150 to 400 Hz,
    // far more than the faint partial it holds below 150 Hz: it is a snare, not a settled kick.
    enum Stroke { snare, kick };
    constexpr Stroke pattern[] { snare, kick, snare, snare, kick, snare };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise bed (500.0, 3000.0, rate), snareNoise (300.0, 3000.0, rate);
        double humPhase = 0.0;
        expectTrackBands (
            rate, pattern, 0.2,
            [&] (Stroke s, double t)
            {
                humPhase += twoPi * 50.0 / rate;
                const double ringing = 0.4 * bed.next() + 0.005 * std::sin (humPhase);
                if (s == kick)
                    return ringing + 0.5 * std::exp (-t / 0.15) * std::sin (twoPi * 60.0 * t);
                const double body = (0.1 * std::sin (twoPi * 190.0 * t) + 0.03 * std::sin (twoPi * 100.0 * t)) * std::exp (-t / 0.05);
                return ringing + body + 0.8 * snareNoise.next() * std::exp (-t / 0.008);
            },
            [] (Stroke s) { return s == kick ? low : mid; });
    }
}

TEST (BandAnalyser, AShakerWithAFaintRumbleIsHighAtEveryRate)
{
    // A shaker whose sample carries a faint 40 Hz handling rumble, struck over near silence:
    // the rumble grows many times over below 150 Hz, but what sounds is the shaker.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto analyser = afterRoomNoise (rate, 0.0003f);
        BandNoise shaker (6000.0, 0.0, rate);
        const int judgedOver = (int) (0.05 * rate);
        for (int i = 0; i < judgedOver; ++i)
        {
            const double t = i / rate;
            const double rumble = 0.01 * std::sin (twoPi * 40.0 * t);
            analyser.push ((float) (0.3 * shaker.next() * std::sin (twoPi * 10.0 * t) + rumble));
        }
        EXPECT_EQ (analyser.classify (judgedOver), (int) high) << rate;
    }
}

TEST (BandAnalyser, AGhostSnareUnderARideIsMidAtEveryRate)
{
    // A ride on every eighth note at 120 bpm, its wash ringing on between strokes, with a ghost
    // snare struck together with the fifth stroke about 6 dB under it: the pair adds more above
    // 5 kHz than in the mid band, but what a musician hears struck there is the snare. The
    // strokes before and after it, the ride alone, stay high.
    enum Stroke { ride, rideAndSnare };
    constexpr Stroke pattern[] { ride, ride, ride, ride, rideAndSnare, ride, ride, ride };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise wash (5000.0, 0.0, rate), stick (150.0, 0.0, rate), snareNoise (300.0, 3000.0, rate);
        expectTrackBands (
            rate, pattern, 0.25,
            [&] (Stroke s, double t)
            {
                const double cymbal = 0.3 * wash.next() * (0.4 + 0.6 * std::exp (-t / 0.08)) + 0.02 * stick.next() * std::exp (-t / 0.003);
                const double snare = s == rideAndSnare
                                         ? 0.25 * (0.3 * std::sin (twoPi * 190.0 * t) + snareNoise.next()) * std::exp (-t / 0.04)
                                         : 0.0;
                return cymbal + snare;
            },
            [] (Stroke s) { return s == rideAndSnare ? mid : high; });
    }
}

TEST (BandAnalyser, ASnareQuieterThanADullDrumIsMidAtEveryRate)
{
    // A track whose loudest hits in the mid band are a dull drum with nothing above 5 kHz (an
    // electro kick heard mid, a tom), with bright hats, and a snare quieter than the drum: the
    // snare is far brighter than the drum, as hats are beside a snare, but its body lifts
    // 150-400 Hz as no hat does, so it stays mid.
    enum Stroke { drum, hat, snare };
    constexpr Stroke pattern[] { drum, hat, hat, drum, hat, hat, snare, hat, drum, hat, snare, hat };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise hatNoise (7000.0, 0.0, rate), snareNoise (300.0, 3000.0, rate), snareWires (5000.0, 0.0, rate);
        expectTrackBands (
            rate, pattern, 0.2,
            [&] (Stroke s, double t)
            {
                if (s == drum)
                    return 0.6 * (std::sin (twoPi * 320.0 * t) + 0.5 * std::sin (twoPi * 700.0 * t)) * std::exp (-t / 0.06);
                if (s == hat)
                    return 0.3 * hatNoise.next() * std::exp (-t / 0.03);
                return 0.15 * (0.5 * std::sin (twoPi * 190.0 * t) + snareNoise.next() + 0.3 * snareWires.next()) * std::exp (-t / 0.04);
            },
            [] (Stroke s) { return s == hat ? high : mid; });
    }
}

TEST (BandAnalyser, ASoftHatStruckWhileTheLastOneRingsIsHighAtEveryRate)
{
    // A loud hat on every eighth note and a soft one 30 ms after each, struck while the loud
    // one still rings: the soft hat adds clearly to no band, since the loud one's ring before
    // it held more above 5 kHz than the two hold together after it. It is a hat all the same.
    // Each hit is judged until the next one begins or over the 50 ms the engine gives it, in
    // the order of the hits, as the track follows them. A quiet bass note holds below 150 Hz
    // throughout, as in a mix, so that no band is judged from silence.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto analyser = afterRoomNoise (rate, 0.0003f);
        BandNoise loudHat (7000.0, 0.0, rate), softHat (7000.0, 0.0, rate);
        softHat.noise.state = 0x13579bdfu;
        const int stroke = (int) (0.25 * rate), softAfter = (int) (0.03 * rate), judgedOver = (int) (0.05 * rate);
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < stroke; ++i)
            {
                const double t = i / rate, u = (i - softAfter) / rate;
                const double soft = i >= softAfter ? 0.1 * softHat.next() * std::exp (-u / 0.03) : 0.0;
                if (i == softAfter)
                {
                    EXPECT_EQ (analyser.classifyInTrack (softAfter), (int) high) << "loud hat " << k << " at " << rate;
                }
                const double bass = 0.01 * std::sin (twoPi * 55.0 * (k * stroke + i) / rate);
                analyser.push ((float) (0.4 * loudHat.next() * std::exp (-t / 0.03) + soft + bass));
                if (i == softAfter + judgedOver)
                {
                    EXPECT_EQ (analyser.classifyInTrack (judgedOver), (int) high) << "soft hat " << k << " at " << rate;
                }
            }
    }
}


TEST (BandAnalyser, ABrightSnareAmongOpenHatsIsMidAtEveryRate)
{
    // A track whose high hits are mostly open hats, whose stick knocks from 150 to 400 Hz well
    // above what a closed hat's does, and a snare whose wires add more above 5 kHz than its
    // body and noise add below: its body lifts 150-400 Hz as no hat of the track does, so it is
    // mid. The hats to weigh it against are the closed ones, the quietest there: the knock of
    // the open hats must not hide the snare.
    enum Stroke { closedHat, openHat, snare };
    constexpr Stroke pattern[] { closedHat, openHat, closedHat, openHat, openHat, snare,
                                 closedHat, openHat, closedHat, openHat, openHat, snare };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise hatNoise (7000.0, 0.0, rate), wires (5000.0, 0.0, rate);
        expectTrackBands (
            rate, pattern, 0.2,
            [&] (Stroke s, double t)
            {
                if (s == snare)
                    return (0.3 * wires.next() + 0.084 * std::sin (twoPi * 190.0 * t)) * std::exp (-t / 0.04);
                return 0.3 * hatNoise.next() * std::exp (-t / 0.03)
                       + (s == openHat ? 0.023 : 0.0075) * std::sin (twoPi * 250.0 * t) * std::exp (-t / 0.01);
            },
            [] (Stroke s) { return s == snare ? mid : high; });
    }
}

TEST (BandAnalyser, ABrightSnareOverABassNoteIsMidAtEveryRate)
{
    // A snare whose wires add more above 5 kHz than its body and noise add below, struck over a
    // held bass note that fills 150-400 Hz: its body lifts that band only ten times over (10 dB),
    // less than a snare struck into silence, but it stands there far above the track's closed
    // hats, whose stick barely knocks that band.
    enum Stroke { hat, snare };
    constexpr Stroke pattern[] { hat, hat, hat, hat, snare, hat, hat, hat, snare, hat };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise hatNoise (7000.0, 0.0, rate), wires (5000.0, 0.0, rate);
        double bassPhase = 0.0;
        expectTrackBands (
            rate, pattern, 0.2,
            [&] (Stroke s, double t)
            {
                bassPhase += twoPi * 220.0 / rate;
                const double bass = 0.02 * std::sin (bassPhase);
                if (s == snare)
                    return bass + (0.3 * wires.next() + 0.08 * std::sin (twoPi * 190.0 * t)) * std::exp (-t / 0.04);
                return bass + 0.3 * hatNoise.next() * std::exp (-t / 0.03) + 0.01 * std::sin (twoPi * 250.0 * t) * std::exp (-t / 0.01);
            },
            [] (Stroke s) { return s == snare ? mid : high; });
    }
}

TEST (BandAnalyser, ABrightSnareAfterARunOfClapsIsMidAtEveryRate)
{
    // Closed hats knocked by the stick, then a run of claps, loud in the mid band, then a snare
    // whose wires outweigh its body: by the time the snare comes, the claps fill the track's
    // last sixteen hits, but its hats are still the knocked ones, whose body the snare's
    // stands far over.
    enum Stroke { hat, clap, snare };
    constexpr Stroke pattern[] { hat, hat, hat, hat, clap, clap, clap, clap, clap, clap, clap,
                                 clap, clap, clap, clap, clap, clap, clap, snare, hat };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise hatNoise (7000.0, 0.0, rate), wires (5000.0, 0.0, rate), clapNoise (800.0, 3000.0, rate);
        expectTrackBands (
            rate, pattern, 0.15,
            [&] (Stroke s, double t)
            {
                if (s == snare)
                    return (0.3 * wires.next() + 0.084 * std::sin (twoPi * 190.0 * t)) * std::exp (-t / 0.04);
                if (s == clap)
                    return 0.4 * clapNoise.next() * std::exp (-t / 0.03);
                return 0.3 * hatNoise.next() * std::exp (-t / 0.03) + 0.0075 * std::sin (twoPi * 250.0 * t) * std::exp (-t / 0.01);
            },
            [] (Stroke s) { return s == hat ? high : mid; });
    }
}

/** A track of hats with a snare on every fourth stroke, the first two hats struck before it has
    heard enough strokes to weigh them. */
enum HatStroke { firstHat, hat, snare };
constexpr HatStroke hatsAndBackbeat[] { firstHat, firstHat, snare, hat, hat, hat, snare, hat,
                                        hat, hat, snare, hat, hat, hat, snare, hat };

TEST (BandAnalyser, ADullHatBesideALouderSnareIsHighAtEveryRate)
{
    // A lo-fi track: every hat is the same dull sample, little of it above 5 kHz, so by its own
    // sound it is mid, as it stays while the track has heard too few strokes to weigh it; every
    // fourth stroke is a louder snare, duller still. The hat is less than a decade brighter than
    // the snare, but it is the track's brightest sound: from then on every hat is high and every
    // snare mid.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise top (5000.0, 7000.0, rate), upper (1500.0, 5000.0, rate), snareNoise (300.0, 5000.0, rate),
            snareTop (5000.0, 7000.0, rate);
        expectTrackBands (
            rate, hatsAndBackbeat, 0.125,
            [&] (HatStroke s, double t)
            {
                sameSamplesEachStroke (t, { &top, &upper, &snareNoise, &snareTop }); // the same sample every time
                if (s == snare)
                    return (0.3 * std::sin (twoPi * 190.0 * t) + 0.5 * snareNoise.next() + 0.05 * snareTop.next()) * std::exp (-t / 0.04);
                return (0.06 * top.next() + 0.1 * upper.next()) * std::exp (-t / 0.02);
            },
            [] (HatStroke s) { return s == snare || s == firstHat ? mid : high; });
    }
}

/** A jazz track's ride and snare, each sounding the same sample every time it is struck: the
    ride's stick from 600 Hz to 5 kHz as loud as the snare there, its wash above 5 kHz; the
    snare's body at 190 Hz. */
struct JazzKit
{
    explicit JazzKit (double rate) : stick (600.0, 5000.0, rate), wash (5000.0, 0.0, rate), snareNoise (300.0, 5000.0, rate) {}

    /** The snare's or the ride's sample `t` seconds into its stroke. */
    double sound (bool snare, double t)
    {
        sameSamplesEachStroke (t, { &stick, &wash, &snareNoise });
        if (snare)
            return (0.3 * std::sin (twoPi * 190.0 * t) + 0.4 * snareNoise.next()) * std::exp (-t / 0.04);
        return stick.next() * std::exp (-t / 0.02) + 0.13 * wash.next() * std::exp (-t / 0.08);
    }

    BandNoise stick, wash, snareNoise;
};

TEST (BandAnalyser, ARideLoudInTheMidBandBesideItsSnareIsHighAtEveryRate)
{
    // A jazz track: a ride, and a snare every fourth stroke. The ride and the snare are both
    // among the track's loudest hits in the mid band, so loudness does not tell which is the
    // snare; the snare's body does. By its own sound the ride is mid, as it stays while the
    // track has heard too few strokes to weigh it; from then on every ride is high and every
    // snare mid.
    enum Stroke { firstRide, ride, snare };
    constexpr Stroke pattern[] { firstRide, firstRide, snare, ride, ride, ride, snare, ride,
                                 ride, ride, snare, ride, ride, ride, snare, ride };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        JazzKit kit (rate);
        expectTrackBands (
            rate, pattern, 0.2, [&] (Stroke s, double t) { return kit.sound (s == snare, t); },
            [] (Stroke s) { return s == ride ? high : mid; });
    }
}

TEST (BandAnalyser, AGhostSnareWhoseNoiseReachesAboveTheHatsIsMidAtEveryRate)
{
    // A funk track: hats whose noise lies above 7 kHz, a loud snare on the backbeat, and ghost
    // snares struck between, so soft that their body hardly sounds: what is left of them is the
    // wires' noise, from 1 kHz up past 5 kHz, as much above 5 kHz as below. By their balance
    // across 5 kHz alone they could be hats; but the wires fill 1 to 5 kHz, where the hats'
    // noise barely reaches, so they are the snare.
    enum Stroke { hat, snare, ghost };
    constexpr Stroke pattern[] { hat, hat, snare, hat, hat, ghost, snare, hat,
                                 ghost, hat, snare, hat, ghost, hat, snare, hat };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise hatNoise (7000.0, 0.0, rate), snareNoise (300.0, 5000.0, rate), wires (1000.0, 0.0, rate);
        expectTrackBands (
            rate, pattern, 0.125,
            [&] (Stroke s, double t)
            {
                if (s == hat)
                    return 0.3 * hatNoise.next() * std::exp (-t / 0.03);
                if (s == snare)
                    return (0.3 * std::sin (twoPi * 190.0 * t) + 0.5 * snareNoise.next()) * std::exp (-t / 0.04);
                return 0.08 * wires.next() * std::exp (-t / 0.03);
            },
            [] (Stroke s) { return s == hat ? high : mid; });
    }
}

TEST (BandAnalyser, ADullSnareStruckWithTheHatIsMidAtEveryRate)
{
    // A rock track on a lo-fi kit: a hat on every eighth note, its noise mostly above 5 kHz with
    // a little of its stick from 1.5 to 5 kHz, and a snare on the backbeat struck together with
    // the hat. The snare is dull, its noise below 1 kHz and little body, so the pair still adds
    // more above 5 kHz than the snare alone would, nearly as a hat does, and no more body or
    // wires than the hats by far; but it is many times louder in the mid band than the hats,
    // and a musician hears the snare there.
    enum Stroke { hat, hatAndSnare };
    constexpr Stroke pattern[] { hat, hat, hat, hat, hatAndSnare, hat, hat, hat,
                                 hatAndSnare, hat, hat, hat, hatAndSnare, hat, hat, hat };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise top (5000.0, 0.0, rate), stick (1500.0, 5000.0, rate), snareNoise (300.0, 1000.0, rate);
        expectTrackBands (
            rate, pattern, 0.125,
            [&] (Stroke s, double t)
            {
                sameSamplesEachStroke (t, { &top, &stick, &snareNoise });
                const double hatSound = (0.6 * top.next() + 0.4 * stick.next() + 0.08 * std::sin (twoPi * 300.0 * t)) * std::exp (-t / 0.02);
                return s == hatAndSnare ? hatSound + 2.4 * snareNoise.next() * std::exp (-t / 0.04) : hatSound;
            },
            [] (Stroke s) { return s == hatAndSnare ? mid : high; });
    }
}

TEST (BandAnalyser, AGhostSnareStruckIntoTheLastSnaresRingIsMidAtEveryRate)
{
    // A breakbeat over a held bass note: hats, a loud snare whose wires ring on for a quarter
    // of a second, and a ghost snare struck into that ring so softly that it adds clearly to no
    // band, the ring filling the mid band and above far more than it adds there. But the loud
    // snare's body died long before its wires, and the ghost's body lifts 150 to 400 Hz many
    // times over: it is the snare, not a hat struck while the last one rings.
    enum Stroke { hat, snare, ghost };
    constexpr Stroke pattern[] { hat, hat, snare, ghost, hat, hat, snare, ghost,
                                 hat, hat, snare, ghost, hat, hat, snare, ghost };
    constexpr double strokeSeconds = 0.25; // whole cycles of the bass note
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise hatNoise (7000.0, 0.0, rate), wires (1000.0, 5000.0, rate), top (5000.0, 0.0, rate);
        const auto snareSound = [&] (double t)
        {
            return 0.5 * std::sin (twoPi * 350.0 * t) * std::exp (-t / 0.03) + (0.3 * wires.next() + 0.09 * top.next()) * std::exp (-t / 0.5);
        };
        expectTrackBands (
            rate, pattern, strokeSeconds,
            [&] (Stroke s, double t)
            {
                const double bass = 0.02 * std::sin (twoPi * 60.0 * t);
                if (s == hat)
                    return bass + 0.3 * hatNoise.next() * std::exp (-t / 0.03);
                if (s == snare)
                    return bass + snareSound (t);
                return bass + snareSound (strokeSeconds + t) + 0.01 * std::sin (twoPi * 350.0 * t) * std::exp (-t / 0.03);
            },
            [] (Stroke s) { return s == hat ? high : mid; });
    }
}

TEST (BandAnalyser, ARideBesideItsSnareIsHighThoughAHatIsBrighterAtEveryRate)
{
    // The jazz track above with a hat struck between the rides, its sound mostly from 7 to
    // 10 kHz and so far brighter than the ride: the ride is no longer the track's brightest
    // sound, but it stands far brighter than the snare and with far less body, and every ride
    // after the first few strokes is high still.
    enum Stroke { firstRide, ride, hat, snare };
    constexpr Stroke pattern[] { firstRide, firstRide, snare, hat, ride, hat, snare, ride,
                                 hat, ride, snare, hat, ride, hat, snare, ride };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        JazzKit kit (rate);
        expectTrackBands (
            rate, pattern, 0.2,
            [&] (Stroke s, double t)
            {
                if (s != hat)
                    return kit.sound (s == snare, t);
                return (0.15 * (std::sin (twoPi * 7000.0 * t) + std::sin (twoPi * 8500.0 * t) + std::sin (twoPi * 10000.0 * t))
                        + 0.05 * std::sin (twoPi * 2000.0 * t) + 0.03 * std::sin (twoPi * 350.0 * t))
                       * std::exp (-t / 0.02);
            },
            [] (Stroke s) { return s == firstRide || s == snare ? mid : high; });
    }
}

TEST (BandAnalyser, AHatWhoseStickClanksBesideItsSnareIsHighAtEveryRate)
{
    // A trap track's hat whose stick clanks from 500 Hz to 1 kHz, as loud in the mid band as
    // the snare, with a little body at 300 Hz about even with its highs, and little from 1 to
    // 5 kHz; a snare on the backbeat, and a clap whose noise fills 1 to 5 kHz and reaches down
    // to 150 Hz, its body about even with its highs too. By its own sound the hat is mid, as it
    // stays while the track has heard too few strokes to weigh it; from then on every hat is
    // high, while the clap, nearly as bright, is mid by the noise it adds from 1 to 5 kHz.
    enum Stroke { firstHat, hat, snare, clap };
    constexpr Stroke pattern[] { firstHat, firstHat, snare, hat, hat, clap, snare, hat,
                                 hat, hat, snare, hat, clap, hat, snare, hat };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise hatTop (5000.0, 0.0, rate), hatWires (1000.0, 5000.0, rate), snareNoise (300.0, 5000.0, rate),
            clapNoise (1000.0, 5000.0, rate), clapTop (5000.0, 0.0, rate), clapBody (150.0, 1000.0, rate);
        expectTrackBands (
            rate, pattern, 0.125,
            [&] (Stroke s, double t)
            {
                sameSamplesEachStroke (t, { &hatTop, &hatWires, &snareNoise, &clapNoise, &clapTop, &clapBody }); // the same sample every time
                if (s == snare)
                    return (0.3 * std::sin (twoPi * 190.0 * t) + 0.5 * snareNoise.next()) * std::exp (-t / 0.04);
                if (s == clap)
                    return (clapNoise.next() + 0.1 * clapTop.next() + 1.6 * clapBody.next()) * std::exp (-t / 0.03);
                const double clank = std::sin (twoPi * 520.0 * t) + std::sin (twoPi * 760.0 * t) + std::sin (twoPi * 940.0 * t);
                return (0.2 * clank + 0.1 * std::sin (twoPi * 300.0 * t) + 0.28 * hatTop.next() + 0.04 * hatWires.next())
                       * std::exp (-t / 0.02);
            },
            [] (Stroke s) { return s == hat ? high : mid; });
    }
}

TEST (BandAnalyser, AHatWhoseClankFillsItsMidBandIsHighBesideItsSnareAtEveryRate)
{
    // Two tracks whose hats and snares are as loud as each other in the mid band. In the first,
    // a lo-fi mix, the hat's stick clanks from 600 to 800 Hz over a little body at 300 Hz and
    // little above 5 kHz: by its highs and its body it is mid, as dull as the snare, whose body
    // at 190 Hz fills its mid band far more. Once the track has heard enough strokes, every hat
    // is high. In the second the snare itself is boxy, ringing at 600 and 800 Hz over a little
    // body, beside a hat whose noise lies above 7 kHz: it is the track's snare and stays mid.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise hatTop (5000.0, 7000.0, rate), hatWires (1000.0, 5000.0, rate), snareNoise (300.0, 5000.0, rate),
            brightHat (7000.0, 0.0, rate);
        const auto sameSample = [&] (double t)
        {
            sameSamplesEachStroke (t, { &hatTop, &hatWires, &snareNoise, &brightHat });
        };
        const auto sine = [] (double hz, double t) { return std::sin (twoPi * hz * t); };
        expectTrackBands (
            rate, hatsAndBackbeat, 0.125,
            [&] (HatStroke s, double t)
            {
                sameSample (t);
                if (s == snare)
                    return (0.3 * sine (190.0, t) + 0.5 * snareNoise.next()) * std::exp (-t / 0.04);
                const double clank = sine (600.0, t) + sine (700.0, t) + sine (800.0, t);
                return (0.2 * clank + 0.1 * sine (300.0, t) + 0.04 * hatWires.next() + 0.45 * hatTop.next()) * std::exp (-t / 0.02);
            },
            [] (HatStroke s) { return s == hat ? high : mid; });
        expectTrackBands (
            rate, hatsAndBackbeat, 0.125,
            [&] (HatStroke s, double t)
            {
                sameSample (t);
                if (s == snare)
                    return (0.25 * (sine (600.0, t) + sine (800.0, t)) + 0.06 * sine (250.0, t)) * std::exp (-t / 0.04);
                return 0.3 * brightHat.next() * std::exp (-t / 0.02);
            },
            [] (HatStroke s) { return s == snare ? mid : high; });
    }
}

/** A hip-hop or lo-fi groove: two hats while the track starts, one snare, then a long run of
    hats, far more than sixteen, before the next snare, twice over. */
struct LongHatRun
{
    static constexpr int hatsBetweenSnares = 24;
    HatStroke strokes[3 + 2 * (hatsBetweenSnares + 1)] {};
};
constexpr LongHatRun longHatRun = []
{
    LongHatRun run;
    int k = 0;
    run.strokes[k++] = firstHat;
    run.strokes[k++] = firstHat;
    for (int bar = 0; bar < 2; ++bar)
    {
        run.strokes[k++] = snare;
        for (int h = 0; h < LongHatRun::hatsBetweenSnares; ++h)
            run.strokes[k++] = hat;
    }
    run.strokes[k++] = snare;
    return run;
}();

TEST (BandAnalyser, AHatThatClanksInTheMidBandStaysHighThroughALongRunOfHatsAtEveryRate)
{
    // A lo-fi hat whose stick clanks from 600 to 800 Hz over a little body at 300 Hz, with
    // little above 5 kHz, sounds in the mid band alone; beside the track's snare, whose body
    // at 190 Hz fills its mid band far more, it is high. Struck far more often than the snare,
    // the hats fill the track's recent hits between two snares; the snare must still be what
    // they are weighed against, or every hat after the sixteenth would be weighed against the
    // hats alone and heard mid. Each groove plays its hats at another pace.
    constexpr double hatSpacings[] { 0.1, 0.125, 0.167 }; // seconds: sixteenths at 150, 120 and 90 bpm
    const auto sine = [] (double hz, double t) { return std::sin (twoPi * hz * t); };
    for (const double spacing : hatSpacings)
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE (spacing);
            BandNoise hatTop (5000.0, 7000.0, rate), hatWires (1000.0, 5000.0, rate), snareNoise (300.0, 5000.0, rate);
            expectTrackBands (
                rate, longHatRun.strokes, spacing,
                [&] (HatStroke s, double t)
                {
                    sameSamplesEachStroke (t, { &hatTop, &hatWires, &snareNoise });
                    if (s == snare)
                        return (0.3 * sine (190.0, t) + 0.5 * snareNoise.next()) * std::exp (-t / 0.04);
                    const double clank = sine (600.0, t) + sine (700.0, t) + sine (800.0, t);
                    return (0.2 * clank + 0.1 * sine (300.0, t) + 0.04 * hatWires.next() + 0.45 * hatTop.next()) * std::exp (-t / 0.02);
                },
                [] (HatStroke s) { return s == hat ? high : mid; });
        }
}

/** An electro kit: a kick with a 55 Hz body and a 250 Hz click, a snare that carries an
    808-style sub thump under its wires, and a closed hat whose sample holds a low thud. */
struct ElectroKit
{
    explicit ElectroKit (double rate) : hiss (7000.0, 0.0, rate), wires (1000.0, 5000.0, rate) {}

    static double sub (double t) { return std::sin (twoPi * 55.0 * t); }

    static double kick (double t)
    {
        return 0.5 * sub (t) * std::exp (-t / 0.05) + 0.2 * std::sin (twoPi * 250.0 * t) * std::exp (-t / 0.005);
    }

    double snare (double t)
    {
        return 0.2 * sub (t) * std::exp (-t / 0.1) + 0.1 * std::sin (twoPi * 200.0 * t) * std::exp (-t / 0.03)
               + 0.4 * wires.next() * std::exp (-t / 0.04);
    }

    static double hatThud (double t) { return 0.2 * sub (t) * std::exp (-t / 0.04); }

    /** The hat's noise. A track draws it at every sample of every stroke, so that each hat
        hears the noise where the track has got to. */
    double hatNoise (double t) { return 0.3 * hiss.next() * std::exp (-t / 0.02); }

    BandNoise hiss, wires;
};

TEST (BandAnalyser, ASnareOrAHatWithASubThumpBesideTheKicksIsNotLowAtEveryRate)
{
    // The electro kit's snare and hat each add below 150 Hz enough to be low by their own
    // sound, but well less there than the track's kicks, and far more than they do above it for
    // that. They are the snare and the hat. A kick struck with that hat adds there what the
    // kicks add, and stays low.
    enum Stroke { kick, hat, snare, kickWithHat };
    constexpr Stroke pattern[] { kick, kick, hat, snare, hat, kick, hat, snare, kickWithHat, hat, snare, hat };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ElectroKit kit (rate);
        expectTrackBands (
            rate, pattern, 0.25,
            [&] (Stroke s, double t)
            {
                const double thuddingHat = ElectroKit::hatThud (t) + kit.hatNoise (t);
                if (s == snare)
                    return kit.snare (t);
                if (s == hat)
                    return thuddingHat;
                return ElectroKit::kick (t) + (s == kickWithHat ? thuddingHat : 0.0);
            },
            [] (Stroke s) { return s == snare ? mid : s == hat ? high : low; });
    }
}

TEST (BandAnalyser, AKickStruckSoftlyWithAHatIsLowAtEveryRate)
{
    // The electro kit: its snare's sub thump and its hat's thud are not the kick. A kick
    // struck softly with a hat adds below 150 Hz well less than the track's kicks, and the hat
    // lifts what it adds above 5 kHz far over theirs for that, as a hat with a thud does; but
    // below 150 Hz it still adds many times what it adds from 150 to 400 Hz, and its click
    // sounds there as the kicks' do. It is the kick.
    enum Stroke { kick, hat, snare, softKickWithHat };
    constexpr Stroke pattern[] { kick, kick, hat, snare, hat, kick, hat, snare, softKickWithHat, hat, snare, hat, kick, softKickWithHat, snare };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ElectroKit kit (rate);
        expectTrackBands (
            rate, pattern, 0.25,
            [&] (Stroke s, double t)
            {
                const double hatNoise = kit.hatNoise (t);
                if (s == snare)
                    return kit.snare (t);
                if (s == hat)
                    return ElectroKit::hatThud (t) + hatNoise;
                const double strength = s == softKickWithHat ? 0.6 : 1.0;
                return strength * ElectroKit::kick (t) + (s == softKickWithHat ? hatNoise : 0.0);
            },
            [] (Stroke s) { return s == snare ? mid : s == hat ? high : low; });
    }
}

namespace
{
enum class FunkStroke { hat, softHat, snare, ghost };

/** How a funk track's strokes sound: a hat made of noise above 5 kHz over its stick's knock at
    300 Hz and a little noise from 1 to 5 kHz, dying away over `hatDecay` seconds, struck softly
    at `softHat` of its level; a snare made of a 190 Hz body and its wires' noise from 1 to
    5 kHz (`wires` of the body's level), dying away over `snareDecay` seconds, struck at 0.4 on
    the backbeat (with a hat when `snareWithHat`) and at `ghost` under a soft hat. */
struct FunkKit
{
    double hatDecay, softHat, snareDecay, wires, ghost;
    bool snareWithHat;
};

/** Checks at every rate that the snares and ghost snares of a funk track are mid and its hats
    high. */
template <size_t count>
void expectFunkTrackBands (const FunkStroke (&pattern)[count], const FunkKit& kit)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise hatTop (5000.0, 0.0, rate), stick (1000.0, 5000.0, rate), wires (1000.0, 5000.0, rate);
        expectTrackBands (
            rate, pattern, 0.125,
            [&] (FunkStroke s, double t)
            {
                using enum FunkStroke;
                const double hatSound = (0.3 * hatTop.next() + 0.05 * stick.next() + 0.06 * std::sin (twoPi * 300.0 * t))
                                        * std::exp (-t / kit.hatDecay);
                const auto snareSound = [&] (double level)
                { return level * (std::sin (twoPi * 190.0 * t) + kit.wires * wires.next()) * std::exp (-t / kit.snareDecay); };
                if (s == hat)
                    return hatSound;
                if (s == snare)
                    return (kit.snareWithHat ? hatSound : 0.0) + snareSound (0.4);
                return kit.softHat * hatSound + (s == ghost ? snareSound (kit.ghost) : 0.0);
            },
            [] (FunkStroke s) { return s == FunkStroke::snare || s == FunkStroke::ghost ? mid : high; });
    }
}
} // namespace

TEST (BandAnalyser, AGhostSnareStruckWithAHatIsMidAtEveryRate)
{
    // A funk track: a hat on every sixteenth note, loud and soft by turns, its noise above
    // 5 kHz over its stick's knock at 300 Hz and a little noise from 1 to 5 kHz; a snare on the
    // backbeat, and ghost snares struck together with a soft hat, a few decibels under it. The
    // pair adds more above 5 kHz than in the mid band, and its wires barely reach over the
    // hat's; its body stands over the hats' by less than a snare's alone would, the hat's knock
    // being no faint one. But it adds from 150 to 400 Hz well beyond what the hats bring, and
    // the pair is louder in the mid band than a hat: a musician hears the snare. The same soft
    // hat alone stays high.
    using enum FunkStroke;
    constexpr FunkStroke pattern[] { hat, softHat, hat, softHat, snare, softHat, hat, ghost,
                                     hat, ghost, hat, softHat, snare, softHat, hat, ghost };
    expectFunkTrackBands (pattern, { 0.02, 0.5, 0.04, 0.5, 0.07, true });
}

TEST (BandAnalyser, AGhostSnareRingingOnUnderASoftHatIsMidAtEveryRate)
{
    // A funk track: a closed hat on every sixteenth note, dying away within 20 ms, some struck
    // softly; a snare alone on the backbeat, and ghost snares struck under a soft hat. Over its
    // first milliseconds the pair is as bright as a hat, quieter in the mid band than the loud
    // hats, its body only a few decibels over the hats'. But once the hat's highs have died
    // away, the ghost's body rings on from 150 to 400 Hz: a musician hears the snare. The same
    // soft hat alone stays high.
    using enum FunkStroke;
    constexpr FunkStroke pattern[] { hat, hat, hat, softHat, snare, hat, hat, ghost, hat, softHat, hat, hat, snare, hat, hat, ghost,
                                     hat, hat, hat, ghost, snare, hat, hat, softHat, hat, ghost, hat, hat, snare, hat, hat, ghost };
    expectFunkTrackBands (pattern, { 0.012, 0.35, 0.05, 0.3, 0.05, false });
}

TEST (BandAnalyser, ASnareStruckWithAHatIsMidFromTheTracksFirstKickOnAtEveryRate)
{
    // A rock track on a kit with a fat snare, its body at 130 Hz, and a hat on every eighth
    // note: the first snare, struck with the hat after a single kick, adds below 150 Hz enough
    // to be low by its own sound. Beside the track's one kick it adds there far less, and far
    // more above it: it is the snare, as every later one is.
    enum Stroke { hat, kick, kickWithHat, snareWithHat };
    constexpr Stroke pattern[] { kickWithHat, hat, snareWithHat, hat, kickWithHat, hat, snareWithHat, hat,
                                 kickWithHat, kick, snareWithHat, hat, kickWithHat, hat, snareWithHat, hat };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise hatTop (6000.0, 0.0, rate), stick (1000.0, 5000.0, rate), snareNoise (300.0, 8000.0, rate);
        expectTrackBands (
            rate, pattern, 0.125,
            [&] (Stroke s, double t)
            {
                sameSamplesEachStroke (t, { &hatTop, &stick, &snareNoise });
                double v = (s == hat || s == kickWithHat || s == snareWithHat)
                               ? 0.3 * (0.3 * hatTop.next() + 0.05 * stick.next()) * std::exp (-t / 0.03)
                               : 0.0;
                if (s == kick || s == kickWithHat)
                    v += 0.8 * std::sin (twoPi * 55.0 * t) * std::exp (-t / 0.08) + 0.1 * std::sin (twoPi * 200.0 * t) * std::exp (-t / 0.005);
                if (s == snareWithHat)
                    v += (0.5 * std::sin (twoPi * 130.0 * t) + 0.3 * snareNoise.next()) * std::exp (-t / 0.06);
                return v;
            },
            [] (Stroke s) { return s == hat ? high : s == snareWithHat ? mid : low; });
    }
}

TEST (BandAnalyser, AGhostSnareBetweenHatsIsMidAtEveryRate)
{
    // A track on the electro kit: a hat on every other sixteenth note, a snare on the backbeat
    // and ghost snares struck softly between the hats, the first of them after a single kick.
    // The snare's sub thump makes a ghost low by its own sound; beside the track's one kick it
    // adds there far less, and far more above it, and it is the snare, as every later one is.
    enum Stroke { kick, hat, snare, ghost };
    constexpr Stroke pattern[] { kick, hat, ghost, hat, snare, hat, ghost, hat, kick, hat, ghost, hat, snare, hat, ghost, hat };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const double ghostLevel : { 0.3, 0.5 })
        {
            ElectroKit kit (rate);
            expectTrackBands (
                rate, pattern, 0.125,
                [&] (Stroke s, double t)
                {
                    const double hatNoise = kit.hatNoise (t);
                    if (s == hat)
                        return hatNoise;
                    if (s == kick)
                        return ElectroKit::kick (t);
                    return (s == ghost ? ghostLevel : 1.0) * kit.snare (t);
                },
                [] (Stroke s) { return s == hat ? high : s == kick ? low : mid; });
        }
}

TEST (BandAnalyser, ARidePatternIsHighAtEveryRate)
{
    // A jazz ride pattern: the ride on every beat, its stick from 600 Hz to 5 kHz, its wash
    // above 5 kHz ringing on; a kick feathered under it, and a snare whose wires reach above
    // 5 kHz, alone or struck with the ride. Over its first milliseconds the ride is as bright
    // as the snare and as loud in the mid band, and by its own sound it is mid, as it stays
    // while the track has heard too few strokes. But once its stick has died away its wash
    // rings far brighter than the snare rings, and it has none of the snare's body: every
    // later ride is high, and the snare struck with it mid.
    enum Stroke { firstRide, ride, snare, rideWithKick, rideWithSnare };
    constexpr Stroke pattern[] { rideWithKick, snare, firstRide, firstRide, rideWithSnare, ride, ride, rideWithKick,
                                 ride, ride, snare, ride, rideWithKick, ride, rideWithSnare, ride };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandNoise stick (600.0, 5000.0, rate), wash (5000.0, 0.0, rate), snareNoise (300.0, 5000.0, rate), snareTop (5000.0, 0.0, rate);
        expectTrackBands (
            rate, pattern, 0.2,
            [&] (Stroke s, double t)
            {
                sameSamplesEachStroke (t, { &stick, &wash, &snareNoise, &snareTop });
                double v = 0.0;
                if (s == rideWithKick)
                    v += 0.3 * std::sin (twoPi * 55.0 * t) * std::exp (-t / 0.08);
                if (s == snare || s == rideWithSnare)
                    v += (0.3 * std::sin (twoPi * 190.0 * t) + 0.4 * snareNoise.next() + 0.2 * snareTop.next()) * std::exp (-t / 0.04);
                if (s != snare)
                    v += stick.next() * std::exp (-t / 0.02) + 0.13 * wash.next() * std::exp (-t / 0.15);
                return v;
            },
            [] (Stroke s) { return s == rideWithKick ? low : s == ride ? high : mid; });
    }
}

} // namespace bandanalysertest
