// What the factory content costs: building the whole table (what the first call of
// factoryPresets() does) and applying a preset on the message thread, once with its built-in
// sounds already in the sample cache and once on first use (a fresh processor, empty cache).

#include "FactoryPresetTables.h"
#include "PlivenProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
struct Environment
{
    Environment()
    {
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~Environment() { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("pliven-bench");
    juce::ScopedJuceInitialiser_GUI gui;
};

Environment& environment()
{
    static Environment instance;
    return instance;
}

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
    environment();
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
    environment();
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
