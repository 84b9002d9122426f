#pragma once

#include "AnalyserDsp.h"
#include "LatestValues.h"

#include <cmath>
#include <cstdint>

namespace pliven
{
/** Tells whether a hit was mainly low (kick), mid (snare, clap) or high (hat, ride, shaker):
    three bands bounded in hertz, so that the same hit gets the same band at any sample rate,
    whose mean squares over every 2 ms hop go into a ring that holds the last 128 ms. A
    hit's band comes from what it added to each band over the time it is given, from its start
    to a later moment (the next hit, or when the band must be known), against what each band
    held just before it.

    Judging the hit over tens of milliseconds rather than its first few: a house or electro
    kick often opens with a sweep from a few hundred hertz, which its first milliseconds put
    in the mid band, but its body settles below 150 Hz within a few tens of milliseconds and
    carries most of what it adds there.

    A musician names the bands of one track's sounds against each other: a kit's hats are high
    beside its snare even when they are dull (a lo-fi mix, a hat whose sound sits below a
    kilohertz), and an 808 snare is mid beside its hats though its noise reaches far above
    5 kHz; and a ghost snare struck under a louder hat or ride is the snare, though the pair is
    brighter than the snare alone. classifyInTrack therefore also weighs a hit against the last
    hits of the same track.

    The bands: low below 150 Hz (the kick's fundamental); mid from 150 Hz to 5 kHz (a snare's
    body and most of its noise, a clap); high from 5 kHz to 14 kHz (cymbals and shakers). The
    mid band's lowest part, up to 400 Hz, is also kept on its own: a kick's attack and upper
    body sound there, while the noise of a hat or snare struck with it lies above. Its upper
    part, from 1 kHz, is kept on its own too: a snare's wires and a clap's noise fill it, while
    a hat's noise barely reaches below 5 kHz. Each edge is a fourth-order slope but the high
    band's top, a second-order one whose response matches the analogue one up to the Nyquist
    frequency; the high band ends below the Nyquist frequency of the lowest common rate; and
    each hop keeps its mean square, not its sum: so a hit's share of each band and its levels
    do not move with the rate.

    Fixed-size, allocation-free and lock-free: safe on the audio thread. prepare() must run
    before the first sample (it also resets). Non-finite input counts as silence. */
struct BandAnalyser
{
    struct Energies
    {
        float low = 0.0f, mid = 0.0f, high = 0.0f;
        float lowMid = 0.0f; // the part of mid below lowMidTop
        float wires = 0.0f;  // the part of mid above wiresBottom
    };

    static constexpr int historySize = 64;
    static constexpr double lowTop = 150.0, lowMidTop = 400.0, wiresBottom = 1000.0, midTop = 5000.0, highTop = 14000.0;
    static constexpr double lowShare = 0.4; // of the rise below 5 kHz that makes a hit low

    using Biquad = analyserDsp::Biquad;

    /** How a hit sounded over its first 14 ms: its rise above 5 kHz against
        its rise from 150 Hz to 5 kHz, in decades (-3..1; 0 when nothing rose there), and that
        mid rise in decibels; its rise from 150 to 400 Hz (a snare's body) against its rise
        above 5 kHz, in decibels, and how many times over that low part of the mid band grew
        against what it held before; its rise from 1 to 5 kHz (a snare's wires) against its
        rise above 5 kHz, in decibels; where in the mid band its rise lies: the parts of it from
        150 to 400 Hz and from 400 Hz to 1 kHz (a stick's clank), in decibels (noBody when it
        added nothing from 150 to 400 Hz); whether it added clearly to no band at all over the
        time it was given (its body's growth then measured over all that time); and its band by
        those 14 ms alone, were it not low. Also how it rings on: what it holds from 150 to
        400 Hz against above 5 kHz from 24 ms on, in decibels (noTail when it was given less
        than 40 ms), how bright it rings then, and whether it then still holds clearly more from
        150 Hz to 5 kHz than the band held before it. */
    struct Colour
    {
        static constexpr float noBody = -1000.0f; // added nothing from 150 to 400 Hz
        static constexpr float silentMid = -140.0f; // added nothing from 150 Hz to 5 kHz
        static constexpr float noWires = -1000.0f; // added nothing from 1 to 5 kHz, or above 5 kHz
        static constexpr float noTail = -1000.0f; // not given the time to ring on

