#pragma once

#include <cstdint>

namespace pliven
{
/** The FILL segment being played (or fading out). */
struct FillState
{
    bool active = false;       // the operation is not DRY
    uint8_t op = 0;
    float a = 0.0f, b = 0.0f;
    int64_t start = 0;         // output time the segment began
    int64_t length = 1;        // samples, at least 1
    int64_t segmentId = 0;
    float amount = 1.0f;
    double shiftPhase = 0.0;
    double samplesPerBeat = 24000.0;
    double samplesPerBar = 96000.0;
    float filter[4] = {};      // left s1, s2, right s1, s2
    float gateGain = 1.0f;
};
} // namespace pliven
