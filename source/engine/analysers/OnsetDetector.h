#pragma once

#include "AnalyserDsp.h"
#include "SpectralFlux.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace pliven
{
/** Finds hits (transients) one sample at a time. Three envelopes of the input are watched: the
    whole signal above 80 Hz, the band from 300 Hz to 4 kHz (snares, claps) and the band above
    5 kHz (hats, shakers). A hat or a ghost note that lands on the decay of a louder kick or
    under a sustained bass hardly moves the whole signal's envelope, but clearly moves the
    envelope of its own band; a snare played just after a hat still finds its band ready.

    On each envelope, a hit is detected once it has clearly risen above where it stood 8 ms
    earlier, above an absolute floor set by the sensitivity and above a share of that
    envelope's recent peak; its start is where the envelope last stood at or below a fifth of
    that rise. One physical hit gives one onset: detections on other envelopes while the hit
    waits to be reported, or that begin within 10 ms of a reported hit, are the same hit, whose
    start is the one seen first (by the envelope that rose the most, when several see it at
    once). An envelope that detected a hit stays quiet for 45 ms, unless, 10 ms on, it stands
    three times above its peak of those first 10 ms: a snare just after a hat whose noise also
    moved the snare's band. The whole signal's envelope also takes a lower stroke in its quiet
    time (a snare or kick just after a mid-heavy hat): one that stands above the last hit's
    peak and lifts the mids but not the highs, which a decay's re-rise or a clap's burst would
    lift. A rise of the whole signal alone is the low end swelling or beating (a long kick's
    boom, a bass under the track), not a new hit, unless it rises far out of what sounded
    before it: a new stroke moves the mids or the highs as well. Nor is a ring that swells
    again far under the last sound (a room's modes beating) when the spectrum shows no new
    energy with it: a stroke, however soft, brings noise into bins that were quieter. Nor are a
    snare's wires buzzing in a few milliseconds after its head: the highs rising to their
    loudest within 25 ms of a stroke, while the whole signal and the mids only decay, are still
    that stroke. Nor are a clap's later hands: its loudest burst may come just after the quiet
    time, while the mid band still holds its first ones. Nor is an open hat's wash, swelling
    after its tick past the quiet time while its highs have not yet fallen. Nor is a room
    swelling back within 200 ms of a hit (a kit sampled with its room): it stays under that hit
    in every band and brings nothing new into the top of the highs, nor new noise into the
    spectrum above 2 kHz near the level of that hit's highs, as a stroke would, nor fills the
    bins from 150 Hz to 2 kHz at once while the low end lifts, as a ghost snare does. Nor is a
    bass note starting under the drums: on a track whose kicks strike a transient into the mids
    or the highs, a rise of the low end that strikes none is a note, not a kick, and on any
    track a bright note's partials lift the band above 2.4 kHz in a few narrow bins, where a
    stroke's noise would fill them all. Nor is a chord or a string starting under the drums:
    its partials rise in a few narrow bins, or in none above 2 kHz, and it lifts no band as a
    stroke does, while a stroke's noise, however dark the drum, spreads over the bins between
    any partials. Nor are a strum's later strings, each bringing its partials into a few bins
    while the noise of the stroke it came with still fills the highs. Nor is any rise within
    70 ms of a hit that lifts no band by 6 dB and brings its rise above 2 kHz into a few bins:
    so soon after a stroke, a new one stands out of it.

    The spectrum above 2 kHz is watched as well (SpectralFlux): a hat struck while the last one
    still rings hardly raises any envelope, but its noise fills the bins between the partials
    left ringing. A clear rise there, with no envelope detecting, is a hit too; its start is
    read from the envelope that rose the most. A softer stroke of the same hat on a louder one's
    ring sounds darker: its noise fills the bins from 2 to 6 kHz far over what the ring left
    there, while the top the ring still holds hardly moves: a rise just short of a clear one counts
    when those lower bins alone rise well over it. A room's reflection of a bright sound fills those
    bins too, but far under that sound and hardly lifting any band, or bringing back only the
    top of the highs over a tail that still holds their lower part: no hit. Nor is a ring whose
    partials shift, or a wash that shimmers: by the time such a hit is due, no band has grown
    louder than it stood just before, as even a soft stroke's band does. Nor is a drum's rattle
    that stutters and bursts back as the quiet time after its stroke ends: the drum as a whole
    still falls, and its highs only come back to where its decay had them. A soft hat that lands
    at about the level of a loud one's young ring adds little more than the ring holds, but a
    ring only decays: a rise just short of a clear one counts when most bins rise over where
    their decay had them and the frame outdoes the frames before it. A ghost snare under a
    ride's wash likewise fills the bins from 150 Hz to 2 kHz that the wash leaves empty: a
    clear rise there is a hit too when the spectrum above 2 kHz gains new energy with it and the
    whole signal rises (or, over a long low boom that holds the whole signal, the mid band on its
    own), as a stroke's noise does; a new chord or bass note rises in the mid bins alone, and a
    decay or a reverb's tail rises in no bin. A loud wash may hide a dark snare's or a kick's
    noise above 2 kHz: a rise far over the mid bins' threshold is a hit without it, once the
    last hit's own later bursts are over. By the time a soft stroke's noise has filled the mid
    bins, the few milliseconds in which it lifted the signal may have passed: a lift over the
    whole frame counts then, for a rise clearly over the threshold and once the last hit's
    bursts are over. A hit that swells slowly (a shaker, a hat whose first click is softer than
    its body) is reported before its peak: until its envelope stops rising, at most 25 ms after
    its start, whatever is detected is that same hit. Such a hit fills the spectrum's bins
    frames before its sound clears the absolute floor: a rise under the floor is no hit, but the
    spectrum keeps watching for the frame where it has cleared it.

    The hit is reported once its envelope has peaked (it falls by a tenth), at the latest half
    the look-back (4 ms) after detection, and never later than the look-back after its start:
    its strength is its peak against that envelope's long-term peak, so equal hits get equal
    strengths however steep their first samples are. Off-line users call finish() after the
    last sample to collect a hit detected in the final milliseconds.

    Fixed-size, allocation-free and lock-free once prepared: process() is safe on the audio
    thread. prepare() must run before the first sample (it also resets), off the audio thread.
    Non-finite input counts as silence. */
struct OnsetDetector
{
    static constexpr int ringSize = 4096; // more than three look-backs at their longest (1,000)
    static constexpr int numEnvelopes = 3; // above 80 Hz, 300 Hz to 4 kHz, above 5 kHz
    static constexpr double midLow = 300.0, midHigh = 4000.0, highLow = 5000.0;
    static constexpr double midFluxLow = 150.0, midFluxHigh = 2000.0, midFluxFrameSeconds = 0.010;
    static constexpr double strokeMidsLow = 300.0, strokeMidsHigh = 1200.0, strokeTopLow = 2400.0, lowEndHigh = 150.0;

    using Biquad = analyserDsp::Biquad;

    /** An envelope that only shows how far its band rose with a hit; it detects nothing. */
    struct BandEnvelope
    {
        float envelope = 0.0f;
        float ring[ringSize] = {};
    };

    /** One watched envelope: its follower, its running peaks and its recent history. */
    struct Watch
    {
        float envelope = 0.0f;
        float shortPeak = 0.0f;
        float longPeak = 0.0f;
        float ring[ringSize] = {};
        int64_t lastDetection = -1000000000;
        float detectionPeak = 0.0f; // its highest value in the 10 ms after that detection
    };

    double rate = 48000.0;
    float previousInput = 0.0f;
    float highPassed = 0.0f;
    float highPassCoefficient = 0.99f;
    float envelope = 0.0f;           // the whole signal's envelope (the first watch), for readers
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float shortPeakDecay = 0.0f;
    float longPeakDecay = 0.0f;
    Biquad midFilters[4];            // fourth-order band-pass, 300 Hz to 4 kHz
    Biquad highFilters[2];           // fourth-order high-pass at 5 kHz
    Watch watches[numEnvelopes];
    Biquad strokeMidsFilters[4];     // fourth-order band-pass, 300 Hz to 1.2 kHz
    Biquad strokeTopFilters[2];      // fourth-order high-pass at 2.4 kHz
    BandEnvelope strokeMids, strokeTop; // where a stroke's transient shows, however dark the drum
    Biquad lowEndFilters[2];         // fourth-order low-pass at 150 Hz
    BandEnvelope lowEnd;             // a kick's or a bass note's body
    SpectralFlux spectralFlux;       // new energy in the spectrum above 2 kHz
    SpectralFlux midFlux;            // new energy from 150 Hz to 2 kHz, in frames of about 10 ms
    int64_t lastFluxDetection = -1000000000;
    int64_t lastEarlySpectrum = -1000000000; // the last spectrum detection turned down until its bands catch up
    int64_t lastOnset = -1000000;    // index at which the last hit was detected
    int64_t newestIndex = -1;        // index of the newest sample fed
    int32_t lookBack = 240;
    int32_t refractory = 2400;
    int32_t mergeWindow = 480;       // 10 ms
    int64_t lastStart = -1000000000; // start of the last reported hit
    int64_t pendingOnset = -1;       // start of a detected hit not yet reported, −1 none
    int64_t pendingDeadline = 0;     // the latest index at which it is reported
    float pendingPeak = 0.0f;        // its highest envelope so far
    int32_t pendingWatch = 0;        // the envelope that detected it
    bool pendingSpectrumOnly = false; // seen in the spectrum above 2 kHz alone, no envelope rising
    int64_t pendingQuietBefore = -1000000000; // where the spectrum's quiet time stood before it was detected
    bool pendingSpectrumRose = false; // either spectrum watcher has shown new energy since it was detected
    bool pendingLowerHighsRose = false; // the spectrum from 2 to 6 kHz has, on its own, since it was detected
    bool pendingHighsRose = false;   // the spectrum above 2 kHz has risen clearly since it was detected
    bool pendingMidsRose = false;    // the spectrum from 150 Hz to 2 kHz has risen well over its threshold since then
    bool pendingUnderThreshold = false; // seen as a softer stroke on a ring (isSofterStrokeOnARing) alone
    int64_t swellUntil = -1;         // while the last reported hit may still swell: the latest index
    float swellPeak = 0.0f;          // its envelope's highest value since it was reported
    int32_t swellWatch = 0;          // the envelope that detected it
    int32_t swellLimit = 1200;       // 25 ms after its start
    int32_t echoLimit = 4800;        // 100 ms: the latest a room sends a sound back
    int32_t youngRingLimit = 5760;   // 120 ms: how long a ring stays young (see isStrokeOnAYoungRing)
    int32_t decayLimit = 9600;       // 200 ms: how long a hit's own room may swell back
    float reportedLevel = 0.0f;      // the whole signal's envelope when the last hit was reported
    float reportedHighs = 0.0f;      // and the envelope above 5 kHz then
    int64_t decayStart = -1000000000; // start of the hit whose decay sounds now (see isInsideLastHitsDecay)
    float decayLevels[numEnvelopes] = {}; // its envelopes when it was reported
    int64_t lastStruckLowHit = -1000000000; // start of the track's last kick that struck a clear
                                            // transient (see isNoteStartWithoutAStroke)
    int64_t lastNoisyStroke = -1000000000;  // start of the track's last hit whose noise reached the highs
                                            // (see strikesNoiseIntoTheHighs)
    int64_t trackMemory = 192000;           // 4 s: how long those two tell what this track's drums are
    int32_t strumSpan = 3360;               // 70 ms: a strum's strings, from the first to the last

    /** Stores the rate, derives the coefficients, look-back (8 ms, at most 1000 samples),
        refractory time (45 ms), merge window (10 ms), swell limit (25 ms), echo limit
        (100 ms), young ring limit (120 ms), decay limit (200 ms) and how long the track's
        kick and its noisy strokes are remembered (4 s), sizes the spectrum's frames, then resets.
        Allocates (the FFT): never on the audio thread. A rate that is not positive counts as
        48000 Hz. */
    void prepare (double sampleRate);

    /** Clears the filters, envelopes, peaks and rings; no onset is remembered. */
    void reset();

    /** Feeds one sample. `index` is the caller's running sample counter and rises by exactly
        one per call. Returns true when a hit is reported: `onset` is then the sample index at
        which it began (never more than lookBack before `index`, never after it) and
        `strength` its strength 0.1..1 (its envelope peak against the long-term peak). On false
        the outputs are left untouched. */
    inline bool process (float sample, int64_t index, float sensitivity, int64_t& onset, float& strength)
    {
        // Bad input (NaN, infinities) counts as silence; absurd levels are held to ±1000 so
        // nothing downstream can overflow; tiny values and states are flushed to zero so a
        // long silence never leaves the filters running on denormals.
        float x = analyserDsp::saneSample (sample);
        if (std::abs (x) < 1.0e-30f)
            x = 0.0f;

        highPassed = highPassCoefficient * (highPassed + x - previousInput);
        previousInput = x;
        if (std::abs (highPassed) < 1.0e-30f)
            highPassed = 0.0f;

        newestIndex = index;
        follow (watches[0], highPassed, index);
        const double mid = midFilters[3].process (midFilters[2].process (midFilters[1].process (midFilters[0].process (x))));
        follow (watches[1], (float) mid, index);
        follow (watches[2], (float) highFilters[1].process (highFilters[0].process (x)), index);
        const double strokeBand = strokeMidsFilters[3].process (strokeMidsFilters[2].process (
            strokeMidsFilters[1].process (strokeMidsFilters[0].process (x))));
        follow (strokeMids, (float) strokeBand, index);
        follow (strokeTop, (float) strokeTopFilters[1].process (strokeTopFilters[0].process (x)), index);
        follow (lowEnd, (float) lowEndFilters[1].process (lowEndFilters[0].process (x)), index);
        envelope = watches[0].envelope;

        const float r = sensitivity >= 0.0f ? (sensitivity <= 1.0f ? sensitivity : 1.0f) : 0.0f;
        const float s = 1.0f - r;

        const float floor = absoluteFloor (s), fluxFloor = fluxFloorShare * floor;
        const bool fluxQuietOver = index - lastFluxDetection > refractory;
        const int64_t quietBefore = lastFluxDetection;
        const bool fluxDetects = spectralFlux.push (x, fluxFloor) && fluxQuietOver
                                 && (risesClearly (spectralFlux, s) || isSofterStrokeOnARing (s) || isStrokeOnAYoungRing (s));
        const bool midFluxDetects = midFlux.push (x, fluxFloor) && fluxQuietOver && isMidStroke (index, s);
        if (fluxDetects || midFluxDetects)
            lastFluxDetection = index;

        if (pendingOnset >= 0)
        {
            // Other envelopes that see the same hit now only start their quiet time: the first
            // to see a hit has the clearest view of where it began (a later one may be riding
            // a bass's ripple, or be the second stroke of a flam).
            markWatchesThatDetect (index, s);
            notePendingRises (s);
            const float e = watches[pendingWatch].envelope;
            if (e > pendingPeak)
                pendingPeak = e;
            if (index >= pendingDeadline || e < 0.9f * pendingPeak)
                return finish (onset, strength);
            return false;
        }

        if (index <= swellUntil)
        {
            // A hit that swells slowly (a shaker, some hats) is reported before its peak; until
            // its envelope stops rising, what the envelopes and the spectrum see is that hit.
            const float e = watches[swellWatch].envelope;
            if (e > swellPeak)
                swellPeak = e;
            else if (e < 0.9f * swellPeak)
                swellUntil = -1;
            if (index <= swellUntil)
            {
                markWatchesThatDetect (index, s);
                return false;
            }
        }

        // When several envelopes see a new hit at once, the one that rose the most relative to
        // where it stood has the clearest view of where it began.
        int found = -1;
        int64_t start = 0;
        float clearest = 0.0f;
        for (int w = 0; w < numEnvelopes; ++w)
        {
            auto& watch = watches[w];
            if (! detects (watch, index, s))
                continue;
            const int64_t begin = hitStart (watch, index);
            // The low end swelling or beating under the track is no hit; the envelope does not
            // start its quiet time, as a stroke may still rise out of the swell.
            if (w == 0 && isLowSwell (begin, index))
                continue;
            markDetection (watch, index);
            if (begin - lastStart <= mergeWindow)
                continue; // a hit already reported, seen late in another band
            const float rise = riseOf (watch, index);
            if (found < 0 || rise > clearest)
            {
                found = w;
                start = begin;
                clearest = rise;
            }
        }
        const bool spectrumAlone = found < 0;
        if (spectrumAlone && (fluxDetects || midFluxDetects))
        {
            // Seen in the spectrum alone (no envelope rose enough): the envelope that rose the
            // most still shows where the hit began.
            found = 0;
            for (int w = 1; w < numEnvelopes; ++w)
                if (riseOf (watches[w], index) > riseOf (watches[found], index))
                    found = w;
            // A clap's later hands, and an open hat's wash building after its tick, are still
            // that clap or that hat.
            if (isNextBurstOfLastHit (found, index) || isWashOfLastHit (found, index))
                return false;
            // What the spectrum finds must be as loud as any other hit, and an envelope must
            // rise with it. A sound cut off short clicks: the spectrum changes, but far less of
            // the click reaches the band above 5 kHz than of any hat or shaker.
            if (! takesSpectrumAloneHit (found, index, quietBefore))
                return false;
            if (watches[0].envelope <= floor || watches[2].envelope <= 0.25f * floor)
            {
                // A soft hat or shaker fills the bins before it swells over the floor: the
                // spectrum keeps watching for the frame where it does.
                lastFluxDetection = quietBefore;
                return false;
            }
            if (! midFluxDetects && isHighsEcho (index))
            {
                // A room sends a sound back within the echo limit; later, what first looks like
                // an echo is a soft shaker or hat whose band has not yet risen out of the tail.
                if (index - lastStart > echoLimit)
                    judgeAgainLater (index, quietBefore);
                return false;
            }
            start = hitStart (watches[found], index);
            if (start - lastStart <= mergeWindow)
                return false;
        }
        if (found < 0)
            return false;

        beginHit (found, start, index);
        pendingQuietBefore = quietBefore;
        pendingSpectrumOnly = spectrumAlone && ! midFluxDetects;
        pendingUnderThreshold = pendingSpectrumOnly && ! risesClearly (spectralFlux, s);
        clearPendingRises();
        notePendingRises (s);
        if (index >= pendingDeadline)
            return finish (onset, strength);
        return false;
    }

    /** Reports a detected hit that is still waiting for its peak, as at the end of the input.
        Returns false when there is none, when what the spectrum above 2 kHz saw alone turned
        out to lift no band (see liftsNoBand), to be a room's reflection (see
        isHighsReflection) or the last stroke's noise bursting again as it dies away (see
        isLaterBurstOfLastStroke), or when what rose is a ring swelling far under the last
        sound (see isRingSwell) or the last stroke's highs arriving late (see
        isLateHighsOfLastStroke), or a swell inside the last hit's own decay (see
        isInsideLastHitsDecay), or a note starting under the drums (see
        isNoteStartWithoutAStroke and isTonalOnsetAlone), or a strum's later string (see
        isStringOfAStrumUnderTheStroke), or a rise that adds nothing new soon after a stroke
        (see addsNothingNewSoonAfterAStroke). */
    bool finish (int64_t& onset, float& strength);

    /** The mean rise per bin, in decibels, at which the spectrum alone tells a hit: 7 dB at
        sensitivity 0, 5.5 dB by default (0.6), 4.5 dB at 1 (s is one minus the sensitivity),
        raised by however much the recent flux stands above 3 dB: a steady noise or a wash
        keeps showing a few decibels of rise in its bins without anything being struck. */
    static inline float fluxThreshold (float s, float background)
    {
        return 4.5f + 2.5f * s + std::max (0.0f, background - 3.0f);
    }

    /** Whether a spectrum watcher's newest frame rises over its threshold, by `margin` dB of
        mean rise per bin further (s is one minus the sensitivity). */
    static inline bool risesClearly (const SpectralFlux& flux, float s, float margin = 0.0f)
    {
        return flux.flux() > fluxThreshold (s, flux.background()) + margin;
    }

    /** Spectrum bins below this share of the absolute floor count as the floor: a hat far
        below the level a hit must reach never rises in the spectrum. */
    static constexpr float fluxFloorShare = 0.015f;

    /** The absolute level an envelope must exceed: −18 dBFS at sensitivity 0, −50 dBFS at 1
        (s is one minus the sensitivity). */
    static inline float absoluteFloor (float s)
    {
        return std::exp ((32.0f * s - 50.0f) * 0.11512925f); // 10^(dB / 20)
    }

private:
    /** How far an envelope stands above where it stood one look-back ago. */
    inline float riseOf (const Watch& w, int64_t index) const
    {
        return w.envelope / (w.ring[(index - lookBack) & (ringSize - 1)] + 1.0e-9f);
    }

    /** An envelope's next value: the attack/release follower of the input's magnitude. */
    inline float followed (float envelopeNow, float input) const
    {
        const float a = std::abs (input);
        const float next = a + (envelopeNow - a) * (a > envelopeNow ? attackCoefficient : releaseCoefficient);
        return next < 1.0e-30f ? 0.0f : next;
    }

    inline void follow (Watch& w, float input, int64_t index)
    {
        w.envelope = followed (w.envelope, input);
        w.ring[index & (ringSize - 1)] = w.envelope;
        if (index - w.lastDetection <= mergeWindow && w.envelope > w.detectionPeak)
            w.detectionPeak = w.envelope;

        w.shortPeak = w.shortPeak * shortPeakDecay;
        if (w.shortPeak < w.envelope) w.shortPeak = w.envelope;
        if (w.shortPeak < 1.0e-30f) w.shortPeak = 0.0f;
        w.longPeak = w.longPeak * longPeakDecay;
        if (w.longPeak < w.envelope) w.longPeak = w.envelope;
        if (w.longPeak < 1.0e-30f) w.longPeak = 0.0f;
    }

    inline void follow (BandEnvelope& b, float input, int64_t index) const
    {
        b.envelope = followed (b.envelope, input);
        b.ring[index & (ringSize - 1)] = b.envelope;
    }

    /** The rise test of one envelope (s is one minus the sensitivity). */
    inline bool detects (const Watch& w, int64_t index, float s) const
    {
        // Within the quiet time only a clearly louder hit in this band, or a lower stroke, is new.
        if (index - w.lastDetection <= refractory
            && (index - w.lastDetection <= mergeWindow
                || (w.envelope <= 3.0f * w.detectionPeak && ! isLowerStroke (w, index))))
            return false;
        const float delayed = w.ring[(index - lookBack) & (ringSize - 1)];
        // The two relative tests are cheap, so they run before the absolute floor's exp().
        return w.envelope > (1.5f + 2.0f * s) * delayed + 0.00001f
               && w.envelope > (0.04f + 0.25f * s) * w.shortPeak
               && clearsFloor (w, s);
    }

    /** Whether the whole signal's rise to a hit that began at `start` is the low end swelling
        or beating (a long kick's boom, two low partials drifting in and out of phase, a bass
        under the track) rather than a new stroke: the whole signal stands less than
        lowSwellRise above its lowest over the look-back, and no envelope above 300 Hz has risen
        by bandRiseWithWhole since the start. A new stroke sounds in the mids or the highs too,
        or stands far above what sounded before it; a low sound that rises out of a quieter
        moment rises in every band, as each band holds its share of it. */
    inline bool isLowSwell (int64_t start, int64_t index) const
    {
        const auto before = [&] (const Watch& w) { return w.ring[(start - 1) & (ringSize - 1)]; };
        if (watches[0].envelope >= lowSwellRise * lowestOverLookBack (watches[0], index))
            return false;
        for (int w = 1; w < numEnvelopes; ++w)
            if (watches[w].envelope > bandRiseWithWhole * before (watches[w]))
                return false;
        return true;
    }

    /** The absolute floor of a rise (s is one minus the sensitivity). A band's envelope holds
        only its share of a hit: a quiet hat's noise above 5 kHz may stand a little under the
        floor while the whole signal clears it. Such a band still counts when the whole signal
        stands above the floor and the band holds at least half of it: the hit is that band's
        sound, and its level is what the floor judges. */
    inline bool clearsFloor (const Watch& w, float s) const
    {
        const float floor = absoluteFloor (s);
        return w.envelope > floor
               || (watches[0].envelope > floor && w.envelope > bandShareOfWhole * watches[0].envelope);
    }

    /** Whether the newest frame of either spectrum watcher shows new energy as a hit must (s is
        one minus the sensitivity). */
    inline bool spectrumShowsNewEnergy (float s) const
    {
        return risesClearly (spectralFlux, s) || risesClearly (midFlux, s);
    }

    /** Whether the newest frame above 2 kHz shows a softer hat struck on a louder one's ring: its
        mean rise falls short of the threshold by less than softerStrokeShortfall, the bins from 2
        to 6 kHz rise softerStrokeLowerMargin beyond it on their own, and the band above 5 kHz
        stands within 10 dB of its recent peak (s is one minus the sensitivity). A softer stroke
        of the same hat sounds darker: its new noise fills the lower highs, where the louder
        one's ring has thinned, and hardly adds to the top that the ring still holds, so the
        mean over all the bins stays short. A ring that shimmers or a wash reshuffles its bins
        alike, high and low; far under the last sound, a soft stroke clears the threshold. */
    inline bool isSofterStrokeOnARing (float s) const
    {
        const auto& highs = watches[2];
        return risesClearly (spectralFlux, s, -softerStrokeShortfall)
               && spectralFlux.lowerFlux() > fluxThreshold (s, spectralFlux.background()) + softerStrokeLowerMargin
               && highs.envelope > softerStrokeOfRecentPeak * highs.shortPeak;
    }

    /** Whether the newest frame above 2 kHz shows a stroke on the young ring of a louder one: its
        mean rise falls short of the threshold by less than youngRingShortfall, the last hit began
        less than youngRingLimit ago and the band above 5 kHz still stands within 4.4 dB of its
        recent peak, while most bins rise youngRingRiseOverDecay over where their decay had them
        and the frame's power stands youngRingPowerRise above the loudest of the frames before it
        (s is one minus the sensitivity). A softer stroke of the same hat lands at about the level
        of the loud one's ring: it adds no more than that ring holds, so the bins hardly rise over
        their troughs, but a ring only decays, and none of its frames outdoes the one before. A
        wash that beats or shimmers swells back over its decay too, but only once it has rung a
        while (a fifth of a second or more after its stroke). */
    inline bool isStrokeOnAYoungRing (float s) const
    {
        const auto& highs = watches[2];
        return risesClearly (spectralFlux, s, -youngRingShortfall) && newestIndex - lastStart < youngRingLimit
               && highs.envelope > youngRingOfRecentPeak * highs.shortPeak
               && spectralFlux.medianRiseOverDecay() > youngRingRiseOverDecay
               && spectralFlux.powerOverRecentFrames() > youngRingPowerRise;
    }

    static constexpr float youngRingShortfall = 1.0f;     // dB of mean rise per bin
    static constexpr float youngRingOfRecentPeak = 0.6f;  // −4.4 dB
    static constexpr float youngRingRiseOverDecay = 4.0f; // dB
    static constexpr float youngRingPowerRise = 1.5f;     // dB

    static constexpr float softerStrokeShortfall = 1.5f;    // dB of mean rise per bin
    static constexpr float softerStrokeLowerMargin = 2.6f;  // dB of mean rise per bin
    static constexpr float softerStrokeOfRecentPeak = 0.316f; // −10 dB

    /** Whether the newest frame's bins from 2 to 6 kHz rise over their troughs on their own as
        far as the whole spectrum above 2 kHz must for a hit (s is one minus the sensitivity). */
    inline bool lowerHighsShowNewEnergy (float s) const
    {
        return spectralFlux.lowerFlux() > fluxThreshold (s, spectralFlux.background());
    }

    /** Whether a rise of the whole signal within its quiet time is a new, lower stroke (a snare
        or a kick just after a hat whose mids and ring still fill the envelope): the band above
        5 kHz saw the last hit too (a hat's), the whole signal stands lowerStrokeOverPeak above
        that hit's peak, the mid band rises with it by bandRiseWithWhole and the highs do not.
        A sound that re-rises in its own decay, or a clap's next burst, lifts the highs with
        the rest; a chord or a bass note that ripples never moved the highs. */
    inline bool isLowerStroke (const Watch& w, int64_t index) const
    {
        return &w == &watches[0] && index - watches[2].lastDetection <= refractory
               && w.envelope > lowerStrokeOverPeak * w.detectionPeak
               && riseOf (watches[1], index) > bandRiseWithWhole && riseOf (watches[2], index) < bandRiseWithWhole;
    }

    /** Whether the newest mid-band frame shows a new stroke: its bins rise over their troughs
        as far as the highs' must for a hit seen in the spectrum alone, the spectrum above 2 kHz
        shows more new energy than its own background (a stroke's noise reaches the highs too;
        see isMidStrokeUnderAWash for a stroke whose highs a louder wash hides), the stroke's
        body lifts the signal (see liftsWholeOrMids, and liftedOverTheFrame for a lift that
        has already passed) and the whole signal's envelope stands within 9 dB of its recent
        peak. The body of a loud sound swells again as it rings (an open hat's wash beating a
        fifth of a second after the stroke) and then lifts the mids, the highs and the whole
        signal like a stroke, but far below where that sound began. */
    inline bool isMidStroke (int64_t index, float s) const
    {
        return risesClearly (midFlux, s)
               && (spectralFlux.flux() > spectralFlux.background() + midStrokeHighsRise || isMidStrokeUnderAWash (index, s))
               && (liftsWholeOrMids (index) || liftedOverTheFrame (index, s))
               && watches[0].envelope > midStrokeOfRecentPeak * watches[0].shortPeak;
    }

    /** Whether the newest mid-band frame shows a stroke whose highs are hidden: its bins rise
        washedStrokeMidMargin further over their threshold, and it comes more than the quiet
        time and the merge window (55 ms) after the last hit began. A loud ride's or hat's wash
        fills the spectrum above 2 kHz, so a dark snare or a kick struck under it brings nothing
        new there, while its body fills the mid bins far over the wash. A chord or a bass note
        fills them only just past the threshold, and a stroke's own body bursting back as its
        quiet time ends (a clap's later bursts, a kick's thump) comes within those 55 ms. */
    inline bool isMidStrokeUnderAWash (int64_t index, float s) const
    {
        return risesClearly (midFlux, s, washedStrokeMidMargin) && lastHitsBurstsAreOver (index);
    }

    /** Whether the last hit's own later bursts are over: more than the quiet time and the merge
        window (55 ms) have passed since it began. A clap's next bursts and a kick's thump come
        back within them; a breakbeat's ghost snare comes 80 ms or more after the ride before it. */
    inline bool lastHitsBurstsAreOver (int64_t index) const
    {
        return index - lastStart > refractory + mergeWindow;
    }

    /** Whether what the spectrum alone sees now, clearest in the mid band (`found`), is the last
        hit's next burst: it comes within that hit's bursts (55 ms of its start, see
        lastHitsBurstsAreOver), the mid band saw that hit too and, a look-back ago, still stood
        within 6 dB of the peak it reached then. A clap is several hands striking one after
        another, and its loudest burst may come 48 ms after the first while the earlier ones still
        sound; a kick or a snare struck that soon after a hat rises out of a mid band the hat
        hardly filled. */
    inline bool isNextBurstOfLastHit (int found, int64_t index) const
    {
        const auto& mids = watches[1];
        return found == 1 && ! lastHitsBurstsAreOver (index) && index - mids.lastDetection <= refractory + mergeWindow
               && mids.ring[(index - lookBack) & (ringSize - 1)] > nextBurstOfDetectionPeak * mids.detectionPeak;
    }

    static constexpr float nextBurstOfDetectionPeak = 0.5f; // −6 dB

    /** Whether what the spectrum alone sees now, clearest above 5 kHz, is the last hit's wash
        still building: it comes within that hit's bursts, a look-back ago the band above 5 kHz
        already stood as high as when the hit was reported, and the whole signal stands less
        than washOverReported over its level then. An open hat's tick comes first and its wash
        swells for tens of milliseconds after; a hat struck again in a roll comes after the last
        one's highs have fallen from where they were, and a loud snare struck just after a hat
        lifts the whole signal far more than any wash. */
    inline bool isWashOfLastHit (int found, int64_t index) const
    {
        return found == 2 && ! lastHitsBurstsAreOver (index)
               && watches[2].ring[(index - lookBack) & (ringSize - 1)] >= reportedHighs
               && watches[0].envelope <= washOverReported * reportedLevel;
    }

    static constexpr float washOverReported = 4.0f; // 12 dB

    /** Whether the newest mid-band frame shows a stroke whose lift over the look-back has
        already passed: its bins rise framedStrokeMidMargin further over their threshold, the
        last hit's bursts are over, and the whole signal stands bandRiseWithWhole above where it
        stood as the frame began. A soft snare swelling in under a ride's wash fills the frame's
        bins only once the frame has taken in most of it, when its rise over 8 ms is spent; over
        the frame it has still lifted the signal. A wash that shimmers, or a noise's ripple,
        lifts the signal for a moment and falls back. */
    bool liftedOverTheFrame (int64_t index, float s) const;

    /** Whether the whole signal's envelope rises by bandRiseWithWhole over the look-back, or the
        mid band's by midStrokeBandRise on its own. A long low boom (an 808's kick) holds the
        whole signal's envelope, so a ghost snare struck over it hardly moves the whole signal,
        but it lifts its own band by several decibels. */
    inline bool liftsWholeOrMids (int64_t index) const
    {
        return riseOf (watches[0], index) > bandRiseWithWhole || riseOf (watches[1], index) > midStrokeBandRise;
    }

    /** Whether what the spectrum above 2 kHz sees is an echo of a bright sound that just rang
        rather than a new stroke: the band above 5 kHz lifts by less than highsEchoRise over
        the look-back and stands more than 12 dB under its recent peak, and the mid band lifts
        by less than bandRiseWithWhole. A room's reflection, or a ring that swells again,
        repeats the sound it came from far below it, hardly lifting either band; a hat or a
        shaker struck under the last one's ring lifts one of them, or stands near its level. */
    inline bool isHighsEcho (int64_t index) const
    {
        const auto& highs = watches[2];
        return riseOf (highs, index) < highsEchoRise && riseOf (watches[1], index) < bandRiseWithWhole
               && highs.envelope < highsEchoOfRecentPeak * highs.shortPeak;
    }

    static constexpr float lowSwellRise = 4.0f;            // 12 dB
    static constexpr float lowerStrokeOverPeak = 1.41f;    // 3 dB
    static constexpr float bandRiseWithWhole = 1.26f;      // 2 dB
    static constexpr float midStrokeHighsRise = 0.5f;      // dB of mean rise per bin
    static constexpr float midStrokeOfRecentPeak = 0.355f; // −9 dB
    static constexpr float midStrokeBandRise = 1.41f;      // 3 dB
    static constexpr float washedStrokeMidMargin = 1.5f;   // dB of mean rise per bin
    static constexpr float framedStrokeMidMargin = 1.0f;   // dB of mean rise per bin
    static constexpr float spectrumAloneRise = 1.1f;       // 10 %: an envelope rising with what the spectrum alone sees
    static constexpr float bandShareOfWhole = 0.5f;        // −6 dB
    static constexpr float highsEchoRise = 1.41f;          // 3 dB
    static constexpr float highsEchoOfRecentPeak = 0.251f; // −12 dB

    static inline void markDetection (Watch& w, int64_t index)
    {
        w.lastDetection = index;
        w.detectionPeak = w.envelope;
    }

    /** Envelopes that see the hit already being handled only start their quiet time. */
    inline void markWatchesThatDetect (int64_t index, float s)
    {
        for (auto& w : watches)
            if (detects (w, index, s))
                markDetection (w, index);
    }

    /** How far the pending hit lifted one envelope: its highest value in the half look-back
        before the hit's start and since that start. Measured once for each envelope when the
        hit comes due, and read by each check that may drop it. */
    struct Lift
    {
        float before = 0.0f, since = 0.0f;

        bool over (float factor) const noexcept { return since > factor * before; }
        float added() const noexcept { return since - before; }
    };
    using Lifts = std::array<Lift, numEnvelopes>;

    /** Whether to take what the spectrum alone detects now: the envelope that rose the most
        (`found`) must have risen with it, by spectrumAloneRise over the look-back. A hat's or a
        shaker's noise struck over the last one's ring fills the spectrum's bins a frame or two
        before any envelope rises with it: that detection is judged again once the envelopes have
        caught up (see judgeAgainLater). What rises by then must lift the band above 5 kHz, as
        such noise does; a drum's body that swells late lifts only the lower bands. */
    bool takesSpectrumAloneHit (int found, int64_t index, int64_t quietBefore);

    /** Turns down what the spectrum alone detects now, until its bands have caught up: the
        first such detection leaves the spectrum's quiet time where it was (`quietBefore`), and
        its frames over the next half look-back are judged again. */
    void judgeAgainLater (int64_t index, int64_t quietBefore);

    /** Whether a hit seen in the spectrum above 2 kHz alone, now due to be reported, lifted no
        envelope by spectrumStrokeLift over its highest in the half look-back before the hit's
        start, and no envelope detected it meanwhile. A stroke, however soft, adds energy to its
        band within milliseconds; a wash or a ring that shimmers only reshuffles its bins. Such a
        hit leaves the spectrum's quiet time where it stood before: a soft shaker that swells in
        over a louder tail lifts its band only a few frames after its noise first shows. */
    bool liftsNoBand (const Lifts& lifts) const;

    static constexpr float spectrumStrokeLift = 1.19f;     // 1.5 dB

    /** Whether a hit seen in the spectrum above 2 kHz alone, now due to be reported, is a room's
        reflection of a bright sound: the band above 5 kHz stands more than 12 dB under its
        recent peak and has lifted by less than reflectionHighsLift since the hit's start, the
        mid band by less than bandRiseWithWhole, and the bins from 2 to 6 kHz have shown no
        clear rise of their own. A room damps the top of a sound first, so its tail still holds
        the lower part of the highs when a reflection brings the top back; a stroke's noise,
        however soft, fills the lower bins too, or lifts its band further. */
    bool isHighsReflection (const Lifts& lifts) const;

    static constexpr float reflectionHighsLift = 1.68f;    // 4.5 dB

    /** Whether a hit seen in the spectrum above 2 kHz alone, now due to be reported, is the last
        stroke's noise bursting again as it dies away (a lo-fi snare whose rattle stutters back
        just as the quiet time after its head ends): it began within the quiet time and the
        merge window (55 ms) of that stroke's start, the whole signal, even at its highest since
        the start, stands more than laterBurstFall under where it stood two look-backs before
        the start, and the band above 5 kHz has lifted by less than reflectionHighsLift. Such a
        burst only brings the drum's top back to about where its decay had it a moment before,
        while the drum as a whole keeps falling; a hat struck on that decay lifts its band
        further out of what the decay left there. */
    bool isLaterBurstOfLastStroke (const Lifts& lifts) const;

    static constexpr float laterBurstFall = 0.724f;        // −2.8 dB

    /** Whether the hit due now rose in the envelopes alone, far under the last sound: neither
        spectrum watcher has shown new energy since it was detected, the whole signal stands
        more than 13 dB under its recent peak, no envelope has lifted by ringSwellLift over its
        highest in the half look-back before the hit's start, and the band above 5 kHz not by
        ringSwellHighsLift unless it is the drum's own rattle (see isRattleOfTheRing). A drum's
        body or a room's tail that swells again (its modes beating) lifts the envelopes by
        several decibels well after its stroke, but only raises the partials already sounding,
        low and mid; a stroke, however soft, brings noise into bins that were quieter, stands
        near the level of what sounded before it, or lifts its own band far out of the ring (a
        quiet hat too faint for the spectrum's floor), and a rise above 5 kHz is mostly a
        rattle or a buzz of its own. */
    bool isRingSwell (const Lifts& lifts) const;

    /** Whether the highs that rose with a ring swell are the ringing drum's own rattle: the
        band above 5 kHz stays more than 3 dB under its recent peak and the mid band has lifted
        by less than bandRiseWithWhole. A djembe's jingles shiver a few decibels up some 80 ms
        after its bass stroke, in the highs alone and under the highs of that stroke; a quiet
        hat brings its band up to its own peak, and a ghost snare lifts the mids with the highs. */
    bool isRattleOfTheRing (const Lifts& lifts) const;

    static constexpr float rattleOfRecentHighs = 0.708f;   // −3 dB

    /** Whether the hit due now is the last stroke's highs arriving late (a snare's wires
        answering its head): it began within the swell limit (25 ms) of that stroke's start, the
        whole signal stands no more than 6 dB above where it stood when that stroke was reported
        and, like the mid band, has lifted by less than bandRiseWithWhole since the start, the
        band above 5 kHz by less than ringSwellLift, and that band now stands within 3 dB of its
        recent peak. The wires buzz in a few milliseconds after the head and bring the stroke's
        highs up to their loudest while the rest of the drum only decays; a hat struck that
        close after a kick lifts its band far out of what the kick left, a soft shaker after a
        loud stroke stands well under that stroke's highs, and the wires of a louder stroke that
        was merged into a soft one just before it (a snare laid back against a hat) are that
        louder stroke's only report. */
    bool isLateHighsOfLastStroke (const Lifts& lifts) const;

    /** Whether the hit due now rises inside the decay of the hit that sounds now (the last one,
        or a louder one before it whose decay a softer hit came into): it began within
        decayLimit (200 ms) of that hit's start, every envelope, even at its highest since the
        start, stays withinDecay under where it stood when that hit was reported, the band
        above 5 kHz has lifted by less than decayHighsLift, no stroke's noise shows above
        2 kHz (see bringsAStrokesNoiseIntoTheHighs) and no stroke strikes into the decay (see
        strikesIntoTheDecay, given what the band below 150 Hz lifts). A kit sampled with its
        room, or a room's answer, swells back some 40 to 150 ms after the stroke, darker than
        the stroke and under it in every band, its level wavering as the room's modes ring, and
        a soft hat struck meanwhile does not end it; a new stroke, however soft, brings its noise
        up into the top of the highs, strikes its head and shell at once, or stands over that
        hit in the band it sounds in. */
    bool isInsideLastHitsDecay (const Lifts& lifts, const Lift& low) const;

    /** Whether the hit due now strikes a drum into a decay, as a ghost snare after a kick, a
        hat or a ride does: the spectrum from 150 Hz to 2 kHz has risen washedStrokeMidMargin
        over its threshold since the hit was detected, and the band below 150 Hz (`low`) has
        lifted by decayStrokeLowLift since its start. A stroke fills the mid bins at once, far
        over the trough they held a few frames before, and its shell thumps below 150 Hz within
        milliseconds, however far under the decaying hit it stays; a room builds its answer up
        over tens of milliseconds, each bin rising little from one frame to the next, and the
        low end it sends back swells as slowly. */
    bool strikesIntoTheDecay (const Lift& low) const { return pendingMidsRose && low.over (decayStrokeLowLift); }

    static constexpr float decayStrokeLowLift = 1.585f;    // 4 dB

    /** Whether the hit due now brings a stroke's noise into the highs of a decay: the spectrum
        above 2 kHz has risen clearly since it was detected, and the band above 5 kHz stands
        within 12 dB (highsEchoOfRecentPeak) of where it stood when the decaying hit was
        reported. A soft hat or shaker struck while a louder hat, cymbal or snare still rings
        hardly lifts that ring's highs, but its noise fills the bins between the ring's partials
        and stands near the ring's own level; a room answers darker and far under the sound it
        sends back, only raising what its own tail holds. */
    bool bringsAStrokesNoiseIntoTheHighs (const Lifts& lifts) const
    {
        return pendingHighsRose && lifts[2].since >= highsEchoOfRecentPeak * decayLevels[2];
    }

    /** Whether the hit due now is a note starting under the drums rather than a kick of this
        track: the whole signal saw it first, the spectrum above 2 kHz has shown no clear rise
        since it was detected, it adds a body below 150 Hz (see addsLow, at noteLowShare), it
        strikes no transient (see strikesATransient), and either a hit of this track that added
        mainly low sound and struck a clear transient (its kick, see strikesAClearTransient) was
        reported less than trackMemory ago, or what it brings above 2.4 kHz is a note's partials
        (see bringsPartialsIntoTheTop). A beater strikes a transient into the mids or the highs,
        and a track's kicks all sound alike: where its kicks strike one, a low rise without it is
        a bass note (or a chord's low notes) starting, its partials rising out of what the band
        already holds above them. Where the track's kicks are themselves pure low tones (an
        808's), or its clicking kick was never told apart, nothing in a kick's first milliseconds
        tells it from a dark bass note, and such a rise stays a hit; a bright note still gives
        itself away by its partials. A stroke struck with the note (a hat, a snare) brings its
        noise into the spectrum above 2 kHz, and stays a hit. */
    bool isNoteStartWithoutAStroke (const Lifts& lifts, const Lift& low, const Lift& mids, const Lift& top, float risingShare) const;

    /** Whether what a low rise brings above 2.4 kHz is a bright note's partials rather than a
        beater's noise: that band lifts by notePartialsTopLift, yet `risingShare` (see
        isTonalOnsetAlone) is under notePartialsShare. A synth bass's harmonics rise in a few
        narrow bins up there and fall away above a few kilohertz; a beater or a drum's shell
        that lifts the band that far spreads its noise over the bins up to the top, whether or
        not the kick clicks. */
    static bool bringsPartialsIntoTheTop (const Lift& top, float risingShare)
    {
        return top.over (notePartialsTopLift) && risingShare < notePartialsShare;
    }

    static constexpr float notePartialsTopLift = 1.78f;    // 5 dB
    static constexpr float notePartialsShare = 0.3f;

    /** Whether the hit due now is a tonal onset alone (a chord, a plucked string or a note starting
        under the drums) rather than a stroke: drums are struck on this track (a hit whose noise
        reached the highs, see strikesNoiseIntoTheHighs, was reported less than trackMemory
        ago), the whole signal or the mid band saw it first (not the highs, nor the spectrum
        alone), it adds no body below 150 Hz (that band lifts by less than tonalLowLift),
        nothing to the bands above 2.4 kHz and above 5 kHz (neither lifts by tonalHighsLift),
        and what it brings above 2 kHz is no broadband transient: either `risingShare` (the share
        of the spectrum's bins there rising by tonalBinRise dB over their troughs) is under
        tonalRisingShare, the bins from 2 to 6 kHz have shown no clear rise of their own since it was
        detected and the band from 300 Hz to 1.2 kHz lifts by less than tonalMidsLift, or fewer
        than silentHighsShare of the bins rise that far and that band lifts by less than tonalBodyLift.
        A stroke's noise, however dark the drum or soft the stroke, spreads over the bins
        between any partials above 2 kHz (a ghost snare under a ride's wash at least over those
        from 2 to 6 kHz, which the wash leaves thinner) and lifts the band where its transient
        shows, and a drum's shell thumps below 150 Hz; a chord's or a string's partials rise in
        a few narrow bins, or none up there at all, and leave the rest where it stood. A kick,
        an 808's falling tone among them, and a tom lift the low band and stay hits. */
    bool isTonalOnsetAlone (const Lifts& lifts, const Lift& low, const Lift& mids, const Lift& top, float risingShare) const;

    /** Whether the hit due now is a later string of a strum whose first string came with the
        last hit that struck noise into the highs (see strikesNoiseIntoTheHighs): it starts less
        than strumSpan after that hit, the envelopes rather than the spectrum alone saw it, the
        whole signal and the mid band lift by less than ringSwellLift, it adds no body below
        150 Hz (that band lifts by less than tonalLowLift), the band above 5 kHz lifts by less
        than decayHighsLift, and `risingShare` (see isTonalOnsetAlone) is under strumRisingShare.
        A strum's strings start one after another over some 60 ms, each bringing its partials in
        a few narrow bins while the stroke's noise still fills the rest; a stroke struck on that
        noise, however soft, lifts the highs or spreads its own noise over the bins, and a loud
        one lifts the whole signal or the mids far. */
    bool isStringOfAStrumUnderTheStroke (const Lifts& lifts, const Lift& low, float risingShare) const;

    static constexpr float strumRisingShare = 0.2f;

    /** Whether the hit due now adds nothing new soon after a stroke: it starts less than
        strumSpan after the last reported hit, the envelopes rather than the spectrum alone saw
        it, no band (the whole signal, the mid band, the band above 5 kHz, nor those below
        150 Hz, from 300 Hz to 1.2 kHz and above 2.4 kHz) lifts by soonAfterAStrokeLift over its
        highest in the half look-back before its start, and `risingShare` (see
        isTonalOnsetAlone) is under soonAfterAStrokeRisingShare. What rises that closely after
        a stroke without either (a strum's later strings, whatever drum came with the first and
        however bright the strings, or the band rippling under the drum's decay) only ripples
        what already sounds; a new stroke that soon stands out of the last one, lifting its band
        far, or spreads its noise over the bins above 2 kHz. */
    bool addsNothingNewSoonAfterAStroke (const Lifts& lifts, const Lift& low, const Lift& mids, const Lift& top,
                                         float risingShare) const;

    static constexpr float soonAfterAStrokeLift = 2.0f; // 6 dB
    static constexpr float soonAfterAStrokeRisingShare = 0.25f;

    /** Whether the hit being reported strikes noise into the highs, as a drum does and a chord
        does not: the band above 5 kHz lifts by tonalHighsLift and stands within noisyHighsOfWhole
        of the whole signal, and `risingShare` (see isTonalOnsetAlone) is at least
        tonalRisingShare. On a track where no drum is struck (a pad, a keys part), a chord's start
        is that track's onset, and stays one. */
    bool strikesNoiseIntoTheHighs (const Lifts& lifts, float risingShare) const;

    static constexpr float noisyHighsOfWhole = 0.1f;  // −20 dB

    static constexpr float tonalBinRise = 6.0f;       // dB
    static constexpr float tonalRisingShare = 0.35f;
    static constexpr float silentHighsShare = 0.05f;
    static constexpr float tonalLowLift = 1.26f;      // 2 dB
    static constexpr float tonalHighsLift = 1.5f;     // 3.5 dB
    static constexpr float tonalMidsLift = 1.585f;    // 4 dB
    static constexpr float tonalBodyLift = 3.0f;      // 9.5 dB

    /** Whether the hit due now lifts the whole signal, and what it adds below 150 Hz is at least
        `share` of what it adds to the whole signal. What already sounds (a bass under a hat) is
        not the hit's, and a snare's body rings above 150 Hz. */
    static bool addsLow (const Lifts& lifts, const Lift& low, float share)
    {
        const float whole = lifts[0].added();
        return whole > 0.0f && low.added() >= share * whole;
    }

    /** Whether a stroke's transient shows in the bands where a dark drum still strikes one: the
        band from 300 Hz to 1.2 kHz has lifted by noteMidsLift or the band above 2.4 kHz by
        noteTopLift since the hit's start. */
    static bool strikesATransient (const Lift& mids, const Lift& top) { return mids.over (noteMidsLift) || top.over (noteTopLift); }

    /** Whether a low hit strikes a clear transient, as a kick whose beater clicks does: the band
        from 300 Hz to 1.2 kHz lifts by kickClickMidsLift or the band above 2.4 kHz by
        kickClickTopLift. A pure low tone's first cycles lift those bands by a few decibels at
        most, however it is struck. */
    static bool strikesAClearTransient (const Lift& mids, const Lift& top)
    {
        return mids.over (kickClickMidsLift) || top.over (kickClickTopLift);
    }

    static constexpr float kickClickMidsLift = 3.98f;      // 12 dB
    static constexpr float kickClickTopLift = 10.0f;       // 20 dB
    static constexpr float noteMidsLift = 1.585f;          // 4 dB
    static constexpr float noteTopLift = 2.51f;            // 8 dB
    static constexpr float noteLowShare = 0.1f;            // −20 dB: a bass note's body, however bright its partials
    static constexpr float kickLowShare = 0.5f;            // −6 dB: a kick, mainly low

    /** Makes the hit being reported the one whose decay sounds now, unless it came softer into
        the decay of a louder one. */
    void noteDecayOfReportedHit();

    static constexpr float withinDecay = 0.708f;           // −3 dB
    static constexpr float decayHighsLift = 1.12f;         // 1 dB

    static constexpr float lateHighsOfRecentPeak = 0.708f; // −3 dB
    static constexpr float lateHighsOverReported = 2.0f;   // 6 dB

    static constexpr float ringSwellOfRecentPeak = 0.224f; // −13 dB
    static constexpr float ringSwellLift = 3.16f;          // 10 dB
    static constexpr float ringSwellHighsLift = 1.41f;     // 3 dB

    /** An envelope's highest value in the half look-back before the pending hit's start and
        since that start. */
    Lift liftSinceStart (const float* ring, int64_t index) const;

    /** The floor of a rise: the lowest envelope over the look-back, including now. */
    float lowestOverLookBack (const Watch& w, int64_t index) const;
    int64_t hitStart (const Watch& w, int64_t index) const;
    void beginHit (int watch, int64_t start, int64_t index);

    /** Notes what the spectrum watchers show of the pending hit, from the frame that detected
        it until it is reported: each flag, once raised, stays raised. */
    void notePendingRises (float s)
    {
        pendingSpectrumRose = pendingSpectrumRose || spectrumShowsNewEnergy (s);
        pendingLowerHighsRose = pendingLowerHighsRose || lowerHighsShowNewEnergy (s);
        pendingHighsRose = pendingHighsRose || risesClearly (spectralFlux, s);
        pendingMidsRose = pendingMidsRose || risesClearly (midFlux, s, washedStrokeMidMargin);
    }

    void clearPendingRises() { pendingSpectrumRose = pendingLowerHighsRose = pendingHighsRose = pendingMidsRose = false; }

    /** Whether either spectrum watcher showed new energy while the pending hit waited to be
        reported. A hit turned down leaves the spectrum's quiet time where it stood before, so a
        stroke struck just after a bass note's start is still seen, unless the spectrum saw that
        rise as well: its later frames would then come back as a hit of the spectrum's own. */
    bool spectrumSawThePendingHit() const { return pendingSpectrumRose || pendingHighsRose || pendingMidsRose; }
};
} // namespace pliven
