/*
 * Detects and reports drum hits sample by sample. prepare() turns the sample rate into filter
 * designs, follower coefficients and time limits in samples, then reset() clears every filter,
 * envelope and ring. The header's process() opens a pending hit through beginHit(), and finish()
 * measures how far each band rose around that hit's start, runs the drop checks over those lifts,
 * and either reports the hit or leaves the spectrum's quiet time as it stood. prepare() must run
 * first; finish() does nothing unless a hit is pending.
 */
#include "OnsetDetector.h"

#include <algorithm>
#include <iterator>

namespace pliven
{
void OnsetDetector::prepare (double sampleRate)
{
    // A zero, negative or non-finite rate falls back to 48 kHz, so every coefficient and limit
    // below stays finite.
    rate = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : 48000.0;
    constexpr double twoPi = 6.283185307179586;
    // One-pole poles of exp(−1/(seconds·rate)): at 48 kHz the 0.5 ms attack gives exp(−1/24) ≈
    // 0.959, the 15 ms release exp(−1/720) ≈ 0.9986, and the 80 Hz high-pass about 0.9896.
    highPassCoefficient = (float) std::exp (-twoPi * 80.0 / rate);
    attackCoefficient = (float) std::exp (-1.0 / (0.0005 * rate));
    releaseCoefficient = (float) std::exp (-1.0 / (0.015 * rate));
    shortPeakDecay = (float) std::exp (-1.0 / (0.35 * rate));
    longPeakDecay = (float) std::exp (-1.0 / (2.5 * rate));
    // Each pair shares one design, and cascading two identical biquads gives the fourth-order
    // slopes; assigning the designs also overwrites filter state, which reset() then clears.
    midFilters[0] = midFilters[1] = Biquad::highPass (midLow, rate);
    midFilters[2] = midFilters[3] = Biquad::lowPass (midHigh, rate);
    highFilters[0] = highFilters[1] = Biquad::highPass (highLow, rate);
    strokeMidsFilters[0] = strokeMidsFilters[1] = Biquad::highPass (strokeMidsLow, rate);
    strokeMidsFilters[2] = strokeMidsFilters[3] = Biquad::lowPass (strokeMidsHigh, rate);
    strokeTopFilters[0] = strokeTopFilters[1] = Biquad::highPass (strokeTopLow, rate);
    lowEndFilters[0] = lowEndFilters[1] = Biquad::lowPass (lowEndHigh, rate);
    // 8 ms is 384 samples at 48 kHz. A hit is reported at most a look-back after its start and the
    // ring is read back to two look-backs before that start, so at most three look-backs (3000
    // samples) must stay in the 4096-sample ring.
    lookBack = (int32_t) std::min (1000.0, std::trunc (0.008 * rate));
    // The 1e9 caps keep each truncated count inside int32 at any rate.
    refractory = (int32_t) std::min (1.0e9, std::trunc (0.045 * rate));
    mergeWindow = (int32_t) std::min (1.0e9, std::trunc (0.010 * rate));
    swellLimit = (int32_t) std::min (1.0e9, std::trunc (0.025 * rate));
    echoLimit = (int32_t) std::min (1.0e9, std::trunc (0.1 * rate));
    youngRingLimit = (int32_t) std::min (1.0e9, std::trunc (0.12 * rate));
    decayLimit = (int32_t) std::min (1.0e9, std::trunc (0.2 * rate));
    trackMemory = (int64_t) std::trunc (4.0 * rate);
    strumSpan = (int32_t) std::min (1.0e9, std::trunc (0.07 * rate));
    spectralFlux.prepare (rate);
    midFlux.prepare (rate, midFluxLow, midFluxHigh, midFluxFrameSeconds);
    reset();
}

void OnsetDetector::reset()
{
    previousInput = 0.0f;
    highPassed = 0.0f;
    envelope = 0.0f;
    for (auto& f : midFilters)
        f.clear();
    for (auto& f : highFilters)
        f.clear();
    for (auto& f : strokeMidsFilters)
        f.clear();
    for (auto& f : strokeTopFilters)
        f.clear();
    for (auto& f : lowEndFilters)
        f.clear();
    strokeMids = BandEnvelope {};
    strokeTop = BandEnvelope {};
    lowEnd = BandEnvelope {};
    for (auto& w : watches)
        w = Watch {};
    spectralFlux.reset();
    midFlux.reset();
    // Sentinels far in the past make every distance from an earlier event exceed its limit, so no
    // quiet time, decay or track memory applies to the first samples.
    lastFluxDetection = -1000000000;
    lastEarlySpectrum = -1000000000;
    lastOnset = -1000000000;
    newestIndex = -1;
    lastStart = -1000000000;
    // −1 means nothing is pending; finish() returns false at once on it.
    pendingOnset = -1;
    pendingDeadline = 0;
    pendingPeak = 0.0f;
    pendingWatch = 0;
    pendingSpectrumOnly = false;
    pendingQuietBefore = -1000000000;
    clearPendingRises();
    pendingUnderThreshold = false;
    swellUntil = -1;
    swellPeak = 0.0f;
    swellWatch = 0;
    reportedLevel = 0.0f;
    reportedHighs = 0.0f;
    decayStart = -1000000000;
    lastStruckLowHit = -1000000000;
    lastNoisyStroke = -1000000000;
    std::fill (std::begin (decayLevels), std::end (decayLevels), 0.0f);
}

float OnsetDetector::lowestOverLookBack (const Watch& w, int64_t index) const
{
    // Starts from the current envelope, so the result is never above it; the mask wraps each index
    // into the power-of-two ring.
    float lowest = w.envelope;
    for (int64_t k = 1; k <= lookBack; ++k)
        lowest = std::min (lowest, w.ring[(index - k) & (ringSize - 1)]);
    return lowest;
}

int64_t OnsetDetector::hitStart (const Watch& w, int64_t index) const
{
    constexpr int64_t mask = ringSize - 1;

    const float floor = lowestOverLookBack (w, index);

    // The hit began where the envelope last stood at or below a fifth of its rise.
    const float threshold = floor + 0.2f * (w.envelope - floor);
    // Example: floor 0.1 and envelope 0.6 give a threshold of 0.2, so the start is the newest
    // earlier sample at or below 0.2; with none, the start is a full look-back ago.
    for (int64_t k = 1; k <= lookBack; ++k)
        if (w.ring[(index - k) & mask] <= threshold)
            return index - k;
    return index - lookBack;
}

void OnsetDetector::beginHit (int watch, int64_t start, int64_t index)
{
    lastOnset = index;
    lastFluxDetection = index; // one hit: the spectrum must not report it again
    pendingOnset = start;
    pendingWatch = watch;
    pendingPeak = watches[watch].envelope;
    // With lookBack 384, detection at 1000 and start 900 give min(1192, 1284) = 1192; start 700
    // gives 1084. When the start already lies a look-back back, the deadline is due at once.
    pendingDeadline = std::min<int64_t> (index + lookBack / 2, start + lookBack);
}

OnsetDetector::Lift OnsetDetector::liftSinceStart (const float* ring, int64_t index) const
{
    constexpr int64_t mask = ringSize - 1;
    Lift lift;
    // Both maxima start at zero, so a band silent before the start makes over() true for any
    // positive level since.
    for (int64_t k = pendingOnset - lookBack / 2; k < pendingOnset; ++k)
        lift.before = std::max (lift.before, ring[k & mask]);
    for (int64_t k = pendingOnset; k <= index; ++k)
        lift.since = std::max (lift.since, ring[k & mask]);
    return lift;
}

bool OnsetDetector::liftedOverTheFrame (int64_t index, float s) const
{
    const auto& whole = watches[0];
    // Compares the whole signal with where it stood one mid-band frame ago, when the frame being
    // judged began.
    return risesClearly (midFlux, s, framedStrokeMidMargin) && lastHitsBurstsAreOver (index)
           && whole.envelope > bandRiseWithWhole * whole.ring[(index - midFlux.frameSize()) & (ringSize - 1)];
}

bool OnsetDetector::takesSpectrumAloneHit (int found, int64_t index, int64_t quietBefore)
{
    // A detection within the quiet time of an earlier deferred one is being judged again; after
    // half a look-back that second chance has expired.
    const bool judgedAgain = index - lastEarlySpectrum <= refractory;
    if (judgedAgain && index - lastEarlySpectrum > lookBack / 2)
        return false;
    if (riseOf (watches[found], index) < spectrumAloneRise)
    {
        judgeAgainLater (index, quietBefore);
        return false;
    }
    // A first judgement needs only the strongest envelope's rise; a second one also needs the band
    // above 5 kHz to have risen.
    return ! judgedAgain || riseOf (watches[2], index) >= spectrumAloneRise;
}

void OnsetDetector::judgeAgainLater (int64_t index, int64_t quietBefore)
{
    // Restoring the earlier quiet time lets the following frames detect again; the anchor moves
    // only once the last one's quiet time is over, so repeated deferrals share one half-look-back
    // window.
    lastFluxDetection = quietBefore;
    if (index - lastEarlySpectrum > refractory)
        lastEarlySpectrum = index;
}

bool OnsetDetector::liftsNoBand (const Lifts& lifts) const
{
    // An envelope that detected anything since this hit was detected counts as lifted too.
    for (int w = 0; w < numEnvelopes; ++w)
        if (watches[w].lastDetection >= lastOnset || lifts[w].over (spectrumStrokeLift))
            return false;
    return true;
}

bool OnsetDetector::isHighsReflection (const Lifts& lifts) const
{
    const auto& highs = watches[2];
    return pendingSpectrumOnly && ! pendingLowerHighsRose && highs.envelope < highsEchoOfRecentPeak * highs.shortPeak
           && ! lifts[2].over (reflectionHighsLift) && ! lifts[1].over (bandRiseWithWhole);
}

bool OnsetDetector::isLaterBurstOfLastStroke (const Lifts& lifts) const
{
    // Two look-backs before the start, so the reference precedes the stroke's own rise.
    const float wholeBefore = watches[0].ring[(pendingOnset - 2 * lookBack) & (ringSize - 1)];
    return pendingSpectrumOnly && pendingOnset - lastStart <= refractory + mergeWindow
           && lifts[0].since < laterBurstFall * wholeBefore && ! lifts[2].over (reflectionHighsLift);
}

bool OnsetDetector::isRingSwell (const Lifts& lifts) const
{
    // Any new energy in either spectrum, or a whole signal near its recent peak, rules out a ring
    // swell before the lifts are checked.
    if (pendingSpectrumRose || watches[0].envelope >= ringSwellOfRecentPeak * watches[0].shortPeak)
        return false;
    for (const Lift& lift : lifts)
        if (lift.over (ringSwellLift))
            return false;
    return ! lifts[2].over (ringSwellHighsLift) || isRattleOfTheRing (lifts);
}

bool OnsetDetector::isRattleOfTheRing (const Lifts& lifts) const
{
    const auto& highs = watches[2];
    return highs.envelope < rattleOfRecentHighs * highs.shortPeak && ! lifts[1].over (bandRiseWithWhole);
}

bool OnsetDetector::isLateHighsOfLastStroke (const Lifts& lifts) const
{
    const auto& highs = watches[2];
    return pendingOnset - lastStart <= swellLimit && watches[0].envelope <= lateHighsOverReported * reportedLevel
           && highs.envelope >= lateHighsOfRecentPeak * highs.shortPeak && ! lifts[0].over (bandRiseWithWhole)
           && ! lifts[1].over (bandRiseWithWhole) && ! lifts[2].over (ringSwellLift);
}

bool OnsetDetector::isInsideLastHitsDecay (const Lifts& lifts, const Lift& low) const
{
    // Past the decay limit, or with bright noise or a struck drum, the decay cannot explain the
    // hit.
    if (pendingOnset - decayStart > decayLimit || lifts[2].over (decayHighsLift) || bringsAStrokesNoiseIntoTheHighs (lifts)
        || strikesIntoTheDecay (low))
        return false;
    for (int w = 0; w < numEnvelopes; ++w)
        if (lifts[w].since >= withinDecay * decayLevels[w])
            return false;
    return true;
}

bool OnsetDetector::isNoteStartWithoutAStroke (const Lifts& lifts, const Lift& low, const Lift& mids, const Lift& top,
                                               float risingShare) const
{
    return pendingWatch == 0 && ! pendingSpectrumOnly && ! pendingHighsRose && addsLow (lifts, low, noteLowShare)
           && ! strikesATransient (mids, top)
           && (pendingOnset - lastStruckLowHit <= trackMemory || bringsPartialsIntoTheTop (top, risingShare));
}

bool OnsetDetector::isTonalOnsetAlone (const Lifts& lifts, const Lift& low, const Lift& mids, const Lift& top, float risingShare) const
{
    if (pendingOnset - lastNoisyStroke > trackMemory || pendingWatch == 2 || pendingSpectrumOnly || low.over (tonalLowLift)
        || lifts[2].over (tonalHighsLift) || top.over (tonalHighsLift))
        return false;
    return (risingShare < tonalRisingShare && ! pendingLowerHighsRose && ! mids.over (tonalMidsLift))
           || (risingShare < silentHighsShare && ! mids.over (tonalBodyLift));
}

bool OnsetDetector::isStringOfAStrumUnderTheStroke (const Lifts& lifts, const Lift& low, float risingShare) const
{
    return pendingOnset - lastNoisyStroke <= strumSpan && ! pendingSpectrumOnly && ! lifts[0].over (ringSwellLift)
           && ! lifts[1].over (ringSwellLift) && ! low.over (tonalLowLift)
           && ! lifts[2].over (decayHighsLift) && risingShare < strumRisingShare;
}

bool OnsetDetector::addsNothingNewSoonAfterAStroke (const Lifts& lifts, const Lift& low, const Lift& mids, const Lift& top,
                                                    float risingShare) const
{
    if (pendingOnset - lastStart >= strumSpan || pendingSpectrumOnly || risingShare >= soonAfterAStrokeRisingShare)
        return false;
    for (const Lift& lift : { lifts[0], lifts[1], lifts[2], low, mids, top })
        if (lift.over (soonAfterAStrokeLift))
            return false;
    return true;
}

bool OnsetDetector::strikesNoiseIntoTheHighs (const Lifts& lifts, float risingShare) const
{
    return lifts[2].over (tonalHighsLift) && watches[2].envelope >= noisyHighsOfWhole * watches[0].envelope
           && risingShare >= tonalRisingShare;
}

void OnsetDetector::noteDecayOfReportedHit()
{
    // A softer hit arriving inside a live decay keeps the older, louder decay as the reference.
    if (pendingOnset - decayStart <= decayLimit && watches[0].envelope < decayLevels[0])
        return;
    decayStart = pendingOnset;
    for (int w = 0; w < numEnvelopes; ++w)
        decayLevels[w] = watches[w].envelope;
}

bool OnsetDetector::finish (int64_t& onset, float& strength)
{
    if (pendingOnset < 0)
        return false;
    Lifts lifts;
    // Every lift is measured up to the newest sample, the one that made the hit due.
    for (int w = 0; w < numEnvelopes; ++w)
        lifts[w] = liftSinceStart (watches[w].ring, newestIndex);
    const Lift lowEndLift = liftSinceStart (lowEnd.ring, newestIndex), strokeMidsLift = liftSinceStart (strokeMids.ring, newestIndex),
               strokeTopLift = liftSinceStart (strokeTop.ring, newestIndex);
    const bool liftedNoBand = pendingSpectrumOnly && liftsNoBand (lifts);
    // Read once from the frame now current and shared by every check that uses it.
    const float risingShare = spectralFlux.shareOfBinsRisingBy (tonalBinRise);
    // The checks short-circuit in this order; any one that holds drops the hit without reporting
    // it.
    if (liftedNoBand || isHighsReflection (lifts) || isLaterBurstOfLastStroke (lifts) || isRingSwell (lifts)
        || isLateHighsOfLastStroke (lifts) || isInsideLastHitsDecay (lifts, lowEndLift)
        || isNoteStartWithoutAStroke (lifts, lowEndLift, strokeMidsLift, strokeTopLift, risingShare)
        || isTonalOnsetAlone (lifts, lowEndLift, strokeMidsLift, strokeTopLift, risingShare)
        || isStringOfAStrumUnderTheStroke (lifts, lowEndLift, risingShare)
        || addsNothingNewSoonAfterAStroke (lifts, lowEndLift, strokeMidsLift, strokeTopLift, risingShare))
    {
        // What lifted no band, or only a softer stroke's frame showed, may have come a frame
        // before the stroke clears the threshold: the spectrum still judges the frames that follow.
        // So it does after what the spectrum saw nothing of: that is no hit to stay quiet after.
        if (liftedNoBand || pendingUnderThreshold || ! spectrumSawThePendingHit())
            lastFluxDetection = pendingQuietBefore;
        // Outputs stay untouched on a drop.
        pendingOnset = -1;
        return false;
    }
    onset = pendingOnset;
    const float longPeak = watches[pendingWatch].longPeak;
    // Example: a pending peak of 0.3 against a long-term peak of 0.6 gives 0.5; 0.02 clamps up to
    // 0.1; a zero long-term peak reports full strength.
    strength = longPeak > 0.0f ? std::clamp (pendingPeak / longPeak, 0.1f, 1.0f) : 1.0f;
    lastStart = pendingOnset;
    reportedLevel = watches[0].envelope;
    reportedHighs = watches[2].envelope;
    noteDecayOfReportedHit();
    // Remembers this track's clicking kicks and noisy strokes for the note and tonal checks of
    // later hits, within trackMemory.
    if (addsLow (lifts, lowEndLift, kickLowShare) && strikesAClearTransient (strokeMidsLift, strokeTopLift))
        lastStruckLowHit = pendingOnset;
    if (strikesNoiseIntoTheHighs (lifts, risingShare))
        lastNoisyStroke = pendingOnset;
    // Opens the swell window process() checks next: until the envelope falls a tenth below its
    // peak or the swell limit passes, detections belong to this hit.
    swellWatch = pendingWatch;
    swellPeak = pendingPeak;
    swellUntil = pendingOnset + swellLimit;
    pendingOnset = -1;
    return true;
}
} // namespace pliven
