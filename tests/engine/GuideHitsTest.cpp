// The guide's hits and bands for the sounds a drum track is made of, as the engine reports
// them when it follows the track: each hit found once, near where it began, in its band, and
// the same band at every common sample rate. Hits that hide on a louder sound's tail (a hat
// after a kick, a ghost snare under a bass, a hat struck while the last one rings, a snare
// just after a hat) are found too; a swell is one hit, and so is a kick whose body beats or whose
// boom swells under a held chord, and a sound cut short is none. A layer that answers one band
// does so from the very first hit of the guide on. A kit's sounds are named against each other:
// dull hats are high beside their snare, a bright snare mid beside its hats.

#include "EngineTestKit.h"
#include "LayerTestKit.h"

using namespace enginetest;

namespace
{
constexpr double twoPi = 6.283185307179586;

struct Noise
{
    uint32_t state;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / 8388608.0 - 1.0;
    }
};

/** A second-order filter in hertz, so every fixture sounds the same at any rate. */
struct Filter
{
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    Filter (double hz, double rate, bool high)
    {
        const double w = twoPi * std::min (hz, 0.45 * rate) / rate, c = std::cos (w), alpha = std::sin (w) / (2 * 0.7071);
        const double a0 = 1 + alpha;
        b0 = (high ? (1 + c) : (1 - c)) / 2 / a0;
        b1 = (high ? -(1 + c) : (1 - c)) / a0;
        b2 = b0;
        a1 = -2 * c / a0;
        a2 = (1 - alpha) / a0;
    }
    double operator() (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

enum class Sound { kick, snare, clap, hat, ride, shaker, ghostSnare, ringingHat, swellingShaker, houseKick, kick808, distortedKick,
                   dullHat, snare808, handDrumKick, beatingKick, swellingBoomKick };

/** Adds one drum sound beginning exactly at `at`, with peak level about `level`. */
void addSound (std::vector<float>& out, Sound sound, int at, double rate, float level, uint32_t seed = 7)
{
    Noise noise { seed };
    Filter lowA (5000.0, rate, false), lowB (5000.0, rate, false), highA (7000.0, rate, true), highB (7000.0, rate, true);
    Filter clapBand (1200.0, rate, true), clapTop (2500.0, rate, false), shakerLow (4000.0, rate, true);
    Filter dullA (1500.0, rate, true), dullB (1500.0, rate, true), snappy (3000.0, rate, true);
    double phase = 0.0;
    const int length = (int) ((sound == Sound::ride || sound == Sound::kick808 || sound == Sound::swellingBoomKick ? 1.2 : 0.4) * rate);
    for (int i = 0; i < length && at + i < (int) out.size(); ++i)
    {
        const double t = i / rate;
        double v = 0.0;
        switch (sound)
        {
            case Sound::kick: // a pitch-dropping body and a short beater click
                phase += twoPi * (50.0 + 100.0 * std::exp (-t * 35.0)) / rate;
                v = std::sin (phase) * std::exp (-t * 8.0) + 0.3 * noise.next() * std::exp (-t * 600.0);
                break;
            case Sound::snare:
            case Sound::ghostSnare: // a 180 Hz body and noise rolled off above 5 kHz
                v = 0.6 * std::sin (twoPi * 180.0 * t) * std::exp (-t * 25.0)
                    + 0.7 * lowB (lowA (noise.next())) * std::exp (-t * 14.0);
                break;
            case Sound::clap: // three quick bursts of band noise, then a tail
            {
                const double burst = std::fmod (t, 0.011) < 0.004 && t < 0.033 ? 1.0 : 0.0;
                v = clapTop (clapBand (noise.next())) * (0.8 * burst + 0.8 * (t > 0.022 ? std::exp (-(t - 0.022) * 22.0) : 0.0));
                break;
            }
            case Sound::hat: // noise above 7 kHz, closed
                v = 1.5 * highB (highA (noise.next())) * std::exp (-t * 45.0);
                break;
            case Sound::ride: // bright noise with a few partials, ringing
                v = (1.2 * highB (highA (noise.next())) + 0.1 * std::sin (twoPi * 6300.0 * t)
                     + 0.08 * std::sin (twoPi * 8900.0 * t)) * std::exp (-t * 2.5);
                break;
            case Sound::shaker: // noise above 4 kHz that swells for 8 ms and fades
                v = 1.2 * shakerLow (noise.next()) * std::min (1.0, t / 0.008) * std::exp (-t * 30.0);
                break;
            case Sound::ringingHat: // a click at 40 %, a body that swells for 25 ms, a long ring
                v = 1.5 * highB (highA (noise.next())) * (0.4 + 0.6 * std::min (1.0, t / 0.025)) * std::exp (-t * 12.0);
                break;
            case Sound::swellingShaker: // beads that swell from nothing for 20 ms, then fade
                v = 1.2 * shakerLow (noise.next()) * std::pow (std::min (1.0, t / 0.02), 2.0) * std::exp (-t * 25.0);
                break;
            case Sound::houseKick: // a sweep from 450 Hz that settles at 52 Hz within about 30 ms
                phase += twoPi * (52.0 + 400.0 * std::exp (-t * 90.0)) / rate;
                v = std::sin (phase) * std::exp (-t * 6.0);
                break;
            case Sound::kick808: // a long, nearly pure low sine
                phase += twoPi * (48.0 + 20.0 * std::exp (-t * 40.0)) / rate;
                v = std::sin (phase) * std::exp (-t * 2.5);
                break;
            case Sound::distortedKick: // a sweeping kick driven hard into a clipper: its harmonics fill the mids
                phase += twoPi * (55.0 + 250.0 * std::exp (-t * 60.0)) / rate;
                v = std::tanh (2.0 * std::sin (phase) * std::exp (-t * 7.0)) * 0.8;
                break;
            case Sound::handDrumKick: // a skin that rings at 330 Hz for 30 ms over a body that sweeps down to 50 Hz
                phase += twoPi * (50.0 + 650.0 * std::exp (-t * 65.0)) / rate;
                v = std::sin (phase) * std::exp (-t * 5.0) + 0.7 * std::sin (twoPi * 330.0 * t) * std::exp (-t * 50.0);
                break;
            case Sound::beatingKick: // a body of two low partials that beat five times in 250 ms, and a click
                v = (std::sin (twoPi * 52.0 * t) + 0.8 * std::sin (twoPi * 72.0 * t)) * std::exp (-t * 8.0)
                    + 0.3 * noise.next() * std::exp (-t * 600.0);
                break;
            case Sound::swellingBoomKick: // a 52 Hz boom that swells by 10 dB within 3 ms, 140 ms in, and a click
            {
                const double swell = 1.0 + 2.3 * (0.5 - 0.5 * std::cos (0.5 * twoPi * std::clamp ((t - 0.14) / 0.003, 0.0, 1.0)));
                v = std::sin (twoPi * 52.0 * t) * std::exp (-t * 6.0) * swell + 0.3 * noise.next() * std::exp (-t * 600.0);
                break;
            }
            case Sound::dullHat: // a closed hat whose sound sits mostly between 1.5 and 5 kHz
                v = (1.2 * lowB (lowA (dullB (dullA (noise.next())))) + 0.2 * highB (highA (noise.next()))) * std::exp (-t * 45.0);
                break;
            case Sound::snare808: // two tones and a hiss that reaches far above 5 kHz
                v = (0.5 * std::sin (twoPi * 238.0 * t) + 0.3 * std::sin (twoPi * 476.0 * t)) * std::exp (-t * 30.0)
                    + 0.8 * snappy (noise.next()) * std::exp (-t * 20.0);
                break;
        }
        out[(size_t) (at + i)] += level * (float) v;
    }
}

/** A bass that enters at the clip's start and sustains across it (a low note and its
    harmonics). */
void addBass (std::vector<float>& out, double rate, float level)
{
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / rate;
        out[i] += level * (float) (std::sin (twoPi * 55.0 * t) + 0.4 * std::sin (twoPi * 110.0 * t)
                                   + 0.15 * std::sin (twoPi * 165.0 * t) + 0.08 * std::sin (twoPi * 220.0 * t));
    }
}

/** A held organ chord (C, E, G, C, each with three overtones) that fades in over the clip's
    first 50 ms and fills the mids and the highs from then on. */
void addOrgan (std::vector<float>& out, double rate, float level)
{
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / rate;
        double v = 0.0;
        for (const double note : { 261.6, 329.6, 392.0, 523.3 })
            for (int h = 1; h <= 4; ++h)
                v += std::sin (twoPi * note * h * t) / (h * h);
        out[i] += level * (float) (v * std::min (1.0, t / 0.05));
    }
}