        float brightness = 0.0f, midLevel = silentMid;
        float body = noBody, bodyGrowth = 0.0f;
        float wires = noWires;
        float bodyInMid = noBody, clankInMid = noBody;
        float tailBody = noTail;
        float ringBrightness = noTail; // above 5 kHz against 150 Hz to 5 kHz from 24 ms on, in decades (-3..1)
        bool ringsOn = false;
        bool addedNothing = false;
        int attackBand = 2; // 2 mid, 3 high
    };
    /** What a hit heard high added from 1 to 5 kHz against above 5 kHz, and its level from
        150 Hz to 5 kHz, both as in its Colour. */
    struct HatSound
    {
        float wires = 0.0f, midLevel = 0.0f;
    };
    static constexpr int recentSize = 16;
    static constexpr int snaresSize = 8; // four bars of a backbeat

    /** What a hit added below 150 Hz over its first 20 ms, in decibels (silentLow when nothing
        clearly), and whether that rise has a kick's shape: more than from 150 to 400 Hz (where a
        snare's body sounds) and at least 0.3 of what the hit adds above 5 kHz. Also what it held
        there over those 20 ms, in decibels, and whether that was more than just before it; and
        what its click added over them from 150 to 400 Hz, from 150 Hz to 5 kHz and above 5 kHz,
        in decibels (down to -140 dB when nothing). Also how far what it added below 150 Hz over
        all the time it was given stands over what it added from 150 to 400 Hz, in decibels. */
    struct LowRise
    {
        static constexpr float silentLow = -1000.0f;

        float level = silentLow;
        bool kickShaped = false;
        float overBody = 0.0f;
        float held = silentLow;
        bool grew = false;
        float lowMidClick = 0.0f, midClick = 0.0f, highClick = 0.0f;
    };
    static constexpr int kicksSize = 4;
    static constexpr int fewestKicks = 2;   // before a hit not heard low is made low beside the track's kicks
    static constexpr float kickRange = 3.0f; // decibels either side of their median level
    static constexpr int fewestHats = 3;    // before the track's hats are weighed against

    Energies history[historySize] = {}; // each completed hop's energy per band, oldest overwritten
    int32_t historyIndex = 0;
    int32_t hop = 96;
    int32_t hopCounter = 0;
    double unit = 96.0; // samples in 2 ms, the time a hit's energies are summed in
    Biquad lowPass[2];       // below lowTop
    Biquad midHighPass[2];   // above lowTop
    Biquad midLowPass[2];    // below midTop
    Biquad highHighPass[2];  // above midTop
    Biquad highLowPass;      // below highTop
    Biquad lowMidLowPass[2]; // below lowMidTop, after midHighPass
    Biquad wiresHighPass[2]; // above wiresBottom, after midLowPass
    double lowEnergy = 0.0, midEnergy = 0.0, highEnergy = 0.0, lowMidEnergy = 0.0, wiresEnergy = 0.0; // of the hop being filled
    LatestValues<Colour, recentSize> recent;        // the track's last hits that were not low
    LatestValues<float, recentSize> hatBodies;      // what its last hits heard high that added something from 150 to 400 Hz added there
    LatestValues<HatSound, recentSize> hatSounds;   // its last hits heard high that added something from 1 to 5 kHz and above 5 kHz
    LatestValues<float, recentSize> hatTails;       // the tail bodies of its last hits heard high that were given the time to ring on
    LatestValues<LowRise, kicksSize> kicks;         // its last kicks heard low by their own sound
    LatestValues<Colour, snaresSize> snares;        // its last hits heard mid, however many hats came since

    /** Derives the filters and the 2 ms hop for the rate, then resets. A rate that is not
        positive counts as 48000 Hz. */
    void prepare (double sampleRate);

    /** Clears filters, energies, history, and what the track's recent hits, hats, snares and kicks left. */
    void reset();

    /** Feeds one sample. */
    inline void push (float sample)
    {
        const double x = analyserDsp::saneSample (sample);

        const double low = lowPass[1].process (lowPass[0].process (x));
        const double aboveLow = midHighPass[1].process (midHighPass[0].process (x));
        const double mid = midLowPass[1].process (midLowPass[0].process (aboveLow));
        const double lowMid = lowMidLowPass[1].process (lowMidLowPass[0].process (aboveLow));
        const double wires = wiresHighPass[1].process (wiresHighPass[0].process (mid));
        const double high = highLowPass.process (highHighPass[1].process (highHighPass[0].process (x)));

        lowEnergy += low * low;
        midEnergy += mid * mid;
        highEnergy += high * high;
        lowMidEnergy += lowMid * lowMid;
        wiresEnergy += wires * wires;

        if (++hopCounter >= hop)
        {
            hopCounter = 0;
            // Each hop keeps its mean square, so levels mean the same at any rate.
            const double perSample = 1.0 / hop;
            history[historyIndex] = { (float) (lowEnergy * perSample), (float) (midEnergy * perSample),
                                      (float) (highEnergy * perSample), (float) (lowMidEnergy * perSample),
                                      (float) (wiresEnergy * perSample) };
            historyIndex = (historyIndex + 1) & (historySize - 1);
            lowEnergy = midEnergy = highEnergy = lowMidEnergy = wiresEnergy = 0.0;
        }
    }

