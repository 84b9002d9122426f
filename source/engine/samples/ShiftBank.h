#pragma once

#include "SampleData.h"

#include <atomic>
#include <functional>
#include <vector>

namespace pliven
{
/** How building a sample's pitch-shift bank ended. */
enum class ShiftBankOutcome
{
    built,      // the fourteen copies are in the sample
    notWanted,  // a one-shot, an unpitched sample, or shorter than 64 frames or longer than 30 s
    failed,     // out of memory or no thread could be started: the sample plays without a bank
    cancelled   // the caller gave up on the load
};

/** A pitched loop or phrase (not a one-shot) of 64 frames to 30 s: what gets a bank. */
bool wantsShiftBank (const SampleData& sample) noexcept;

/** True once the sample holds its copies. */
bool hasShiftBank (const SampleData& sample) noexcept;

/** Gives a pitched loop or phrase (not a one-shot, 64 frames to 30 s) fourteen copies
    transposed by -7..+7 semitones, time-aligned with it, as 16-bit values with one scale; a
    tonal loop with a length in bars then defaults to the Slice warp. The copies are rendered a
    few at a time on threads of their own and each is turned into 16 bits as soon as it is
    done, so at most a few float copies exist at once. `cancelled` is asked every few
    milliseconds while the copies render; once it says yes, building stops soon after. Never
    throws; on anything but `built` the sample keeps no bank. */
ShiftBankOutcome buildShiftBank (SampleData& sample, const std::function<bool()>& cancelled = {});

/** One rendered copy of the bank: `frames` values per channel; `right` is empty for a mono bank. */
struct ShiftCopy
{
    std::vector<float> left, right;
};

/** Copy `index` (index - 7 semitones) of the bank, time-aligned with the sample; empty for
    index 7 or when cancelled. A mono bank renders the sample's mono mix, given as `mono`
    (empty for a stereo bank). Throws what the allocator throws. */
ShiftCopy renderShift (const SampleData& sample, const std::vector<float>& mono, int index,
                       const std::atomic<bool>& cancelled);
} // namespace pliven
