// Render cost of the engine at 48 kHz with the guide analysis running (real-time share and the
// worst single block), and the memory of one effect instance after it is prepared.
//
// Goals: an idle effect with guide analysis under 2 % of one core; one effect instance under
// 100 MB.

#include "Engine.h"
#include "GuideRender.h"
#include "PlivenProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
using benchguide::rate;

void renderGuide (benchmark::State& state)
{
    const int block = (int) state.range (0);
    auto engine = std::make_unique<pliven::Engine>();
    engine->prepare (rate, block, false);
    pliven::ParamSnapshot params;
    pliven::RenderSnapshot snapshot; // no layer holds a sound: the idle effect
    benchguide::renderGuideTimed (state, *engine, params, snapshot, block, [] {});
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
