#pragma once

#include "AnalyserDsp.h"

#include <cmath>
#include <cstdint>

namespace pliven
{
/** Finds hits (transients) one sample at a time: an 80 Hz high-pass, an attack/release
    envelope of its magnitude, a short and a long running peak, and a ring of recent envelope
    values from which the start of each hit is found. A hit is detected once its envelope has
    clearly risen above where it stood 8 ms earlier, above an absolute floor set by the
    sensitivity and above a share of the recent peak; its start is where the envelope last
    stood at or below a fifth of that rise.

    The hit is reported once its envelope has peaked (it falls by a tenth), at the latest half
    the look-back (4 ms) after detection, and never later than the look-back after its start:
    its strength is its peak against the long-term peak, so equal hits get equal strengths
    however steep their first samples are. Off-line users call finish() after the last sample
    to collect a hit detected in the final milliseconds.

    Fixed-size, allocation-free and lock-free: safe on the audio thread. prepare() must run
    before the first sample (it also resets). Non-finite input counts as silence. */
struct OnsetDetector
{
    static constexpr int ringSize = 1024;

    double rate = 48000.0;
    float previousInput = 0.0f;
    float highPassed = 0.0f;
    float highPassCoefficient = 0.99f;
    float envelope = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float shortPeak = 0.0f;
    float shortPeakDecay = 0.0f;
    float longPeak = 0.0f;
    float longPeakDecay = 0.0f;
    float envelopeRing[ringSize] = {};
    int64_t lastOnset = -1000000;
    int32_t lookBack = 240;
    int32_t refractory = 2400;
    int64_t pendingOnset = -1;   // start of a detected hit not yet reported, −1 none
    int64_t pendingDeadline = 0; // the latest index at which it is reported
    float pendingPeak = 0.0f;    // its highest envelope so far

    /** Stores the rate, derives the coefficients, look-back (8 ms, at most 1000 samples) and
        refractory time (45 ms), then resets. A rate that is not positive counts as 48000 Hz. */
    void prepare (double sampleRate);

    /** Clears the filters, envelope, peaks and ring; no onset is remembered. */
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

        const float a = std::abs (highPassed);
        const float c = a > envelope ? attackCoefficient : releaseCoefficient;
        envelope = a + (envelope - a) * c;
        if (envelope < 1.0e-30f)
            envelope = 0.0f;
        envelopeRing[index & (ringSize - 1)] = envelope;

        const float delayed = envelopeRing[(index - lookBack) & (ringSize - 1)];

        shortPeak = shortPeak * shortPeakDecay;
        if (shortPeak < envelope) shortPeak = envelope;
        if (shortPeak < 1.0e-30f) shortPeak = 0.0f;
        longPeak = longPeak * longPeakDecay;
        if (longPeak < envelope) longPeak = envelope;
        if (longPeak < 1.0e-30f) longPeak = 0.0f;

        if (pendingOnset >= 0)
        {
            if (envelope > pendingPeak)
                pendingPeak = envelope;
            if (index >= pendingDeadline || envelope < 0.9f * pendingPeak)
                return finish (onset, strength);
            return false;
        }

        if (index - lastOnset <= refractory)
            return false;

        const float r = sensitivity >= 0.0f ? (sensitivity <= 1.0f ? sensitivity : 1.0f) : 0.0f;
        const float s = 1.0f - r;
        // The two relative tests are cheap, so they run before the absolute floor's exp().
        if (! (envelope > (1.5f + 2.0f * s) * delayed + 0.00001f))
            return false;
        if (! (envelope > (0.04f + 0.25f * s) * shortPeak))
            return false;
        if (! (envelope > absoluteFloor (s)))
            return false;

        beginHit (index);
        if (index >= pendingDeadline)
            return finish (onset, strength);
        return false;
    }

    /** Reports a detected hit that is still waiting for its peak, as at the end of the input.
        Returns false when there is none. */
    bool finish (int64_t& onset, float& strength);

    /** The absolute level an envelope must exceed: −18 dBFS at sensitivity 0, −50 dBFS at 1
        (s is one minus the sensitivity). */
    static inline float absoluteFloor (float s)
    {
        return std::exp ((32.0f * s - 50.0f) * 0.11512925f); // 10^(dB / 20)
    }

private:
    void beginHit (int64_t index);
};
} // namespace pliven