struct Found
{
    double start; // samples
    int band;
};

std::vector<Found> follow (const std::vector<float>& guide, double rate)
{
    Rig rig (rate, false, false);
    std::vector<Found> found;
    for (size_t at = 0; at < guide.size(); at += 256)
    {
        const int n = (int) std::min<size_t> (256, guide.size() - at);
        rig.transport.ppq = (double) at / (rate / 2.0); // 120 BPM, stopped: the position is the clock
        rig.renderMono (n, guide.data() + at);
        for (const auto& h : rig.hitsOfKind (hitGuide))
            found.push_back ({ h.beat * rate / 2.0, h.lane });
    }
    return found;
}

struct Case
{
    const char* name;
    std::vector<std::pair<Sound, float>> hits; // every 0.5 s from 0.25 s, with their levels
    bool underBass;
    int band; // of every hit
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> table {
        { "kick", { { Sound::kick, 0.8f }, { Sound::kick, 0.5f } }, false, 1 },
        { "kick whose body beats", { { Sound::beatingKick, 0.6f }, { Sound::beatingKick, 0.4f } }, false, 1 },
        { "snare", { { Sound::snare, 0.7f }, { Sound::snare, 0.4f } }, false, 2 },
        { "clap", { { Sound::clap, 0.7f }, { Sound::clap, 0.5f } }, false, 2 },
        { "hat", { { Sound::hat, 0.5f }, { Sound::hat, 0.3f } }, false, 3 },
        { "ride", { { Sound::ride, 0.4f }, { Sound::ride, 0.3f } }, false, 3 },
        { "shaker", { { Sound::shaker, 0.4f }, { Sound::shaker, 0.25f } }, false, 3 },
        { "ghost snare under a bass", { { Sound::ghostSnare, 0.1f }, { Sound::ghostSnare, 0.08f } }, true, 2 },
    };
    return table;
}
} // namespace

