#pragma once

#include <array>
#include <cstdint>

namespace pliven
{
/** One segment of the FILL program. What a and b mean depends on the operation; they are stored unclamped. */
struct FillSegment
{
    uint8_t op = 0; // 0 DRY .. 11 GLITCH
    float a = 0.0f;
    float b = 0.0f;

    bool operator== (const FillSegment&) const = default;
};

enum FillOp : uint8_t
{
    fillDry, fillStutter, fillReverse, fillPitchRamp, fillOctave, fillReNote,
    fillChop, fillTapeStop, fillGate, fillFilter, fillHalfTime, fillGlitch
};

constexpr int maxFillSegments = 16;

/** The FILL mode's program: the first count segments make up the fill. */
struct FillProgram
{
    int32_t count = 4; // 1..16
    std::array<FillSegment, maxFillSegments> segments {};

    bool operator== (const FillProgram&) const = default;
};
} // namespace pliven
