#pragma once

#include "SampleData.h"

#include <vector>

namespace pliven
{
/** Most slice points a region is cut into (the start included). */
constexpr int maxSlices = 128;

/** Slice start frames at the transients of the region startFrame..endFrame, found with the
    onset detector at the given sensitivity (0..1). Begins with the (clamped) region start,
    rises strictly, at most 128 entries; hits closer than 40 ms to the start or to the previous
    slice are dropped, and each slice moves back onto a zero crossing within 1 ms. */
std::vector<int32_t> detectSlices (const SampleData& sample, int startFrame, int endFrame, float sensitivity);

/** Equal slices: regionBeats / stepBeats of them (at least 1, at most 128) from startFrame to
    endFrame. */
std::vector<int32_t> gridSlices (int startFrame, int endFrame, double regionBeats, double stepBeats);
} // namespace pliven
