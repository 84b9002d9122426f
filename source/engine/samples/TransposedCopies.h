#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace pliven
{
/** Transposed copies in the pitch-shift bank: -7..+7 semitones, index 7 (no shift) stays empty. */
constexpr int shiftBankSize = 15;

/** One transposed copy of a sample, time-aligned with it: `frames` frames of 16-bit values,
    interleaved left/right when stereo, and the scale that turns a value back into a float.
    Never changed once it is in a bank. */
struct TransposedCopy
{
    std::vector<int16_t> values;
    float scale = 1.0f;
    bool stereo = false;

    int64_t frames() const noexcept { return (int64_t) (stereo ? values.size() / 2 : values.size()); }
};

/** A sample's pitch-shift bank: the copies that have been rendered so far. A copy arrives once
    and stays until the bank (with its sample) is destroyed, so a reader that found one may keep
    its pointer for as long as it holds the sample. Reading takes no lock and allocates nothing:
    the audio thread reads the bank while the renderer fills it. */
class TransposedCopies
{
public:
    TransposedCopies() = default;
    /** Copies the copies that are there (off the audio thread). */
    TransposedCopies (const TransposedCopies& other);
    TransposedCopies& operator= (const TransposedCopies& other);
    ~TransposedCopies();

    /** Copy `index` (index - 7 semitones), or null while it is not there. */
    const TransposedCopy* copy (int index) const noexcept
    {
        return index >= 0 && index < shiftBankSize ? copies[(size_t) index].load (std::memory_order_acquire) : nullptr;
    }

    /** Hands a finished copy over; false (the copy is dropped) for index 7, an index out of range
        or a copy that is there already. */
    bool publish (int index, std::unique_ptr<TransposedCopy> copy);

    /** Copies there so far. */
    int count() const noexcept;
    /** All fourteen copies are there. */
    bool complete() const noexcept { return count() == shiftBankSize - 1; }

private:
    void release() noexcept;

    std::array<std::atomic<const TransposedCopy*>, shiftBankSize> copies {};
};
} // namespace pliven
