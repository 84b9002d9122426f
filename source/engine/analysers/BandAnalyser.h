#pragma once

#include "AnalyserDsp.h"

#include <cmath>
#include <cstdint>

namespace pliven
{
/** Tells whether a hit was mainly low (kick), mid (snare, clap) or high (hat, ride, shaker):
    three bands bounded in hertz, so that the same hit gets the same band at any sample rate,
    whose leaky energies are logged every 2 ms into a short ring. A hit's rise in each band is
    measured against the energies from just before it began.

    The bands: low below 150 Hz (the kick's fundamental); mid from 150 Hz to 5 kHz (a snare's
    body and most of its noise, a clap); high from 5 kHz to 14 kHz (cymbals and shakers). Each
    edge is a fourth-order slope, and the high band ends below the Nyquist frequency of the
    lowest common rate, so a hit's share of each band does not move with the rate.

    Fixed-size, allocation-free and lock-free: safe on the audio thread. prepare() must run
    before the first sample (it also resets). Non-finite input counts as silence. */
struct BandAnalyser
{
    struct Energies
    {
        float low = 0.0f, mid = 0.0f, high = 0.0f;
    };

    static constexpr int historySize = 64;
    static constexpr double lowTop = 150.0, midTop = 5000.0, highTop = 14000.0;

    using Biquad = analyserDsp::Biquad;

    Energies history[historySize] = {};
    int32_t historyIndex = 0;
    int32_t hop = 96;
    int32_t hopCounter = 0;
    int32_t lookBack = 192;
    Biquad lowPass[2];       // below lowTop
    Biquad midHighPass[2];   // above lowTop
    Biquad midLowPass[2];    // below midTop
    Biquad highHighPass[2];  // above midTop
    Biquad highLowPass;      // below highTop
    double lowEnergy = 0.0, midEnergy = 0.0, highEnergy = 0.0;
    double energyDecay = 0.998;

    /** Derives the filters, the 2 ms hop and the 4 ms look-back for the rate, then resets. A
        rate that is not positive counts as 48000 Hz. */
    void prepare (double sampleRate);

    /** Clears filters, energies and history. */
    void reset();

    /** Feeds one sample. */
    inline void push (float sample)
    {
        const double x = analyserDsp::saneSample (sample);

        const double low = lowPass[1].process (lowPass[0].process (x));
        const double mid = midLowPass[1].process (midLowPass[0].process (midHighPass[1].process (midHighPass[0].process (x))));
        const double high = highLowPass.process (highHighPass[1].process (highHighPass[0].process (x)));

        lowEnergy = low * low + energyDecay * lowEnergy;
        midEnergy = mid * mid + energyDecay * midEnergy;
        highEnergy = high * high + energyDecay * highEnergy;

        if (++hopCounter >= hop)
        {
            hopCounter = 0;
            flushTinyValues();
            history[historyIndex] = { (float) lowEnergy, (float) midEnergy, (float) highEnergy };
            historyIndex = (historyIndex + 1) & (historySize - 1);
        }
    }

    /** The band of a hit that began `samplesAgo` samples before the latest pushed sample:
        1 low, 2 mid, 3 high. A negative samplesAgo counts as 0. */
    int classify (int samplesAgo) const;

private:
    void flushTinyValues();
};
} // namespace pliven
