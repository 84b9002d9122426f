// Render cost of the engine at 48 kHz with the guide analysis running (real-time share and the
// worst single block), and the memory of one effect instance after it is prepared.
//
// Goals: an idle effect with guide analysis under 2 % of one core; one effect instance under
// 100 MB.

#include "Engine.h"
#include "GuideTrack.h"
#include "PlivenProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
using benchguide::guideTrack;
using benchguide::rate;

void renderGuide (benchmark::State& state)
{
    const int block = (int) state.range (0);
    auto engine = std::make_unique<pliven::Engine>();
    engine->prepare (rate, block, false);
    const auto guide = guideTrack();
    std::vector<float> l ((size_t) block), r ((size_t) block);
    pliven::Transport transport;
    transport.valid = 1;
    transport.playing = true;
    pliven::ParamSnapshot params;
    pliven::RenderSnapshot snapshot; // no layer holds a sound: the idle effect

    double worstSeconds = 0.0, totalSeconds = 0.0, audioSeconds = 0.0;
    std::vector<double> times;
    size_t at = 0;
    for (auto _ : state)
    {
        // One second of audio per iteration.
        for (int done = 0; done < (int) rate; done += block)
        {
            for (int i = 0; i < block; ++i)
                l[(size_t) i] = r[(size_t) i] = guide[(at + (size_t) i) % guide.size()];
            at += (size_t) block;
            const auto start = std::chrono::steady_clock::now();
            engine->render (l.data(), r.data(), nullptr, nullptr, l.data(), r.data(), block, transport, nullptr, 0,
                            params, &snapshot, nullptr);
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            worstSeconds = std::max (worstSeconds, seconds);
            times.push_back (seconds);
            totalSeconds += seconds;
            audioSeconds += block / rate;
            transport.ppq += block * 2.0 / rate;
            benchmark::DoNotOptimize (l.data());
        }
    }
    state.counters["realtime_share_percent"] = 100.0 * totalSeconds / audioSeconds;
    state.counters["worst_block_us"] = worstSeconds * 1e6;
    state.counters["worst_block_share_percent"] = 100.0 * worstSeconds / (block / rate);
    // The worst block apart from the rare ones the operating system interrupts.
    std::sort (times.begin(), times.end());
    state.counters["p99_9_block_us"] = times.empty() ? 0.0 : times[(size_t) ((double) (times.size() - 1) * 0.999)] * 1e6;
}
BENCHMARK (renderGuide)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond)->MinTime (3.0);

long residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096L;
}

void effectMemory (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (auto _ : state)
    {
        const long before = residentBytes();
        std::unique_ptr<PlivenProcessor> processor (new PlivenProcessor (1, 0));
        processor->prepareToPlay (rate, 512);
        const long after = residentBytes();
        state.counters["processor_object_MB"] = (double) sizeof (PlivenProcessor) / 1e6;
        state.counters["engine_object_MB"] = (double) sizeof (pliven::Engine) / 1e6;
        state.counters["guide_rings_MB"] = 2.0 * (double) processor->engine.guideRingL.size() * sizeof (float) / 1e6;
        state.counters["resident_growth_MB"] = (double) (after - before) / 1e6;
    }
}
BENCHMARK (effectMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
