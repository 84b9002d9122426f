#pragma once

#include "LayerBlock.h"

#include <atomic>
#include <span>
#include <thread>

namespace pliven
{
/** The thread that seeks the layer slots' spare Complex voices, so that a start's output seek
    (milliseconds of work) stays off the audio thread. It scans the slots about every
    millisecond for a spare handed over and gives it back seeked; the audio thread never waits
    for it. Runs from construction until destruction, which joins it. */
class SpareSeeker
{
public:
    explicit SpareSeeker (std::span<LayerBlock> slots);
    ~SpareSeeker();
    SpareSeeker (const SpareSeeker&) = delete;
    SpareSeeker& operator= (const SpareSeeker&) = delete;

    /** Returns once no spare is the worker's. Only while render is not running (prepare,
        reset), so that no spare is handed over meanwhile. */
    void waitUntilAllReturned() noexcept;

private:
    void run() noexcept;

    std::span<LayerBlock> slots;
    std::atomic<bool> stopping { false };
    std::thread worker;
};
} // namespace pliven
