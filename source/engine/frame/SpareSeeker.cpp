/*
 * Polls every layer slot about once a millisecond on one worker thread, asking each to seek any
 * spare handed over, until the destructor sets the stop flag and joins it.
 */
#include "SpareSeeker.h"

#include <chrono>

namespace pliven
{
// worker is declared last, so slots and stopping are set before run starts.
SpareSeeker::SpareSeeker (std::span<LayerBlock> slotsToServe) : slots (slotsToServe), worker ([this] { run(); })
{
}

SpareSeeker::~SpareSeeker()
{
    stopping.store (true);
    worker.join();
}

void SpareSeeker::run() noexcept
{
    while (! stopping.load (std::memory_order_relaxed))
    {
        for (auto& slot : slots)
            slot.seekHandedOverSpare();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

void SpareSeeker::waitUntilAllReturned() noexcept
{
    for (auto& slot : slots)
        while (slot.spareIsWorkers())
            std::this_thread::sleep_for (std::chrono::microseconds (100));
}
} // namespace pliven
