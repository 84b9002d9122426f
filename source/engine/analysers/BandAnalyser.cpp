#include "BandAnalyser.h"

#include <algorithm>
#include <iterator>

namespace pliven
{
namespace
{
constexpr double tiny = 1.0e-14; // -140 dB: less than this added counts as nothing

/** An energy in decibels, down to -140 dB. */
float decibels (double energy) noexcept
{
    return (float) (10.0 * std::log10 (std::max (energy, tiny)));
}

/** The median of `count` (at least one) values, which it reorders. */
float medianOf (float* values, int count) noexcept
{
    std::nth_element (values, values + count / 2, values + count);
    return values[count / 2];
}

/** The median of the values a ring of the track's recent hits holds (at least one). */
template <int size>
float medianOf (const LatestValues<float, size>& ring) noexcept
{
    float values[size];
    std::copy (ring.values, ring.values + ring.count, values);
    return medianOf (values, ring.count);
}

/** The value at the top of the quietest quarter of those a ring of the track's recent hits
    holds (at least one). */
template <int size>
float quietQuarterOf (const LatestValues<float, size>& ring) noexcept
{
    float values[size];
    std::copy (ring.values, ring.values + ring.count, values);
    const int quietQuarter = ring.count / 4;
    std::nth_element (values, values + quietQuarter, values + ring.count);
    return values[quietQuarter];
}

/** The median of one field over the values a ring of the track's recent hits holds (at least
    one). */
template <typename Value, int size>
float medianOf (const LatestValues<Value, size>& ring, float Value::*field) noexcept
{
    float values[size];
    for (int k = 0; k < ring.count; ++k)
        values[k] = ring.values[k].*field;
    return medianOf (values, ring.count);
}
} // namespace

void BandAnalyser::prepare (double sampleRate)
{
    const double rate = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : 48000.0;
    for (auto& f : lowPass)
        f = Biquad::lowPass (lowTop, rate);
    for (auto& f : midHighPass)
        f = Biquad::highPass (lowTop, rate);
    for (auto& f : midLowPass)
        f = Biquad::lowPass (midTop, rate);
    for (auto& f : highHighPass)
        f = Biquad::highPass (midTop, rate);
    highLowPass = Biquad::matchedLowPass (highTop, rate);
    for (auto& f : lowMidLowPass)
        f = Biquad::lowPass (lowMidTop, rate);
    for (auto& f : wiresHighPass)
        f = Biquad::highPass (wiresBottom, rate);
    hop = (int32_t) std::clamp (std::trunc (0.002 * rate), 8.0, 1.0e8);
    unit = std::max (0.002 * rate, (double) hop);
    reset();
}

void BandAnalyser::reset()
{
    for (auto* filters : { lowPass, midHighPass, midLowPass, highHighPass, lowMidLowPass, wiresHighPass })
        for (int k = 0; k < 2; ++k)
            filters[k].clear();
    highLowPass.clear();
    lowEnergy = midEnergy = highEnergy = lowMidEnergy = wiresEnergy = 0.0;
    std::fill (std::begin (history), std::end (history), Energies {});
    historyIndex = 0;
    hopCounter = 0;
    recent.clear();
    hatBodies.clear();
    hatSounds.clear();
    hatTails.clear();
    kicks.clear();
    snares.clear();
}

BandAnalyser::Rise BandAnalyser::energyOver (double from, double to) const
{
    Rise sum;
    const auto add = [&sum, from, to, this] (double newest, double oldest, double low, double mid, double high, double lowMid,
                                             double wires)
    {
        const double weight = (std::min (oldest, from) - std::max (newest, to)) / unit;
        if (weight <= 0.0)
            return;
        sum.low += weight * low;
        sum.mid += weight * mid;
        sum.high += weight * high;
        sum.lowMid += weight * lowMid;
        sum.wires += weight * wires;
    };
    if (hopCounter > 0)
    {
        const double perSample = 1.0 / hopCounter;
        add (0.0, hopCounter, lowEnergy * perSample, midEnergy * perSample, highEnergy * perSample, lowMidEnergy * perSample,
             wiresEnergy * perSample);
    }
    const int newestHop = std::max (0, (int) ((to - hopCounter) / hop));
    const int oldestHop = std::min (historySize - 1, (int) ((from - hopCounter) / hop));
    for (int k = newestHop; k <= oldestHop; ++k)
    {
        const auto& e = history[(historyIndex - 1 - k) & (historySize - 1)];
        const double newest = hopCounter + (double) k * hop;
        add (newest, newest + hop, e.low, e.mid, e.high, e.lowMid, e.wires);
    }
    return sum;
}

BandAnalyser::Rise BandAnalyser::riseOver (double start, double from, double to) const
{
    // What each band held just before the hit is its mean over 20 ms ending 2 ms before the
    // hit's judged time begins (a start read a little late must not count the hit's own first
    // milliseconds). 20 ms hold a whole cycle of a kick's or a bass's fundamental,
    // whose energy in any one 2 ms hop swings with its phase; the judged hops are summed as one,
    // so that swing evens out too. What the band held before counts a quarter more, so that a
    // steady or decaying sound (a held bass, a ringing wash), whose level never repeats exactly,
    // adds nothing to a quiet hit struck over it. The hit must also hold clearly more than the
    // band held before, twice as much below 150 Hz and half as much again from 150 Hz to 5 kHz:
    // the tail of a loud kick swells and pulses there for a hundred milliseconds, and must not
    // make a hat struck on it low or mid. Above 5 kHz any rise counts: a hat struck while the
    // last one rings adds less than that there.
    constexpr double clearLow = 2.0, clearMid = 1.5, steadyMargin = 1.25;
    const Rise before = energyOver (start + (gapUnits + referenceUnits) * unit, start + gapUnits * unit);
    const Rise held = energyOver (from, to);
    const double references = (from - to) / (referenceUnits * unit); // the judged time, in reference lengths
    const auto added = [references] (double inHit, double inBefore, double clear)
    {
        const double expected = references * inBefore;
        return inHit >= clear * expected ? inHit - steadyMargin * expected : 0.0;
    };
    const auto growth = [references] (double inHit, double inBefore)
    {
        const double expected = references * inBefore;
        return expected > 0.0 ? inHit / expected : (inHit > 0.0 ? 1.0e30 : 0.0);
    };
    return { added (held.low, before.low, clearLow), added (held.mid, before.mid, clearMid), added (held.high, before.high, 1.0),
             added (held.mid, before.mid, 1.0), added (held.lowMid, before.lowMid, 1.0), added (held.wires, before.wires, 1.0),
             growth (held.low, before.low), growth (held.lowMid, before.lowMid) };
}

int BandAnalyser::classify (int startAgo, int endAgo) const
{
    Colour colour;
    LowRise lowRise;
    return judge (startAgo, endAgo, colour, lowRise);
}

void BandAnalyser::describeAttack (double first, double last, Colour& colour) const
{
    // A hit that is not low is high when, over its first 14 ms, its rise above 5 kHz reaches 0.4
    // of its rise between 150 Hz and 5 kHz: a hat or a shaker, not a snare or a clap, whose
    // body and noise sit mostly below 5 kHz. The attack tells these apart best: later, a quiet
    // snare's noise has faded into what a held bass or the kick before it leaves in the mid
    // band. Over a held sound that fills the mid band a quiet snare may not add enough there
    // to count as clearly more, but it adds far more there than above 5 kHz, which a hat never
    // does.
    const Rise attack = riseOver (first, first, std::max (last, first - attackUnits * unit));
    // A hit that added nothing measurable from 150 Hz to 5 kHz has no brightness to weigh against
    // the track's other hits: it keeps the neutral 0, as a hit that added nothing at all does,
    // rather than the brightest value there is, which would make it the track's brightest hat
    // for the next sixteen hits. A stray second detection of one stroke is such a hit, and
    // whether it is detected at all can hang on the rate.
    if (attack.anyMid > tiny)
        colour.brightness = (float) std::clamp (std::log10 (std::max (attack.high, tiny) / attack.anyMid), -3.0, 1.0);
    colour.midLevel = decibels (attack.anyMid);
    if (attack.lowMid > 0.0)
    {
        colour.body = (float) (10.0 * std::log10 (attack.lowMid / std::max (attack.high, tiny)));
        colour.bodyInMid = decibels (attack.lowMid) - colour.midLevel;
        colour.clankInMid = decibels (attack.anyMid - attack.lowMid - attack.wires) - colour.midLevel;
    }
    colour.bodyGrowth = (float) std::min (attack.lowMidGrowth, 1.0e30);
    if (attack.wires > 0.0 && attack.high > 0.0)
        colour.wires = (float) (10.0 * std::log10 (attack.wires / attack.high));
    colour.attackBand = attack.high >= 0.4 * attack.mid && attack.high >= 0.1 * attack.anyMid ? 3 : 2;
}

void BandAnalyser::describeTail (double first, double last, Colour& colour) const
{
    // A closed hat's highs die away within 20 to 30 ms, while a snare's body rings on: from
    // 24 ms on, what the hit holds from 150 to 400 Hz against above 5 kHz tells a snare struck
    // under a hat from the hat alone, when the hit is given 16 ms of that at least. Whether it
    // still sounds then over what the mid band held before it tells its own ring from a
    // reverb's or the last stroke's. And how bright it rings then, above 5 kHz against the mid
    // band, tells a cymbal's wash from a snare's ring.
    const double tailFrom = first - tailUnits * unit;
    if (tailFrom - last < shortestTailUnits * unit)
        return;
    const Rise tail = energyOver (tailFrom, last);
    colour.tailBody = decibels (tail.lowMid) - decibels (tail.high);
    colour.ringBrightness = (float) std::clamp (std::log10 (std::max (tail.high, tiny) / std::max (tail.mid, tiny)), -3.0, 1.0);
    colour.ringsOn = riseOver (first, tailFrom, last).mid > 0.0;
}

int BandAnalyser::judge (int startAgo, int endAgo, Colour& colour, LowRise& lowRise) const
{
    // The time the hit is judged over, in samples back from the newest: from just before its
    // start to just before the next hit's (what sounds from then on is that hit's), 2 ms at least.
    const double first = std::min (std::max (0, startAgo) + leadUnits * unit, longestUnits * unit);
    const double last = std::max (0.0, std::min (std::max (0, endAgo) + leadUnits * unit, first - unit));
    const double hops = (first - last) / unit;
    const Rise whole = riseOver (first, first, last);
    describeTail (first, last, colour);
    if (! (whole.low + whole.mid + whole.high >= tiny))
    {
        colour.addedNothing = true;
        colour.bodyGrowth = (float) std::min (whole.lowMidGrowth, 1.0e30);
        return 2;
    }
    describeAttack (first, last, colour);
    // How loud the hit's rise below 150 Hz is, over a time that does not hang on when the next
    // hit comes, so that the track can weigh it against its kicks'.
    const double earlyEnd = std::max (last, first - kickRiseUnits * unit);
    const Rise early = riseOver (first, first, earlyEnd);
    if (early.low > 0.0)
        lowRise.level = decibels (early.low);
    const double heldLow = energyOver (first, earlyEnd).low;
    if (heldLow > 0.0)
        lowRise.held = decibels (heldLow);
    lowRise.grew = early.lowGrowth > 1.0;
    lowRise.lowMidClick = decibels (early.lowMid);
    lowRise.midClick = decibels (early.anyMid);
    lowRise.highClick = decibels (early.high);
    constexpr double kickOverTop = 0.3;
    lowRise.kickShaped = whole.low > whole.lowMid && whole.low >= kickOverTop * whole.high;
    lowRise.overBody = decibels (whole.low) - decibels (whole.lowMid);

    // A kick is low however bright its attack or whatever is struck with it. Once its first
    // 16 ms have passed, its body has settled below 150 Hz and adds more there than from 150 Hz
    // to 5 kHz, even when its attack swept down from a few hundred hertz; over a shorter time
    // it adds below 150 Hz a good share of what it adds up to 5 kHz. What a hat struck with
    // it adds above 5 kHz does not count against it. A kick holds there many times what was
    // there before it, five times at least; a bass line swells and pulses by less, and must not
    // make a hat struck over it low.
    constexpr double kickGrowth = 5.0;
    bool lowBody = whole.low > lowShare * (whole.low + whole.mid);

    // A hat, a clap or a snare struck with a kick (or an electro kick's click and its own
    // harmonics) can add more above 400 Hz than the kick adds below 150 Hz. The kick is still
    // what a musician hears first: below 400 Hz it holds the same share as a kick alone, and it
    // is not lost under what sounds above, adding below 150 Hz at least 0.3 of that.
    constexpr double aboveShare = 0.3;
    const double aboveLowMid = std::max (0.0, whole.anyMid - whole.lowMid) + whole.high;
    lowBody = lowBody || (whole.low > lowShare * (whole.low + whole.lowMid) && whole.low > aboveShare * aboveLowMid);
    if (hops >= settleUnits + 8.0)
    {
        const Rise settled = riseOver (first, first - settleUnits * unit, last);
        lowBody = lowBody || settled.low > settled.midToOutweigh();
    }
    // Whichever way it is judged low, a kick is never a faint murmur under what the hit adds
    // above 5 kHz: a shaker or a hat whose sample carries a little handling rumble, heard over
    // silence below 150 Hz, grows there many times over, but adds less than a tenth of what it
    // adds up top. A kick struck with a hat adds far more.
    constexpr double heardShare = 0.1;
    const bool lowHeard = whole.low >= heardShare * whole.high;
    if (lowBody && lowHeard && whole.lowGrowth >= kickGrowth)
        return 1;

    // Some kicks (an electro kick, a hand drum's bass stroke) sound mostly between 150 Hz and
    // 1 kHz for their first 30 ms before their body takes over below 150 Hz: over the last
    // 20 ms the hit is given, such a kick adds more below 150 Hz than above it, and holds there
    // ten times what was there before it. A kick struck with a loud ride or an open hat is
    // buried under the cymbal's stick and wash at first, but by then its body adds more below
    // 150 Hz than the cymbal (or anything else) adds from 150 Hz to 5 kHz; what the wash adds
    // above 5 kHz does not count against it when it holds below 150 Hz a hundred times what
    // was there before it, far more than a bass line's swell lends a cymbal.
    constexpr double lateGrowth = 10.0, lateGrowthUnderCymbal = 100.0;
    if (hops >= lateUnits * 2.0)
    {
        const Rise late = riseOver (first, last + lateUnits * unit, last);
        const bool lateBody = late.low > late.midToOutweigh() + late.high && late.lowGrowth >= lateGrowth;
        const bool bodyUnderCymbal = late.low > late.anyMid && late.lowGrowth >= lateGrowthUnderCymbal;
        if (lowHeard && (lateBody || bodyUnderCymbal))
            return 1;
    }

    return colour.attackBand;
}

int BandAnalyser::classifyInTrack (int startAgo, int endAgo)
{
    Colour colour;
    LowRise lowRise;
    int band = judge (startAgo, endAgo, colour, lowRise);
    if (band == 1 && soundsApartFromTheTracksKicks (lowRise))
        band = colour.attackBand;
    if (band == 1)
    {
        if (lowRise.level > LowRise::silentLow)
            kicks.add (lowRise);
        return band;
    }
    if (risesLikeTheTracksKicks (lowRise) || strikesLikeTheTracksKicks (lowRise))
        return 1;

    recent.add (colour);
    const int heard = trackBand (band, colour);
    if (heard == 3 && colour.body != Colour::noBody)
        hatBodies.add (colour.body);
    if (heard == 3 && colour.wires != Colour::noWires && colour.midLevel > Colour::silentMid)
        hatSounds.add ({ colour.wires, colour.midLevel });
    if (heard == 3 && colour.tailBody != Colour::noTail)
        hatTails.add (colour.tailBody);
    if (heard == 2)
        snares.add (colour);
    return heard;
}

bool BandAnalyser::risesLikeTheTracksKicks (const LowRise& lowRise) const
{
    // A kick struck as a bass note starts over the last one, or over the last kick's long tail,
    // may grow below 150 Hz far less than five times over what was there, yet it adds there what
    // the track's kicks add alone: its rise is as loud as theirs, within 3 dB of the median of
    // the last four. What a hat struck over a pulsing tail seems to add there is many times less.
    if (! lowRise.kickShaped || lowRise.level == LowRise::silentLow || kicks.count < fewestKicks)
        return false;
    return lowRise.level >= medianOf (kicks, &LowRise::level) - kickRange;
}

bool BandAnalyser::strikesLikeTheTracksKicks (const LowRise& lowRise) const
{
    // A kick struck again while the last one's body still sounds (a breakbeat's double kick, a
    // drum machine's kick retriggered) may hold below 150 Hz less than twice what was there, so
    // it adds nothing there clearly; yet it holds there what the track's kicks add alone, within
    // 3 dB either way, and more than just before it. And its click is theirs: what it adds from
    // 150 to 400 Hz, from 150 Hz to 5 kHz and above 5 kHz is each within 2 dB of what their
    // clicks add. A hat or a snare struck into a kick's tail may hold as much below 150 Hz, but
    // its own sound adds to those bands what no kick's click does; one struck over an 808's
    // swell or a loud bass note holds far more there than the kicks add.
    constexpr float clickRange = 2.0f;
    if (! lowRise.grew || lowRise.held == LowRise::silentLow || kicks.count < fewestKicks)
        return false;
    const auto near = [this, &lowRise] (float LowRise::*click) { return std::abs (lowRise.*click - medianOf (kicks, click)) <= clickRange; };
    return std::abs (lowRise.held - medianOf (kicks, &LowRise::level)) <= kickRange && near (&LowRise::lowMidClick)
           && near (&LowRise::midClick) && near (&LowRise::highClick);
}

bool BandAnalyser::soundsApartFromTheTracksKicks (const LowRise& lowRise) const
{
    // A snare with an 808-style sub thump under its wires, or a hat whose sample carries a low
    // thud, adds enough below 150 Hz to be heard low by its own sound. Yet it is not the kick a
    // musician hears: its rise there stays well under the track's kicks' (3 dB under their
    // median), and for what it adds there it adds six times (8 dB) more than they do from
    // 150 Hz to 5 kHz (a snare's body and wires) or above 5 kHz (a hat's noise). A kick struck
    // with a hat or a snare adds there as much as the kicks alone; a kick struck softly, or into
    // the last one's tail, adds less, and a hat struck with it may lift its share above 5 kHz
    // four times over, but seldom six; and whatever is struck with it, its body is a kick's.
    // The track weighs it so from its first kick on: a kit never heard before strikes its snare
    // or a hat with a sub part as soon as the second beat, and one kick already says how a kick
    // of this kit sounds.
    constexpr float underKicks = 3.0f, apartFromKicks = 8.0f;
    if (lowRise.level == LowRise::silentLow || kicks.count == 0)
        return false;
    const float kickLevel = medianOf (kicks, &LowRise::level);
    if (lowRise.level > kickLevel - underKicks)
        return false;
    const auto overKicks = [this, &lowRise, kickLevel] (float LowRise::*click)
    { return (lowRise.*click - lowRise.level) - (medianOf (kicks, click) - kickLevel); };
    return (overKicks (&LowRise::midClick) >= apartFromKicks || overKicks (&LowRise::highClick) >= apartFromKicks)
           && ! hasAKicksBody (lowRise);
}

bool BandAnalyser::hasAKicksBody (const LowRise& lowRise) const
{
    // A kick struck softly with a hat, or into the last kick's tail, adds below 150 Hz well
    // less than the track's kicks, and for that far more above 5 kHz: it sounds apart from
    // them as a snare or a hat with a sub part does. Yet its body is still a kick's. Over its
    // time it adds below 150 Hz twelve times (10.8 dB) or more what it adds from 150 to 400 Hz,
    // where a snare's body sounds within a few decibels of its sub (even an 808-style snare's
    // within about 10 dB); and that is no more than four times (6 dB) short of how far the track's
    // kicks' bodies stand there, where a snare with a sub part falls further short beside
    // kicks with a clean body. And its attack sounds from 150 to 400 Hz as the kicks' clicks
    // do, no more than four times quieter; a hat's thud, which may hold as little there, adds
    // next to nothing.
    constexpr float kickOverBody = 10.8f, underKicks = 6.0f;
    return lowRise.overBody >= std::max (kickOverBody, medianOf (kicks, &LowRise::overBody) - underKicks)
           && lowRise.lowMidClick >= medianOf (kicks, &LowRise::lowMidClick) - underKicks;
}

int BandAnalyser::trackBand (int band, const Colour& colour) const
{
    // A stroke that adds clearly to no band over its time was struck into what still rings
    // from the strokes before it: most often a hat or a ride struck while the last one rings
    // (fast hats, rolls, a soft hat just after a loud one). A snare, a clap or a kick struck
    // there nearly always lifts the mid or the low band clearly. A ghost snare struck into the
    // last snare's ring may not: the wires' ring fills the mid band far more than it adds. But
    // that ring's body died long before its wires, and the ghost's body lifts 150 to 400 Hz four
    // times (6 dB) over or more, where a hat's stick barely sounds.
    constexpr float ghostBodyLift = 4.0f;
    if (colour.addedNothing)
        return colour.bodyGrowth >= ghostBodyLift ? 2 : 3;
    if (recent.count < 4)
        return band;

    // The track's snares: its loudest hits in the mid band (within 3 dB of the loudest), and
    // their median brightness; its hats: its brightest hits.
    // A hit that added nothing from 150 Hz to 5 kHz keeps a neutral brightness, which says
    // nothing of how bright the track's hats sound.
    float loudest = -1000.0f, brightest = -3.0f, brightestHeard = -3.0f, mostBodyInMid = Colour::noBody;
    float brightestRing = Colour::noTail;
    for (const Colour& hit : recent)
    {
        loudest = std::max (loudest, hit.midLevel);
        brightest = std::max (brightest, hit.brightness);
        if (hit.midLevel > Colour::silentMid)
            brightestHeard = std::max (brightestHeard, hit.brightness);
        mostBodyInMid = std::max (mostBodyInMid, hit.bodyInMid);
        brightestRing = std::max (brightestRing, hit.ringBrightness);
    }
    // The snare whose body a hit is weighed against is also sought among the last snares the
    // track heard, however long ago: a groove of hats on sixteenths with one snare a bar
    // (hip-hop, house, lo-fi) fills the last sixteen hits with hats, and the kit's snare must
    // not be forgotten between its strokes, or its dull hats, which sound in the mid band
    // alone, would be weighed against themselves.
    float loudestWithSnares = loudest;
    for (const Colour& hit : snares)
    {
        loudestWithSnares = std::max (loudestWithSnares, hit.midLevel);
        mostBodyInMid = std::max (mostBodyInMid, hit.bodyInMid);
    }
    // Of the hits within `range` of `top` in the mid band, the one with the most body, among the
    // recent hits and, where `andSnares`, the last snares.
    const auto fullestWithin = [&] (float range, float top, bool andSnares)
    {
        const Colour* fullest = nullptr;
        const auto consider = [&] (const Colour& hit)
        {
            if (hit.midLevel >= top - range && (fullest == nullptr || hit.body > fullest->body))
                fullest = &hit;
        };
        for (const Colour& hit : recent)
            consider (hit);
        if (andSnares)
            for (const Colour& hit : snares)
                consider (hit);
        return fullest;
    };
    constexpr float loudRange = 3.0f;
    float loud[recentSize];
    int loudCount = 0;
    for (const Colour& hit : recent)
        if (hit.midLevel >= loudest - loudRange)
            loud[loudCount++] = hit.brightness;
    const Colour* fullest = fullestWithin (loudRange, loudestWithSnares, true);
    const float snareBrightness = medianOf (loud, loudCount);

    // A hat is brighter than the track's snare by more than 0.8 decades (its share above 5 kHz
    // six times the snare's) and quieter in the mid band; a snare is among the loudest there
    // and a whole decade duller than the track's hats. The loudest hits in the mid band may not
    // be snares at all (a kick not heard low, over the last one's tail, adds nothing above
    // 5 kHz), so a hit brighter than them that lifts 150 to 400 Hz as a snare does stays mid.
    // A dull hat (through a lo-fi filter that leaves little above 5 kHz) may be far less than
    // that brighter than the snare, but it is still the track's brightest sound: for a hit
    // within 0.15 decades of the track's brightest, 0.2 decades over the snare (1.6 times its
    // share above 5 kHz) is enough. Both edges sit clear of where one sample's brightness
    // lands at one rate or another: a hat and a snare of one kit a quarter to a third of a
    // decade apart must not change band with the rate.
    const bool amongLoudest = colour.midLevel >= loudest - loudRange;
    const bool brightestOfTrack = colour.midLevel > Colour::silentMid && colour.brightness >= brightestHeard - 0.15f;
    constexpr float overSnareWhenBrightest = 0.2f;
    const bool brighterThanSnares = colour.brightness > snareBrightness + (brightestOfTrack ? overSnareWhenBrightest : 0.8f);
    // A ride or a hat whose stick sounds in the mid band as loud as the snare is among the
    // loudest hits there itself, and then their brightness says nothing of the snare's. The
    // snare is still the loud hit with the most body (its lift from 150 to 400 Hz for what it
    // adds above 5 kHz): the track's brightest sound, 0.2 decades brighter than that hit and
    // with a quarter of its body (6 dB less), is a cymbal. Its own body must also sit well
    // under what it adds above 5 kHz (6 dB under): a hit whose body is about even with that is
    // a snare or a clap by its own sound, and may fall either side of the line at one rate or
    // another.
    //
    // A jazz or breakbeat track has more than one cymbal (a ride and a hat, a ride's bell and
    // its bow), and only one of them is its brightest sound. The others are still cymbals
    // beside that snare when they stand much further from it: 0.4 decades brighter (two and a
    // half times its share above 5 kHz) with an eighth of its body (9 dB less). Most claps
    // beside a snare sit closer to it on one count or the other.
    constexpr float bodyUnderSnare = 6.0f, cymbalBody = -6.0f;
    constexpr float bodyUnderSnareWhenNotBrightest = 9.0f, overSnareWhenNotBrightest = 0.4f;
    const float bodyUnder = brightestOfTrack ? bodyUnderSnare : bodyUnderSnareWhenNotBrightest;
    const float overSnare = brightestOfTrack ? overSnareWhenBrightest : overSnareWhenNotBrightest;
    // A hat whose stick clanks in the mid band has a body about even with its highs, as a snare
    // may; it must stand 3 dB further under the snare's body than other cymbals, so that a
    // ghost snare or a clap close to these edges is still mid.
    constexpr float clankFurtherUnderSnare = 3.0f;
    const auto farFromSnare = [&] (float furtherUnder)
    { return colour.body < fullest->body - bodyUnder - furtherUnder && colour.brightness > fullest->brightness + overSnare; };
    // A ride's stick may sound in the mid band as loud and as bright as a snare whose wires
    // reach above 5 kHz, so that over its first milliseconds it passes for one. Its ring tells
    // them apart (ringsLikeACymbalBesideSnare), beside the snare that is the track's hit with
    // the most body among those within 10 dB of its loudest in the mid band (a ride struck with
    // the snare may be louder there than the snare alone). A ride keeps its snare among the
    // recent hits (it is struck once a beat, not on every sixteenth), so that snare is sought
    // there alone.
    constexpr float nearLoudest = 10.0f;
    const bool ringsLikeACymbal = ringsLikeACymbalBesideSnare (colour, *fullestWithin (nearLoudest, loudest, false), brightestRing);
    const bool cymbalBesideSnare = (colour.body < cymbalBody && (farFromSnare (0.0f) || ringsLikeACymbal))
                                   || (clanksLikeAHat (colour) && farFromSnare (clankFurtherUnderSnare));
    if (band == 2 && clanksBesideSnare (colour, mostBodyInMid))
        return 3;
    if (band == 2 && ((brighterThanSnares && ! amongLoudest) || cymbalBesideSnare))
        return liftsLikeASnare (colour, true) || ringsOnUnderAHat (colour) ? 2 : 3;
    if (band == 3 && amongLoudest && (colour.brightness < brightest - 1.0f || struckWithAHat (colour, brightest)))
        return 2;
    return band == 3 && (liftsLikeASnare (colour, false) || ringsLikeASnare (colour) || ringsOnUnderAHat (colour))
               ? 2
               : band;
}

bool BandAnalyser::liftsLikeASnare (const Colour& colour, bool judgedMid) const
{
    // A snare struck together with a louder hat or ride is heard as the snare, though the pair
    // adds more above 5 kHz than in the mid band. The cymbal's wash and its own attack barely
    // move the band from 150 to 400 Hz; a snare's body lifts it sixteen times over (12 dB) or
    // more against what it held just before, and adds there, for what the pair adds above
    // 5 kHz, sixteen times (12 dB) what the track's hats alone add and a thousandth at least
    // (a cymbal whose stick barely reaches 400 Hz lifts that band many times over from
    // silence, yet holds there next to nothing). Hats differ from kit to kit by far more than
    // that, so the comparison is with this track's own. Both margins are wide, so that a snare
    // near them does not change band with the sample rate.
    //
    // A snare struck over a bass note or a tom's ring lifts that band less, eight times over
    // (9 dB) at least: it is a snare still when its body stands as much further over the
    // hats' as its lift falls short, the two together 24 dB or more.
    constexpr float bodyLift = 16.0f, leastBodyLift = 8.0f, bodyOverHats = 12.0f, faintestBody = -30.0f;
    constexpr float liftAndBodyOverHats = 24.0f;
    if (colour.body < faintestBody || colour.bodyGrowth < leastBodyLift)
        return false;
    // A hit whose own sound was mid, that lifts 150 to 400 Hz sixteen times over and adds there
    // at least what it adds above 5 kHz, is a snare by its own body, whatever the track's hats
    // add: a track may not have three hats yet, or may count among them snares it heard high
    // before.
    if (judgedMid && colour.body >= 0.0f && colour.bodyGrowth >= bodyLift)
        return true;
    // The track's hats: the quietest quarter of its last sixteen hits heard high that added
    // something from 150 to 400 Hz, by what each added there. Those hits also hold open hats
    // knocked by the stick and snares the track heard high before, with far more there; their
    // median would sit between the two kinds and jump as one more of them comes or goes (as it
    // may at another rate). They are kept apart from the track's other recent hits: where most
    // hats add nothing there, or snares and claps come thick, the few hats among the last
    // sixteen hits leave a reference that one snare heard high or not moves.
    if (hatBodies.count < fewestHats)
        return false;
    const float overHats = colour.body - quietQuarterOf (hatBodies);
    const float liftDb = 10.0f * std::log10 (colour.bodyGrowth);
    return overHats > bodyOverHats && liftDb + overHats >= liftAndBodyOverHats;
}

bool BandAnalyser::ringsOnUnderAHat (const Colour& colour) const
{
    // A ghost snare struck under a louder hat leaves the pair bright over its first
    // milliseconds, its body and wires close to what the hat's stick and the kit's room bring.
    // But the hat's highs die away within 20 to 30 ms and the snare's body rings on: from 24 ms
    // on the pair holds from 150 to 400 Hz, for what it holds above 5 kHz, four times (6 dB)
    // what the track's hats hold there then (the median of the last sixteen hits heard high
    // that were given the time), and no less than a quarter (6 dB) of what its attack added
    // there for its highs: a hat's stick knock dies away before its noise does, and an open
    // hat's, though it stands as far over the closed hats', is no snare. The pair still
    // sounds then, clearly over what the mid band held before it, not just a reverb's or the
    // last stroke's ring. The tail alone is not enough, as a shaker or a ride rings on too: the
    // hit's attack must also lift 150 to 400 Hz four times over (6 dB) against what it held
    // before, adding there, for its highs, four times what the track's quietest hats do.
    constexpr float tailOverHats = 6.0f, tailUnderAttack = 6.0f, bodyLift = 4.0f, bodyOverHats = 6.0f;
    if (! colour.ringsOn || colour.body == Colour::noBody || colour.bodyGrowth < bodyLift
        || hatTails.count < fewestHats || hatBodies.count < fewestHats)
        return false;
    return colour.tailBody >= medianOf (hatTails) + tailOverHats && colour.tailBody >= colour.body - tailUnderAttack
           && colour.body >= quietQuarterOf (hatBodies) + bodyOverHats;
}

bool BandAnalyser::struckWithAHat (const Colour& colour, float brightest) const
{
    // A snare struck on the same beat as a hat adds above 5 kHz what the hat does, and the pair
    // may sound nearly as bright as the hat alone where the snare is a dull one (a lo-fi or
    // electro snare with little body). But in the mid band the pair is the snare: among the
    // track's loudest hits there, four times (6 dB) louder than its hats (the median of the
    // last sixteen hits heard high), which a hat struck harder barely reaches; and the snare
    // still leaves the pair clearly duller than the track's brightest hits, by 0.3 decades
    // (half its share above 5 kHz) or more.
    constexpr float midOverHats = 6.0f, underBrightest = 0.3f;
    if (hatSounds.count < fewestHats)
        return false;
    return colour.midLevel > medianOf (hatSounds, &HatSound::midLevel) + midOverHats && colour.brightness < brightest - underBrightest;
}

bool BandAnalyser::ringsLikeASnare (const Colour& colour) const
{
    // A ghost snare, struck so softly that its body hardly sounds, or a clap, may add as much
    // above 5 kHz as in the mid band, as a hat does. But its wires (a clap's noise) fill 1 to
    // 5 kHz, where a hat's noise barely reaches: against what it adds above 5 kHz, it adds there
    // more than four times (6 dB) what the track's hats do (the median of the last sixteen hits
    // heard high that added something both there and above 5 kHz), and it sounds louder in the
    // mid band than they do. Hats differ from kit to kit by far more than that, so the
    // comparison is with this track's own.
    constexpr float wiresOverHats = 6.0f;
    if (colour.wires == Colour::noWires || hatSounds.count < fewestHats)
        return false;
    return colour.wires > medianOf (hatSounds, &HatSound::wires) + wiresOverHats
           && colour.midLevel > medianOf (hatSounds, &HatSound::midLevel);
}

bool BandAnalyser::ringsLikeACymbalBesideSnare (const Colour& colour, const Colour& snare, float brightestRing)
{
    // A cymbal's stick dies away within 20 to 30 ms, while its wash rings on above 5 kHz; a
    // snare rings on in its body and wires. So from 24 ms on, where the track's brightest ring
    // stands half a decade or more over its snare's, a hit that rings nearer the brightest than
    // the snare, with a sixteenth of the snare's body (12 dB under) or less, is a cymbal: the
    // kit sorts its own ride from its own snare, however bright the snare's wires.
    constexpr float ringsApart = 0.5f, bodyUnderSnare = 12.0f;
    if (colour.ringBrightness == Colour::noTail || snare.ringBrightness == Colour::noTail
        || brightestRing < snare.ringBrightness + ringsApart)
        return false;
    return colour.ringBrightness > 0.5f * (brightestRing + snare.ringBrightness) && colour.body < snare.body - bodyUnderSnare;
}

bool BandAnalyser::clanksLikeAHat (const Colour& colour)
{
    // A hat whose stick clanks from 400 Hz to 1 kHz (a trashy or lo-fi hat, struck with the
    // shoulder of the stick) sounds in the mid band as loud as the snare, and its own body is
    // about even with its highs, as a snare's or a clap's may be. What still tells it apart is
    // where that mid sound lies: a snare's wires and a clap's noise fill 1 to 5 kHz well over
    // what they add above 5 kHz (several times over), while the clank stays below a kilohertz
    // and leaves 1 to 5 kHz under twice the hat's highs (3 dB). Its body also stays under
    // twice its highs.
    constexpr float clankBody = 3.0f, clankWires = 3.0f;
    return colour.body < clankBody && colour.wires != Colour::noWires && colour.wires < clankWires;
}

bool BandAnalyser::clanksBesideSnare (const Colour& colour, float snareBodyInMid)
{
    // A hat struck with the shoulder of the stick clanks from 400 Hz to 1 kHz as loud as the
    // snare sounds in the mid band, and in a lo-fi mix, or in a fast run where it adds nothing
    // above 5 kHz over the last stroke's ring, its highs no longer tell it from the snare. Where
    // its mid sound lies still does: the clank holds seven eighths of it or more (-0.6 dB), its
    // body and a snare's wires or a clap's noise barely any, while the snare's body holds far
    // more of the snare's, four times (6 dB) the hat's share at least. The snare is the recent
    // hit or last snare whose body holds the most of its mid sound, struck alone or softly:
    // struck with the hat, the clank fills the pair's mid band too. A snare whose own sound is
    // such a clank is that hit itself, and stands no further from it than that.
    constexpr float clankShare = -0.6f, bodyUnderSnare = 6.0f;
    return colour.clankInMid >= clankShare && colour.bodyInMid < snareBodyInMid - bodyUnderSnare;
}
} // namespace pliven
