#pragma once

#include <array>
#include <cstdint>

namespace pliven
{
/** One step of a layer's pattern. Clearing a step writes the default-constructed value. */
struct Step
{
    uint8_t on = 0;
    uint8_t length = 1;   // note length in steps, 1..16
    uint8_t ratchet = 1;  // times the step sounds, 1..4
    float velocity = 0.8f; // 0.05..1
    int8_t pitch = 0;     // semitones, -24..24

    bool operator== (const Step&) const = default;
};

constexpr int maxSteps = 64;

using StepArray = std::array<Step, maxSteps>;

/** The step grid that all layers share. */
struct Pattern
{
    int32_t stepsPerBar = 16; // steps in one bar of 4 beats, 4..32
    int32_t length = 16;      // steps in use, 1..64

    bool operator== (const Pattern&) const = default;
};
} // namespace pliven
