#pragma once

// Real-time share and worst block of audio work, measured in the CPU time of the calling thread
// so that a block preempted by other work on a busy machine does not count as slow.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>

#if defined(__linux__)
 #include <time.h>
#endif

namespace benchtiming
{
inline double threadSeconds()
{
#if defined(__linux__)
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1e-9 * (double) ts.tv_nsec;
#else
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

/** Runs `block` on host blocks of blockSize for a second of audio per iteration and reports the
    share of one core (realTimePercent) and the worst block against its duration. */
inline void measureBlocks (benchmark::State& state, double rate, int blockSize, const std::function<void (int)>& block)
{
    const int blocksPerSecond = (int) rate / blockSize;
    double worst = 0.0, total = 0.0;
    int64_t blocksDone = 0;
    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            const double start = threadSeconds();
            block (blockSize);
            const double seconds = threadSeconds() - start;
            worst = std::max (worst, seconds);
            total += seconds;
            ++blocksDone;
        }
    const double audioSeconds = (double) blocksDone * blockSize / rate;
    state.counters["realTimePercent"] = 100.0 * total / audioSeconds;
    state.counters["worstBlockMicros"] = worst * 1e6;
    state.counters["worstBlockPercentOfBlock"] = 100.0 * worst / (blockSize / rate);
}
} // namespace benchtiming
