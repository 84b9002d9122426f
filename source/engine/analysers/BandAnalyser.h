#pragma once

#include "AnalyserDsp.h"

#include <cmath>
#include <cstdint>

namespace pliven
{
/** Tells whether a hit was mainly low (kick), mid (snare) or high (hat): three filter bands
    whose leaky energies are logged every 2 ms into a short ring, so that a hit's rise in each
    band can be measured against the energies from just before it began.

    Fixed-size, allocation-free and lock-free: safe on the audio thread. prepare() must run
    before the first sample (it also resets). Non-finite input counts as silence. */
struct BandAnalyser
{
    struct Energies
    {
        float low = 0.0f, mid = 0.0f, high = 0.0f;
    };

    static constexpr int historySize = 64;

    Energies history[historySize] = {};
    int32_t historyIndex = 0;
    int32_t hop = 96;
    int32_t hopCounter = 0;
    int32_t lookBack = 192;
    float filterState[8] = {}; // 180 Hz ×2, 300 Hz ×2, 3000 Hz ×2, 5000 Hz ×2
    float coefficient180 = 0.02f, coefficient300 = 0.04f, coefficient3000 = 0.3f, coefficient5000 = 0.5f;
    double lowEnergy = 0.0, midEnergy = 0.0, highEnergy = 0.0;
    double energyDecay = 0.998;

    /** Derives the filter coefficients, the 2 ms hop and the 4 ms look-back for the rate, then
        resets. A rate that is not positive counts as 48000 Hz. */
    void prepare (double sampleRate);

    /** Clears filters, energies and history. */
    void reset();

    /** Feeds one sample. */
    inline void push (float sample)
    {
        float x = analyserDsp::saneSample (sample);
        if (std::abs (x) < 1.0e-30f)
            x = 0.0f;

        float* s = filterState;
        // Low: two one-pole low-passes at 180 Hz.
        s[0] += (x - s[0]) * coefficient180;
        s[1] += (s[0] - s[1]) * coefficient180;
        const float low = s[1];
        // Mid: two one-pole high-passes at 300 Hz, then two one-pole low-passes at 3 kHz.
        s[2] += (x - s[2]) * coefficient300;
        const float h1 = x - s[2];
        s[3] += (h1 - s[3]) * coefficient300;
        const float h2 = h1 - s[3];
        s[4] += (h2 - s[4]) * coefficient3000;
        s[5] += (s[4] - s[5]) * coefficient3000;
        const float mid = s[5];
        // High: two one-pole high-passes at 5 kHz.
        s[6] += (x - s[6]) * coefficient5000;
        const float g1 = x - s[6];
        s[7] += (g1 - s[7]) * coefficient5000;
        const float high = g1 - s[7];

        lowEnergy = (double) low * low + energyDecay * lowEnergy;
        midEnergy = (double) mid * mid + energyDecay * midEnergy;
        highEnergy = (double) high * high + energyDecay * highEnergy;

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
