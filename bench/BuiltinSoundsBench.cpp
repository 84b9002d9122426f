#include "BuiltinSounds.h"

#include <benchmark/benchmark.h>

// Synthesises all fourteen built-in sounds at 48 kHz and 120 BPM, as a factory preset switch or a
// state restore at a new rate may have to. Goal: well under 50 ms for the whole set.
static void allBuiltinSounds (benchmark::State& state)
{
    for (auto _ : state)
        for (int index = 0; index < pliven::numBuiltinSounds; ++index)
        {
            auto audio = pliven::renderBuiltinSound (index, 48000.0, 120.0);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }
}
BENCHMARK (allBuiltinSounds)->Unit (benchmark::kMillisecond);

// Each sound on its own, to see where the time goes.
static void oneBuiltinSound (benchmark::State& state)
{
    const int index = (int) state.range (0);
    for (auto _ : state)
    {
        auto audio = pliven::renderBuiltinSound (index, 48000.0, 120.0);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    state.SetLabel (pliven::builtinSounds()[(size_t) index].name);
}
BENCHMARK (oneBuiltinSound)->DenseRange (0, pliven::numBuiltinSounds - 1)->Unit (benchmark::kMillisecond);
