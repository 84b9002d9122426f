// What one undo step costs: capturing the model as a PROGRAM tree without audio (done twice per
// step), its size in bytes, one undoable edit, and one undo (a whole-model restore).

#include "PlivenProcessor.h"
#include "ScopedConfigHome.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct Fixture
{
    Fixture()
    {
        processor = std::make_unique<PlivenProcessor> (0, 0);
        // A busy model: every step of every layer set, many slices, a full guide clip.
        processor->editPattern ([] (pliven::Pattern& pattern, auto& layers, pliven::FillProgram& fill)
        {
            pattern.length = 64;
            fill.count = 16;
            for (auto& layer : layers)
            {
                for (size_t i = 0; i < layer.steps.size(); ++i)
                    layer.steps[i] = { 1, (uint8_t) (i % 16 + 1), (uint8_t) (i % 4 + 1), 0.123f * (float) (i % 8), (int8_t) (i % 49 - 24) };
                for (int s = 0; s < 128; ++s)
                    layer.slices.push_back (s * 1000);
            }
        }, false);
    }
    ~Fixture()
    {
        processor.reset();
    }

    pliventest::ScopedConfigHome config; // presets and favourites never touch the user's own
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<PlivenProcessor> processor;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}
} // namespace

static void captureModelTree (benchmark::State& state)
{
    auto& processor = *fixture().processor;
    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto tree = processor.writeProgram (false);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        bytes = out.getDataSize();
        benchmark::DoNotOptimize (bytes);
    }
    state.counters["treeBytes"] = (double) bytes;
}
BENCHMARK (captureModelTree)->Unit (benchmark::kMicrosecond);

static void undoableEditAndUndo (benchmark::State& state)
{
    auto& processor = *fixture().processor;
    for (auto _ : state)
    {
        processor.editLayer (0, [] (PlivenProcessor::Layer& layer) { layer.steps[0].on ^= 1; }, true);
        processor.undoStep();
    }
}
BENCHMARK (undoableEditAndUndo)->Unit (benchmark::kMicrosecond);
