// What the editor costs on the message thread: opening it (construction to the first full paint),
// one 30 Hz tick when nothing changed, and one full repaint of the 1120 x 720 window at 1x.
// Goals: opening under 150 ms, a quiet tick under 0.5 ms, a full repaint under 8 ms.

#include "PlivenEditor.h"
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
        processor = std::make_unique<PlivenProcessor> (1, 0);
    }
    ~Fixture()
    {
        processor.reset();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    pliventest::ScopedConfigHome config; // presets and favourites never touch the user's own
    std::unique_ptr<PlivenProcessor> processor;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void paintWhole (juce::Component& component, juce::Image& image)
{
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
}

void BM_OpenEditor (benchmark::State& state)
{
    auto& f = fixture();
    juce::Image image (juce::Image::ARGB, 1120, 720, true);
    for (auto _ : state)
    {
        auto editor = std::make_unique<PlivenEditor> (*f.processor);
        paintWhole (*editor, image);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (BM_OpenEditor)->Unit (benchmark::kMillisecond);

void BM_QuietTick (benchmark::State& state)
{
    auto& f = fixture();
    PlivenEditor editor (*f.processor);
    editor.timerCallback();
    for (auto _ : state)
        editor.timerCallback();
}
BENCHMARK (BM_QuietTick)->Unit (benchmark::kMicrosecond);

void BM_FullRepaint (benchmark::State& state)
{
    auto& f = fixture();
    PlivenEditor editor (*f.processor);
    juce::Image image (juce::Image::ARGB, 1120, 720, true);
    for (auto _ : state)
    {
        paintWhole (editor, image);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (BM_FullRepaint)->Unit (benchmark::kMillisecond);
} // namespace
