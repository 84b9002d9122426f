#pragma once

#include <cstdint>
#include <vector>

namespace pliven
{
/** The real-time engine: one fixed-size object constructed in place inside the processor.
    Only prepare allocates; render takes no lock and allocates nothing. */
class Engine
{
public:
    Engine() = default;

    /** Sizes the input history for the rate and sets the latency (effect: 0.08 s; instrument: none).
        A rate that is not positive counts as 48000 Hz. Returns what reset returns. */
    int prepare (double rate, int maxBlockSize, bool instrument);

    /** Clears every clock, ring and voice; returns the previous count of stale voices. */
    int reset();

    /** Renders n output samples. Input and output may share memory: the whole input is taken
        into the history before the first output sample is written. */
    void render (const float* inL, const float* inR, const float* sideL, const float* sideR,
                 float* outL, float* outR, int n);

    double sampleRate = 48000.0;
    int32_t latency = 3840;
    bool isInstrument = false;

private:
    std::vector<float> guideRingL, guideRingR;
    uint64_t ringMask = 0;
    int64_t clock = 0;
};
} // namespace pliven