TEST (GuideHits, EachDrumSoundIsFoundOnceInItsBandAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases())
        {
            std::vector<float> guide ((size_t) (1.4 * rate), 0.0f);
            if (c.underBass)
                addBass (guide, rate, 0.35f);
            std::vector<int> starts;
            for (size_t k = 0; k < c.hits.size(); ++k)
            {
                starts.push_back ((int) ((0.25 + 0.5 * (double) k) * rate));
                addSound (guide, c.hits[k].first, starts.back(), rate, c.hits[k].second, 11u + (uint32_t) k);
            }

            auto found = follow (guide, rate);
            if (c.underBass)
            {
                ASSERT_FALSE (found.empty());
                EXPECT_LT (found.front().start, 0.01 * rate) << "the bass's own entry";
                found.erase (found.begin());
            }
            ASSERT_EQ (found.size(), starts.size()) << c.name << " at " << rate;
            // A quiet hit over a bass's ripple can be dated up to a few milliseconds early: the
            // start is where the rise began to stand out of that ripple.
            const double tolerance = (c.underBass ? 0.005 : 0.002) * rate;
            for (size_t k = 0; k < found.size(); ++k)
            {
                EXPECT_NEAR (found[k].start, starts[k], tolerance) << c.name << " hit " << k << " at " << rate;
                EXPECT_EQ (found[k].band, c.band) << c.name << " hit " << k << " at " << rate;
            }
        }
}

TEST (GuideHits, AQuietHatOnAKicksTailIsItsOwnHit)
{
    // A quiet hat 100 ms after a loud kick: the kick's tail still fills the whole signal's
    // envelope, but the hat's band clearly rises.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int gapMs : { 60, 100, 150 })
        {
            std::vector<float> guide ((size_t) rate, 0.0f);
            const int kick = (int) (0.2 * rate), hat = kick + (int) (gapMs * rate / 1000.0);
            addSound (guide, Sound::kick, kick, rate, 0.9f);
            addSound (guide, Sound::hat, hat, rate, 0.12f);
            const auto found = follow (guide, rate);
            ASSERT_EQ (found.size(), 2u) << gapMs << " ms at " << rate;
            EXPECT_NEAR (found[0].start, kick, 0.002 * rate);
            EXPECT_EQ (found[0].band, 1);
            EXPECT_NEAR (found[1].start, hat, 0.002 * rate) << gapMs << " ms at " << rate;
            EXPECT_EQ (found[1].band, 3) << gapMs << " ms at " << rate;
        }
}