    /** The band of a hit that began `startAgo` samples before the latest pushed sample, judged
        from what it added up to `endAgo` samples before it (0: up to now; the start of the next
        hit, so that hit's sound is not counted in this one): 1 low, 2 mid, 3 high. Negative
        distances count as 0; a hit longer than the ring is judged over its last 100 ms. */
    int classify (int startAgo, int endAgo = 0) const;

    /** The band of a hit as classify gives it, then weighed against the track's recent hits,
        which it joins: a hit whose rise below 150 Hz has a kick's shape and is as loud as the
        track's recent kicks' is low, though the band grew little over a bass note or the last
        kick's tail, and so is one that holds there what they add and whose click sounds as
        theirs, struck into the last kick's tail; a hit low by its own sound that adds there
        well less than the track's kicks, and above 150 Hz far more than they do for that, is
        not (a snare or a hat with a sub part) unless its body is a kick's, as a kick's struck
        softly with a hat is; a mid hit well brighter than the track's loudest hits in the mid
        band (its snares) and quieter there is high, and so is one whose mid sound lies nearly
        all from 400 Hz to 1 kHz, far less of it below than of the snare's (a hat's stick
        clanking; the snare here the recent hit with the most body in its mid), and so is one with
        far less body than the track's snare whose ring, once its stick has died away, stands
        nearer the track's brightest ring than the snare's (a ride's wash); a high hit among
        those loudest ones that is well duller than the track's brightest hits (its hats), or
        that is far louder there than its hats and clearly duller than its brightest hits (a
        snare struck with a hat), is mid; and a hit that adds from 150 to 400 Hz far more than
        the track's hats do is mid whenever it would be high (a snare struck under a hat or a
        ride, or a snare beside loud drums that are not snares); a hit high by its own sound that
        adds far more from 1 to 5 kHz than the track's hats do, and is louder than them in the
        mid band, is mid (a ghost snare's wires), and so is one whose body rings on from 150 to
        400 Hz, once a hat's highs have died away, four times beyond what the track's hats hold
        there (a ghost snare under a louder hat); a hit that adds clearly to no band, struck into
        what still rings, is high, unless its body lifts 150 to 400 Hz over the ring (a ghost
        snare struck into the last snare's ring). The snare whose body a hit is weighed against
        is sought among the recent hits and the track's last eight hits heard mid, however many
        hats came since. Call it once per hit, in the order of the hits. */
    int classifyInTrack (int startAgo, int endAgo = 0);

private:
    // The times a hit is judged over, in 2 ms units. A hop is 2 ms only as nearly as whole
    // samples allow, and where its boundaries fall against a hit's start differs with the rate
    // (and moves as the detected start moves by a sample), so the times are measured from the
    // hit's own start and a hop only partly inside one counts for that part.
    static constexpr double leadUnits = 0.5;      // the hit is judged from 1 ms before its detected start
    static constexpr double gapUnits = 1.0;       // its reference ends 2 ms before that
    static constexpr double referenceUnits = 10.0; // 20 ms
    static constexpr double longestUnits = 50.0;  // 100 ms
    static constexpr double settleUnits = 8.0;    // 16 ms
    static constexpr double attackUnits = 7.0;    // 14 ms
    static constexpr double lateUnits = 10.0;     // 20 ms
    static constexpr double kickRiseUnits = 10.0; // 20 ms
    static constexpr double tailUnits = 12.0;     // 24 ms: where a hit's tail begins
    static constexpr double shortestTailUnits = 8.0; // 16 ms

