#pragma once

// The guide every engine benchmark renders, and the timed render of it.

#include "BlockTiming.h"
#include "Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace benchguide
{
constexpr double rate = 48000.0;

/** Ten seconds of a guide: a kick on every beat, a hat on the off-beats, a bass line. */
inline std::vector<float> guideTrack()
{
    std::vector<float> signal ((size_t) (10.0 * rate), 0.0f);
    uint32_t noise = 1;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const size_t beatPos = i % 24000;
        const size_t offPos = (i + 12000) % 24000;
        float v = 0.25f * (float) std::sin (2.0 * M_PI * 55.0 * (double) i / rate);
        if (beatPos < 4800)
            v += 0.8f * (float) std::sin (2.0 * M_PI * 60.0 * (double) beatPos / rate) * std::exp (-(float) beatPos / 1900.0f);
        if (offPos < 2400)
        {
            noise = noise * 1664525u + 1013904223u;
            v += 0.3f * ((float) ((noise >> 8) & 0xffff) / 32768.0f - 1.0f) * std::exp (-(float) offPos / 480.0f);
        }
        signal[i] = v;
    }
    return signal;
}

/** Renders silence through a prepared engine with the transport stopped, as a host does before
    play starts (a layer is idle then, and readies what its first note needs), untimed. afterBlock
    runs after every block. */
template <typename AfterBlock>
void renderIdle (pliven::Engine& engine, const pliven::ParamSnapshot& params, const pliven::RenderSnapshot& snapshot,
                 int block, double seconds, AfterBlock&& afterBlock)
{
    std::vector<float> l ((size_t) block), r ((size_t) block);
    pliven::Transport transport;
    transport.valid = 1;
    transport.playing = false;
    for (int done = 0; done < (int) (seconds * rate); done += block)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        engine.render (l.data(), r.data(), nullptr, nullptr, l.data(), r.data(), block, transport, nullptr, 0, params,
                       &snapshot, nullptr);
        afterBlock();
    }
}

/** Renders the guide through a prepared engine at 120 BPM with the transport running, one
    second of audio per benchmark iteration in blocks of the given size, and reports the
    real-time share, the worst block and the 99.9th percentile in the CPU time of the rendering
    thread, and the worst block in wall time too: a wall-time worst far above the CPU-time
    worst is a block the machine took the core away from, not work of ours. afterBlock runs
    after every block, outside the timing; the blocks of the first untimedSeconds are rendered
    but not timed (what starts there is not measured). */
template <typename AfterBlock>
void renderGuideTimed (benchmark::State& state, pliven::Engine& engine, const pliven::ParamSnapshot& params,
                       const pliven::RenderSnapshot& snapshot, int block, AfterBlock&& afterBlock,
                       double untimedSeconds = 0.0)
{
    const auto guide = guideTrack();
    std::vector<float> l ((size_t) block), r ((size_t) block);
    pliven::Transport transport;
    transport.valid = 1;
    transport.playing = true;

    double worstSeconds = 0.0, worstWallSeconds = 0.0, totalSeconds = 0.0, audioSeconds = 0.0;
    std::vector<double> times;
    size_t at = 0;
    for (auto _ : state)
    {
        for (int done = 0; done < (int) rate; done += block)
        {
            for (int i = 0; i < block; ++i)
                l[(size_t) i] = r[(size_t) i] = guide[(at + (size_t) i) % guide.size()];
            at += (size_t) block;
            const auto wallStart = std::chrono::steady_clock::now();
            const double start = benchtiming::threadSeconds();
            engine.render (l.data(), r.data(), nullptr, nullptr, l.data(), r.data(), block, transport, nullptr, 0,
                           params, &snapshot, nullptr);
            const double seconds = benchtiming::threadSeconds() - start;
            const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
            transport.ppq += block * 2.0 / rate;
            afterBlock();
            if ((double) at < untimedSeconds * rate)
                continue;
            worstSeconds = std::max (worstSeconds, seconds);
            worstWallSeconds = std::max (worstWallSeconds, wall);
            times.push_back (seconds);
            totalSeconds += seconds;
            audioSeconds += block / rate;
            benchmark::DoNotOptimize (l.data());
        }
    }
    const double blockSeconds = block / rate;
    state.counters["realtime_share_percent"] = 100.0 * totalSeconds / audioSeconds;
    state.counters["worst_block_us"] = worstSeconds * 1e6;
    state.counters["worst_block_share_percent"] = 100.0 * worstSeconds / blockSeconds;
    state.counters["worst_block_wall_share_percent"] = 100.0 * worstWallSeconds / blockSeconds;
    std::sort (times.begin(), times.end());
    const double p999 = times.empty() ? 0.0 : times[(size_t) ((double) (times.size() - 1) * 0.999)];
    state.counters["p99_9_block_us"] = p999 * 1e6;
    state.counters["p99_9_block_share_percent"] = 100.0 * p999 / blockSeconds;
}
} // namespace benchguide