TEST (GuideHits, AFlamIsOneHit)
{
    // A snare and a hat 6 ms apart sound as one hit: reported once, from the first.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<float> guide ((size_t) rate, 0.0f);
        const int first = (int) (0.3 * rate);
        addSound (guide, Sound::hat, first, rate, 0.3f);
        addSound (guide, Sound::snare, first + (int) (0.006 * rate), rate, 0.7f);
        const auto found = follow (guide, rate);
        ASSERT_EQ (found.size(), 1u) << rate;
        EXPECT_NEAR (found[0].start, first, 0.002 * rate) << rate;
    }
}

TEST (GuideHits, ABandFilteredLayerAnswersOnlyItsBandFromTheFirstHitOn)
{
    // A drum track that begins on its first sample: kick, hat, snare, hat, at 120 BPM.
    constexpr double rate = 48000.0;
    constexpr int eighth = 12000, latency = 3840;
    struct Hit { Sound sound; float level; int band; };
    const Hit bar[] = { { Sound::kick, 0.8f, 1 }, { Sound::hat, 0.4f, 3 }, { Sound::snare, 0.7f, 2 }, { Sound::hat, 0.4f, 3 } };
    std::vector<float> guide ((size_t) (9 * eighth), 0.0f);
    for (int k = 0; k < 8; ++k)
        addSound (guide, bar[k % 4].sound, k * eighth, rate, bar[k % 4].level, 11u + (uint32_t) k);

    auto snapshot = layertest::makeSnapshot (layertest::makeSample (layertest::clicks (4800, 4800, 64)));
    for (const int band : { 1, 2, 3 })
    {
        // The layer's part of the output: the track rendered with the layer on, less the track
        // rendered with it off.
        std::vector<float> layerPart;
        for (const bool on : { true, false })
        {
            Rig rig (rate, false, true);
            rig.snapshot = snapshot.get();
            for (auto& layer : rig.params.layers)
                layer.on = false;
            rig.params.layers[0].on = on;
            rig.params.layers[0].play = LayerBlock::playHit;
            rig.params.layers[0].band = band;
            const auto out = rig.renderSignal (guide, 512);
            if (on)
                layerPart = out;
            else
                for (size_t i = 0; i < out.size(); ++i)
                    layerPart[i] -= out[i];
        }

        for (int k = 0; k < 8; ++k)
        {
            const auto from = layerPart.begin() + k * eighth + latency - 1000;
            const bool sounded = std::any_of (from, from + 5000, [] (float v) { return std::abs (v) > 1.0e-4f; });
            EXPECT_EQ (sounded, bar[k % 4].band == band) << "band " << band << ", hit " << k;
        }
    }
}

TEST (GuideHits, HatsStruckWhileTheLastStillRingsAreEachFound)
{
    // Sixteenths at 140 BPM of a hat that rings for longer than a sixteenth and swells after
    // its click: each new stroke hardly raises the envelope, but renews the spectrum.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const int sixteenth = (int) (rate * 60.0 / 140.0 / 4.0);
        std::vector<float> guide ((size_t) (14 * sixteenth), 0.0f);
        std::vector<int> starts;
        for (int k = 0; k < 12; ++k)
        {
            starts.push_back (sixteenth + k * sixteenth);
            addSound (guide, Sound::ringingHat, starts.back(), rate, k % 2 == 0 ? 0.5f : 0.4f, 40u + (uint32_t) k);
        }
        const auto found = follow (guide, rate);
        ASSERT_EQ (found.size(), starts.size()) << rate;
        for (size_t k = 0; k < found.size(); ++k)
        {
            EXPECT_NEAR (found[k].start, starts[k], 0.005 * rate) << "hat " << k << " at " << rate;
            EXPECT_EQ (found[k].band, 3) << "hat " << k << " at " << rate;
        }
    }
}

