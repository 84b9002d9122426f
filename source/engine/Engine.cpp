/*
 * Delays the incoming track through a stereo ring so analysis can run ahead of what is heard.
 * prepare sizes the ring for the rate and mode, then clears it via reset. Each render writes the
 * block at the clock and reads it back latency samples earlier.
 */
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
int Engine::prepare (double rate, int, bool instrument)
{
    // A rate that is not positive, including NaN, falls back to 48000.
    if (! (rate > 0.0))
        rate = 48000.0;
    sampleRate = rate;
    isInstrument = instrument;

    double seconds = 0.2;
    if (instrument)
        latency = 0;
    else
    {
        // Effects get 80 ms of delay, which is 3840 samples at 48 kHz. Instruments run with none
        // and a 0.2-second ring.
        latency = (int32_t) std::lround (0.08 * rate);
        seconds = rate > 100000.0 ? 20.0 : 40.0;
    }

    // At 48 kHz: 1,920,000 + 15,360 + 4,096 = 1,939,456, rounded up to 2,097,152. A power of two
    // lets ringMask replace a modulo.
    const auto needed = (uint64_t) (rate * seconds) + 4 * (uint64_t) latency + 4096;
    uint64_t length = 1;
    while (length < needed)
        length <<= 1;
    guideRingL.assign (length, 0.0f);
    guideRingR.assign (length, 0.0f);
    ringMask = length - 1;
    return reset();
}

int Engine::reset()
{
    std::fill (guideRingL.begin(), guideRingL.end(), 0.0f);
    std::fill (guideRingR.begin(), guideRingR.end(), 0.0f);
    clock = 0;
    return 0;
}

void Engine::render (const float* inL, const float* inR, const float*, const float*,
                     float* outL, float* outR, int n)
{
    if (n < 1 || guideRingL.empty())
        return;
    // A mono input feeds both channels. With no input at all, silence is written.
    if (inR == nullptr)
        inR = inL;

    const int64_t first = clock;
    for (int i = 0; i < n; ++i)
    {
        const auto at = (uint64_t) (first + i) & ringMask;
        guideRingL[at] = inL != nullptr ? inL[i] : 0.0f;
        guideRingR[at] = inR != nullptr ? inR[i] : 0.0f;
    }
    clock += n;

    // The track comes out latency samples late, so a hit is heard after it has been analysed.
    for (int i = 0; i < n; ++i)
    {
        // Before latency samples have been written, the index wraps through the mask into the
        // cleared ring, so the output starts silent.
        const auto at = (uint64_t) (first + i - latency) & ringMask;
        outL[i] = guideRingL[at];
        if (outR != nullptr)
            outR[i] = guideRingR[at];
    }
}
} // namespace pliven