    struct Rise
    {
        double low = 0.0, mid = 0.0, high = 0.0;
        double anyMid = 0.0;     // what it added from 150 Hz to 5 kHz, clearly more or not
        double lowMid = 0.0;     // what it added from 150 to 400 Hz, clearly more or not
        double wires = 0.0;      // what it added from 1 to 5 kHz, clearly more or not
        double lowGrowth = 0.0;  // what it held below 150 Hz per hop, against what was there before
        double lowMidGrowth = 0.0; // the same from 150 to 400 Hz

        /** What a kick's settled body must add below 150 Hz more than: what the hit adds clearly
            from 150 Hz to 5 kHz or, when it adds nothing clearly there (a snare struck while the
            last snare or the ride still rings, its noise sunk into what was there), what it still
            adds from 150 to 400 Hz, where its body sounds. */
        double midToOutweigh() const { return mid > 0.0 ? mid : lowMid; }
    };

    /** The band of a hit that was not low, weighed against the track's recent hits (the hit is
        already in the ring). */
    int trackBand (int band, const Colour& colour) const;

    /** Whether a hit that would be heard high lifts 150 to 400 Hz as a snare does;
        `judgedMid`: its own sound was mid. */
    bool liftsLikeASnare (const Colour& colour, bool judgedMid) const;

    /** Whether a hit high by its own sound is a ghost snare whose body rings on under a hat:
        it lifts 150 to 400 Hz beyond the track's quietest hats, and from 24 ms on, once a hat's
        highs have died away, it holds there far more, for its highs, than the track's hats. */
    bool ringsOnUnderAHat (const Colour& colour) const;

    /** Whether a hit high by its own sound, among the track's loudest in the mid band, is a
        snare struck together with a hat: far louder there than the track's hats, and duller than
        its brightest hits (`brightest`). */
    bool struckWithAHat (const Colour& colour, float brightest) const;

    /** Whether a hit high by its own sound fills 1 to 5 kHz as a snare's wires do, beside the
        track's hats. */
    bool ringsLikeASnare (const Colour& colour) const;

    /** Whether a hit rings on from 24 ms as a cymbal beside the track's snare (`snare`): nearer
        the track's brightest ring (`brightestRing`) than the snare's, and with far less body. */
    static bool ringsLikeACymbalBesideSnare (const Colour& colour, const Colour& snare, float brightestRing);

    /** Whether a hit mid by its own sound may be a hat whose stick clanks in the mid band: its
        body and its wires both barely over its highs. */
    static bool clanksLikeAHat (const Colour& colour);

    /** Whether a hit mid by its own sound is a hat whose stick clanks beside the track's snare:
        nearly all its mid sound lies from 400 Hz to 1 kHz, and far less of it from 150 to
        400 Hz than of the snare's (`snareBodyInMid`, as bodyInMid in a Colour). */
    static bool clanksBesideSnare (const Colour& colour, float snareBodyInMid);

    /** A hit's band from its own sound, its rise below 150 Hz, and its colour. */
    int judge (int startAgo, int endAgo, Colour& colour, LowRise& lowRise) const;

    /** Fills a hit's colour from its first 14 ms, of the time from `first` to `last` samples back. */
    void describeAttack (double first, double last, Colour& colour) const;

    /** Fills how a hit rings on from its time from 24 ms on, of the time from `first` to `last`
        samples back. */
    void describeTail (double first, double last, Colour& colour) const;

    /** Whether a hit heard low by its own sound adds below 150 Hz well less than the track's
        kicks do (from its first kick on), and above it far more for that than they do, without
        a kick's body: a snare or a hat with a sub part. */
    bool soundsApartFromTheTracksKicks (const LowRise& lowRise) const;

    /** Whether a hit has a kick's body beside the track's kicks (at least one):
        far more below 150 Hz than from 150 to 400 Hz, and a click there as theirs. */
    bool hasAKicksBody (const LowRise& lowRise) const;

    /** Whether a hit not heard low by its own sound adds below 150 Hz what the track's kicks do. */
    bool risesLikeTheTracksKicks (const LowRise& lowRise) const;

    /** Whether a hit not heard low by its own sound holds below 150 Hz what the track's kicks
        add there, and its click sounds as theirs does. */
    bool strikesLikeTheTracksKicks (const LowRise& lowRise) const;

    /** Each band's energy from `from` to `to` samples back (from >= to), in 2 ms units of mean
        square: the hop being filled and the completed hops, each for the part of it inside. */
    Rise energyOver (double from, double to) const;

    /** What a hit whose judged time began `start` samples back added to each band from `from`
        to `to` samples back (start >= from >= to). */
    Rise riseOver (double start, double from, double to) const;
};
} // namespace pliven
