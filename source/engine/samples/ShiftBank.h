#pragma once

#include "SampleData.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace pliven
{
/** A pitched loop or phrase (not a one-shot) of 64 frames to 30 s: what gets a bank. */
bool wantsShiftBank (const SampleData& sample) noexcept;

/** A tonal loop with a length in bars plays Slice on Auto warp: decided from the analysis when
    the sample is made, so nothing changes by itself when its bank arrives later (until then the
    Slice warp plays through Tones or Complex). */
void preferSliceForTonalLoops (SampleData& sample) noexcept;

/** The order the copies are rendered in: nearest transposition first (+1, -1, +2, -2 ... -7),
    the ones a musician reaches first. */
constexpr std::array<int, shiftBankSize - 1> shiftRenderOrder { 8, 6, 9, 5, 10, 4, 11, 3, 12, 2, 13, 1, 14, 0 };

/** The bank's copies are stereo unless the two channels agree on every seventh frame. */
bool wantsStereoBank (const SampleData& sample) noexcept;

/** The mono mix a mono bank renders. */
std::vector<float> monoMix (const SampleData& sample);

/** Copy `index` (index - 7 semitones) of the bank, time-aligned with the sample, in 16 bits at
    a scale of its own; null for index 7 or when cancelled. A mono bank renders `mono` (the
    sample's mono mix), a stereo bank (`mono` empty) both channels. Throws what the allocator
    throws. */
std::unique_ptr<TransposedCopy> renderShift (const SampleData& sample, const std::vector<float>& mono, int index,
                                             const std::atomic<bool>& cancelled);
} // namespace pliven