TEST (GuideHits, ALaidBackSnareJustAfterAHatOrAShakerIsItsOwnHit)
{
    // The hat's or shaker's noise also moves the snare's band; the snare, 22 ms later and far
    // louder there, is a new hit all the same.
    struct Case { Sound first; float level; };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto c : { Case { Sound::hat, 0.6f }, Case { Sound::shaker, 0.25f } })
        {
            std::vector<float> guide ((size_t) (0.6 * rate), 0.0f);
            const int first = (int) (0.2 * rate), snare = first + (int) (0.022 * rate);
            addSound (guide, c.first, first, rate, c.level);
            addSound (guide, Sound::snare, snare, rate, 0.7f);
            const auto found = follow (guide, rate);
            ASSERT_EQ (found.size(), 2u) << rate << (c.first == Sound::hat ? " hat" : " shaker");
            EXPECT_NEAR (found[0].start, first, 0.002 * rate) << rate;
            EXPECT_EQ (found[0].band, 3) << rate;
            EXPECT_NEAR (found[1].start, snare, 0.002 * rate) << rate;
            EXPECT_EQ (found[1].band, 2) << rate;
        }
}

TEST (GuideHits, ASwellIsOneHitAndASoundCutShortIsNoNewOne)
{
    // A shaker whose beads swell for 20 ms is reported before its peak, once. A low thump cut
    // off while it still sounds clicks: the spectrum changes, but nothing new was struck.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<float> guide ((size_t) (0.8 * rate), 0.0f);
        const int shaker = (int) (0.1 * rate), thump = (int) (0.4 * rate);
        addSound (guide, Sound::swellingShaker, shaker, rate, 0.5f);
        addBurst (guide, thump, true, 0.8f, rate);
        const auto found = follow (guide, rate);
        ASSERT_EQ (found.size(), 2u) << rate;
        EXPECT_NEAR (found[0].start, shaker, 0.010 * rate) << rate;
        EXPECT_EQ (found[0].band, 3) << rate;
        EXPECT_NEAR (found[1].start, thump, 0.002 * rate) << rate;
    }
}

TEST (GuideHits, EveryKindOfKickIsLowAtEveryRate)
{
    // The attack of a house or a driven kick sweeps down from a few hundred hertz, and its first
    // milliseconds sit above 150 Hz; the band is judged from the tens of milliseconds that
    // follow, where the body has settled low. Each kick alone, then with a bright hat struck on
    // the same sample (the kick's band wins).
    struct Case { const char* name; Sound kick; float level; };
    const Case kicks[] = { { "acoustic", Sound::kick, 0.8f }, { "house", Sound::houseKick, 0.8f },
                           { "808", Sound::kick808, 0.7f }, { "distorted", Sound::distortedKick, 0.6f },
                           { "hand drum", Sound::handDrumKick, 0.8f } };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : kicks)
            for (const bool withHat : { false, true })
            {
                std::vector<float> guide ((size_t) (2.4 * rate), 0.0f);
                std::vector<int> starts;
                for (int k = 0; k < 4; ++k)
                {
                    starts.push_back ((int) ((0.1 + 0.5 * k) * rate)); // four on the floor at 120 BPM
                    addSound (guide, c.kick, starts.back(), rate, c.level, 3u + (uint32_t) k);
                    if (withHat)
                        addSound (guide, Sound::hat, starts.back(), rate, 0.6f, 30u + (uint32_t) k);
                }
                const auto found = follow (guide, rate);
                const auto name = std::string (c.name) + (withHat ? " kick with a hat" : " kick") + " at " + std::to_string ((int) rate);
                ASSERT_EQ (found.size(), starts.size()) << name;
                for (size_t k = 0; k < found.size(); ++k)
                {
                    EXPECT_NEAR (found[k].start, starts[k], 0.002 * rate) << name << ", hit " << k;
                    EXPECT_EQ (found[k].band, 1) << name << ", hit " << k;
                }
            }
}

