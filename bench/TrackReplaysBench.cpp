// Render cost of the track replays at 48 kHz: four self layers replaying hits (with ratchets,
// so several guide voices sound at once), ROLL (Hypnotic, with its echoes) and FILL (a program
// of all twelve operations over the whole bar). Each runs in its own mode, as the engine plays
// one mode at a time; the goal is for the three together to stay under 3 % of one core, with
// the worst block under 50 % of a 64-sample block and 25 % of a 512-sample one (five runs each;
// read the medians).

#include "Engine.h"
#include "GuideRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace
{
using namespace pliven;

using benchguide::rate;

void setUp (int mode, ParamSnapshot& params, RenderSnapshot& snapshot)
{
    params.mode = mode;
    snapshot.stepsPerBar = 16;
    snapshot.length = 16;
    if (mode == Engine::modeLayers)
        for (int k = 0; k < numSoundLayers; ++k)
        {
            // Hit replays on every hit, two ratchets over four steps; two layers resample, two shift.
            auto& layer = snapshot.layers[(size_t) k];
            layer.kind = sourceTrack;
            for (auto& step : layer.steps)
                step = { 1, 4, 2, 0.8f, (int8_t) (k * 3 - 4) };
            auto& lp = params.layers[(size_t) k];
            lp.on = true;
            lp.trig = Engine::trigPatternOnHits;
            lp.play = 3;
            lp.warp = k < 2 ? 1 : 0;
            lp.pitch = (float) (k - 1) * 2.0f;
            lp.tone = -0.3f;
            lp.reverse = k == 3;
        }
    else if (mode == Engine::modeRoll)
    {
        params.roll = 1.0f;
        params.rollStyle = 2;
        params.humanize = 1.0f;
        params.rollPitch = 3.0f;
    }
    else
    {
        params.fillCycle = 1;
        params.fillLength = 4.0f;
        snapshot.fill.count = 12;
        for (int op = 0; op < 12; ++op)
            snapshot.fill.segments[(size_t) op] = { (uint8_t) op, op == 9 ? 600.0f : 2.0f, op == 5 ? 3.0f : 0.7f };
    }
}

void renderReplays (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const int block = (int) state.range (1);
    auto engine = std::make_unique<Engine>();
    engine->prepare (rate, block, false);
    ParamSnapshot params;
    RenderSnapshot snapshot;
    setUp (mode, params, snapshot);

    double voiceSum = 0.0;
    int mostVoices = 0;
    long blocks = 0;
    benchguide::renderGuideTimed (state, *engine, params, snapshot, block, [&]
    {
        const int voices = engine->countGuideVoices();
        mostVoices = std::max (mostVoices, voices);
        voiceSum += voices;
        ++blocks;
    });
    state.counters["guide_voices_mean"] = voiceSum / (double) std::max (1L, blocks);
    state.counters["guide_voices_most"] = mostVoices;
}
BENCHMARK (renderReplays)
    ->ArgNames ({ "mode", "block" })
    ->Args ({ Engine::modeLayers, 512 })->Args ({ Engine::modeRoll, 512 })->Args ({ Engine::modeFill, 512 })
    ->Args ({ Engine::modeLayers, 128 })->Args ({ Engine::modeRoll, 128 })->Args ({ Engine::modeFill, 128 })
    ->Args ({ Engine::modeLayers, 64 })->Args ({ Engine::modeRoll, 64 })->Args ({ Engine::modeFill, 64 })
    ->Repetitions (5)->Unit (benchmark::kMillisecond)->MinTime (3.0);
} // namespace
