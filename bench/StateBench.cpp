#include "PlivenProcessor.h"
#include "SampleData.h"
#include "SampleDecoding.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>

// Saving and restoring a session whose four layers hold 30 s stereo samples at 48 kHz, each
// embedded as its compressed copy. Saving walks the model and writes the block; restoring into
// a new instance (nothing cached) decodes, analyses and prepares all four samples.
// Goal: under 1 s each way.
namespace
{
/** 30 s of a plucked, slightly detuned stereo phrase with hits every half second: audio that
    compresses like music rather than like silence. */
juce::AudioBuffer<float> phrase (double rate, int seed)
{
    const int frames = (int) (rate * 30.0);
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (seed);
    const double notes[] = { 110.0, 146.83, 164.81, 220.0, 196.0, 130.81 };
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        const int hit = (int) (t * 2.0);
        const double since = t - hit * 0.5;
        const double hz = notes[(hit + seed) % 6];
        const double env = std::exp (-since * 6.0);
        const double noise = (random.nextFloat() - 0.5f) * 0.02;
        audio.setSample (0, i, (float) (0.5 * env * std::sin (juce::MathConstants<double>::twoPi * hz * t) + noise));
        audio.setSample (1, i, (float) (0.5 * env * std::sin (juce::MathConstants<double>::twoPi * hz * 1.003 * t) + noise));
    }
    return audio;
}

struct Session
{
    juce::ScopedJuceInitialiser_GUI init;
    std::unique_ptr<PlivenProcessor> processor { new PlivenProcessor (0, 0) };
    juce::MemoryBlock block;

    Session()
    {
        for (int slot = 0; slot < 4; ++slot)
        {
            auto sample = pliven::createSampleData (phrase (48000.0, slot + 1), 48000.0, 48000.0, 120.0,
                                                    "phrase " + juce::String (slot + 1), true);
            sample->hash = juce::String ("benchphrase") + juce::String (slot);
            sample->path = "/nowhere/phrase" + juce::String (slot + 1) + ".wav";
            processor->applyLoadedSample (slot, sample, false, {});
        }
        processor->getStateInformation (block);
    }
};

Session& session()
{
    static Session instance;
    return instance;
}
} // namespace

static void saveStateWithFourEmbeddedSamples (benchmark::State& state)
{
    auto& s = session();
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        s.processor->getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (saveStateWithFourEmbeddedSamples)->Unit (benchmark::kMillisecond);

static void restoreStateWithFourEmbeddedSamples (benchmark::State& state)
{
    auto& s = session();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<PlivenProcessor> fresh (new PlivenProcessor (0, 0));
        state.ResumeTiming();

        fresh->setStateInformation (s.block.getData(), (int) s.block.getSize());

        state.PauseTiming();
        if (fresh->copyLayer (3).sample == nullptr)
            state.SkipWithError ("the fourth sample was not restored");
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = (double) s.block.getSize();
}
BENCHMARK (restoreStateWithFourEmbeddedSamples)->Unit (benchmark::kMillisecond)->Iterations (3);

// The same block restored again into the instance that holds the samples: the cache finds
// them, so only the tree is read (an A/B switch or a host reloading its own session).
static void restoreStateFromTheSampleCache (benchmark::State& state)
{
    auto& s = session();
    for (auto _ : state)
        s.processor->setStateInformation (s.block.getData(), (int) s.block.getSize());
    state.counters["bytes"] = (double) s.block.getSize();
}
BENCHMARK (restoreStateFromTheSampleCache)->Unit (benchmark::kMillisecond);
