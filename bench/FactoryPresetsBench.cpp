// What the factory content costs: building the whole table (what the first call of
// factoryPresets() does) and applying a preset on the message thread, once with its built-in
// sounds already in the sample cache and once on first use (a fresh processor, empty cache).

#include "FactoryPresetTables.h"
#include "PlivenProcessor.h"
#include "ScopedConfigHome.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
/** What a processor needs around it while one benchmark runs. JUCE is initialised per benchmark
    rather than in static storage: a static initialiser would shut JUCE down at exit after the
    framework's own list of objects deleted at shutdown was already gone. */
struct Environment
{
    pliventest::ScopedConfigHome config; // presets and favourites never touch the user's own
    juce::ScopedJuceInitialiser_GUI gui;
};

// One entry of each kind: follow, gate (voice and pad), chop (a two-bar phrase), rhythm of three
// layers, self layer, LEARN, track follows, ROLL, FILL.
void presetArguments (benchmark::internal::Benchmark* b)
{
    for (int index : { 1, 25, 30, 32, 44, 71, 118, 120, 136, 185 })
        b->Arg (index);
}
} // namespace

static void buildWholeTable (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (pliven::buildFactoryPresets());
}
BENCHMARK (buildWholeTable)->Unit (benchmark::kMillisecond);

static void applyPresetWithCachedSounds (benchmark::State& state)
{
    Environment environment;
    PlivenProcessor processor (0, 0);
    const int index = (int) state.range (0);
    processor.applyFactoryPreset (index); // fills the sample cache
    for (auto _ : state)
    {
        processor.applyFactoryPreset (0);
        processor.applyFactoryPreset (index);
    }
    state.SetLabel (pliven::factoryPresets()[(size_t) index].name.toStdString() + " (with INIT before it)");
}
BENCHMARK (applyPresetWithCachedSounds)->Apply (presetArguments)->Unit (benchmark::kMillisecond);

static void applyPresetOnFirstUse (benchmark::State& state)
{
    Environment environment;
    const int index = (int) state.range (0);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<PlivenProcessor> (0, 0);
        state.ResumeTiming();
        processor->applyFactoryPreset (index);
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
    state.SetLabel (pliven::factoryPresets()[(size_t) index].name.toStdString());
}
BENCHMARK (applyPresetOnFirstUse)->Apply (presetArguments)->Unit (benchmark::kMillisecond)->Iterations (5);
