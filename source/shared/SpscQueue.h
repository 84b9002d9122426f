#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace pliven
{
/** A single-producer single-consumer ring of Capacity slots that holds at most Capacity - 1
    entries: empty when the indices are equal, full when the slot after write is read.
    The producer stores the entry before it publishes the advanced write index (release); the
    consumer reads the write index (acquire), takes the entry and then advances read. A push
    into a full ring drops the new entry. Each index lives on a cache line of its own. */
template <typename T, int Capacity>
class SpscQueue
{
public:
    static_assert (Capacity >= 2);

    /** Producer side. Returns false, dropping the value, when the ring is full. */
    bool push (const T& value) noexcept
    {
        const auto w = write.load (std::memory_order_relaxed);
        const auto next = (w + 1) % (uint64_t) Capacity;
        if (next == read.load (std::memory_order_acquire))
            return false;
        slots[(size_t) w] = value;
        write.store (next, std::memory_order_release);
        return true;
    }

    /** Producer side: true when a push would be dropped. */
    bool isFull() const noexcept
    {
        const auto next = (write.load (std::memory_order_relaxed) + 1) % (uint64_t) Capacity;
        return next == read.load (std::memory_order_acquire);
    }

    /** Consumer side. Returns false when the ring is empty. */
    bool pop (T& value) noexcept
    {
        const auto r = read.load (std::memory_order_relaxed);
        if (r == write.load (std::memory_order_acquire))
            return false;
        value = slots[(size_t) r];
        read.store ((r + 1) % (uint64_t) Capacity, std::memory_order_release);
        return true;
    }

    /** Either side: entries waiting (a snapshot; exact only when the other side is idle). */
    int size() const noexcept
    {
        const auto w = write.load (std::memory_order_acquire);
        const auto r = read.load (std::memory_order_acquire);
        return (int) ((w + (uint64_t) Capacity - r) % (uint64_t) Capacity);
    }

    static constexpr int capacity = Capacity;

private:
    std::array<T, (size_t) Capacity> slots {};
    alignas (64) std::atomic<uint64_t> write { 0 };
    alignas (64) std::atomic<uint64_t> read { 0 };
    char padding[64 - sizeof (std::atomic<uint64_t>)] {};
};
} // namespace pliven
