#pragma once

#include <vector>

namespace pliven
{
/** Entries per zero crossing, zero crossings covered, and the size of the windowed-sinc table
    (two trailing zeros so that entry i + 1 is always readable). */
constexpr int sincTableResolution = 256;
constexpr int sincTableCrossings = 16;
constexpr int sincTableSize = sincTableResolution * sincTableCrossings + 2; // 4098

/** The Kaiser-windowed (beta 9) sinc over 16 zero crossings, 256 entries per crossing.
    Built once on first use (thread-safe) and kept until the module unloads. */
const float* sincTable();

/** Band-limited off-line conversion of one channel from fromRate to toRate, for load time.
    Replaces `output` with max(1, floor(count * toRate / fromRate)) samples; equal rates copy,
    count <= 0 gives an empty output. The kernel is normalised by its weight sum, so DC keeps
    unity gain right up to both ends. Throws std::bad_alloc when the output cannot be held. */
void resampleChannel (const float* input, int count, double fromRate, double toRate,
                      std::vector<float>& output);
} // namespace pliven