TEST (GuideHits, AKitsHatsAreHighBesideItsSnareAndItsSnareMidBesideItsHats)
{
    // What high and mid mean on one track depends on its kit: a dull hat whose sound sits
    // mostly below 5 kHz is high beside the snare, an 808 snare whose hiss reaches far above
    // 5 kHz is mid beside the hats, and a snare's ghost notes stay mid beside it. Eighths at
    // 120 BPM; the track's first hits are judged on their own, before its sounds are known.
    struct Case { const char* name; Sound snare, hat; float hatLevel; int hatBand; };
    const Case kits[] = { { "dull hat", Sound::snare, Sound::dullHat, 0.3f, 3 }, { "808 snare", Sound::snare808, Sound::hat, 0.3f, 3 },
                          { "ghost notes", Sound::snare, Sound::ghostSnare, 0.15f, 2 } };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : kits)
        {
            const int eighth = (int) (0.25 * rate);
            std::vector<float> guide ((size_t) (17 * eighth), 0.0f);
            std::vector<int> bands;
            for (int k = 0; k < 16; ++k)
            {
                const bool snare = k % 4 == 2;
                addSound (guide, snare ? c.snare : c.hat, eighth / 2 + k * eighth, rate, snare ? 0.7f : c.hatLevel, 50u + (uint32_t) k);
                bands.push_back (snare ? 2 : c.hatBand);
            }
            const auto found = follow (guide, rate);
            const auto name = std::string (c.name) + " at " + std::to_string ((int) rate);
            ASSERT_EQ (found.size(), bands.size()) << name;
            for (size_t k = 4; k < found.size(); ++k)
                EXPECT_EQ (found[k].band, bands[k]) << name << ", hit " << k;
        }
}

TEST (GuideHits, AHatOverABassNoteSwellingInIsHigh)
{
    // A bass line whose next note swells in under a hat to twice the last one's level: below
    // 150 Hz the hat's time holds more than before it, but far less than a kick would add.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<float> guide ((size_t) (2.2 * rate), 0.0f);
        std::vector<int> hats;
        for (int k = 0; k < 4; ++k)
            hats.push_back ((int) ((0.3 + 0.5 * k) * rate));
        double phase = 0.0;
        for (size_t i = 0; i < guide.size(); ++i)
        {
            // Notes of 0.5 s from each hat on: 0.2 falling to 0.1, then the next swells in over 40 ms.
            const int note = std::clamp ((int) (((double) i / rate - 0.3) / 0.5), 0, 3);
            const double t = ((double) i - hats[(size_t) note]) / rate;
            const double level = t < 0.0 ? 0.1 : 0.1 + 0.1 * std::min (1.0, t / 0.04) - 0.1 * std::max (0.0, (t - 0.04) / 0.46);
            phase += twoPi * (note % 2 == 0 ? 55.0 : 61.7) / rate;
            guide[i] += (float) (level * std::sin (phase));
        }
        for (size_t k = 0; k < hats.size(); ++k)
            addSound (guide, Sound::hat, hats[k], rate, 0.4f, 60u + (uint32_t) k);
        auto found = follow (guide, rate);
        if (! found.empty() && found.front().start < 0.05 * rate)
            found.erase (found.begin()); // the bass's own entry
        ASSERT_EQ (found.size(), hats.size()) << rate;
        for (size_t k = 0; k < found.size(); ++k)
        {
            EXPECT_NEAR (found[k].start, hats[k], 0.002 * rate) << "hat " << k << " at " << rate;
            EXPECT_EQ (found[k].band, 3) << "hat " << k << " at " << rate;
        }
    }
}

TEST (GuideHits, AKicksBoomSwellingUnderAHeldChordIsNoNewHit)
{
    // The kick's boom swells by 10 dB 140 ms in while an organ chord holds the mids and the highs
    // steady: only the whole signal rises, so nothing new was struck and the kick is one hit. A
    // kick struck 10 ms into the swell is a new stroke all the same.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const bool strokeInTheSwell : { false, true })
        {
            std::vector<float> guide ((size_t) rate, 0.0f);
            addOrgan (guide, rate, 0.03f);
            std::vector<int> kicks { (int) (0.3 * rate) };
            addSound (guide, Sound::swellingBoomKick, kicks[0], rate, 0.6f);
            if (strokeInTheSwell)
            {
                kicks.push_back (kicks[0] + (int) (0.15 * rate));
                addSound (guide, Sound::kick, kicks[1], rate, 0.6f, 12u);
            }
            auto found = follow (guide, rate);
            ASSERT_FALSE (found.empty());
            EXPECT_LT (found.front().start, 0.05 * rate) << "the chord's own entry";
            found.erase (found.begin());
            const auto name = std::string (strokeInTheSwell ? "a stroke in the swell" : "the swell alone") + " at " + std::to_string ((int) rate);
            ASSERT_EQ (found.size(), kicks.size()) << name;
            for (size_t k = 0; k < found.size(); ++k)
            {
                EXPECT_NEAR (found[k].start, kicks[k], 0.002 * rate) << name << ", kick " << k;
                EXPECT_EQ (found[k].band, 1) << name << ", kick " << k;
            }
        }
}
