// What the editor's panels cost on the message thread: painting one layer row with a busy pattern
// and a loaded sample, the guide strip, the whole detail panel with its controls, one timer tick of the layers page (copy the hit history, paint the guide
// strip and the four rows) while all four layers play over a 16-beat pattern, and one step of a pattern drag (edit the
// model, copy the layer back, repaint the row). Run under xvfb-run; goals: each under 1 ms.

#include "DetailPanel.h"
#include "GuideStrip.h"
#include "LayerRow.h"
#include "PlivenLook.h"
#include "StepGrid.h"
#include "View.h"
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
        for (int slot = 0; slot < 4; ++slot)
            processor->loadBuiltin (slot, slot * 3 + 1);
        processor->editPattern ([] (pliven::Pattern& pattern, auto& layers, auto&)
        {
            pattern = { 16, 64 };
            for (int l = 0; l < 4; ++l)
                for (size_t i = 0; i < 64; i += (size_t) l + 1)
                    layers[(size_t) l].steps[i] = { 1, 1, (uint8_t) (i % 4 + 1), 0.3f + 0.01f * (float) i, (int8_t) (i % 13 - 6) };
        }, false);
        for (int slot = 0; slot < 4; ++slot)
        {
            processor->engine.playhead[(size_t) slot] = 0.4f;
            processor->engine.layerLevel[(size_t) slot] = 0.7f;
        }
        view.processor = processor.get();
        refreshView();
        // A full hit history of a busy track: on every sixteenth a guide note and a trigger of
        // each of the four layers (800 events, the last 40 beats).
        for (int step = 0; step < 160; ++step)
        {
            const double beat = step * 0.25;
            view.hits.push_back ({ beat, pliven::hitGuide, 0, (int8_t) (36 + step % 40), 0, 1.0f });
            for (uint8_t layer = 0; layer < 4; ++layer)
                view.hits.push_back ({ beat, pliven::hitLayer, layer, 0, 0, 1.0f });
        }
        view.playing = true;
        view.playBeat = 39.9;
        strip = std::make_unique<GuideStrip> (view);
        panel = std::make_unique<DetailPanel> (view, *processor);
        panel->setBounds (16, 498, 1088, 196);
        panel->setLookAndFeel (&look);
        panel->setLayer (0);
        strip->setBounds (16, 92, 1088, 74);
        for (int i = 0; i < 4; ++i)
        {
            rows.push_back (std::make_unique<LayerRow> (view, i));
            rows.back()->setBounds (16, 198 + 74 * i, 1088, 70);
            rows.back()->setLookAndFeel (&look);
        }
    }

    ~Fixture()
    {
        rows.clear();
        panel.reset();
        strip.reset();
        processor.reset();
    }

    void refreshView()
    {
        for (int s = 0; s < pliven::numSlots; ++s)
            view.layers[(size_t) s] = processor->copyLayer (s);
        view.pattern = processor->getPattern();
        view.clip = processor->getGuideClip();
    }

    static void paintInto (juce::Component& c, juce::Image& image)
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    pliventest::ScopedConfigHome config; // presets and favourites never touch the user's own
    std::unique_ptr<PlivenProcessor> processor;
    PlivenLook look;
    View view;
    std::unique_ptr<GuideStrip> strip;
    std::unique_ptr<DetailPanel> panel;
    std::vector<std::unique_ptr<LayerRow>> rows;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

/** Paints one component, children included, into an image of its size. */
void paintLoop (benchmark::State& state, juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    for (auto _ : state)
        Fixture::paintInto (component, image);
}

void BM_PaintLayerRow (benchmark::State& state) { paintLoop (state, *fixture().rows[0]); }
BENCHMARK (BM_PaintLayerRow)->Unit (benchmark::kMillisecond);

void BM_PaintGuideStrip (benchmark::State& state) { paintLoop (state, *fixture().strip); }
BENCHMARK (BM_PaintGuideStrip)->Unit (benchmark::kMillisecond);

/** The densest clip a MIDI file can give: 1024 notes in one beat, repeated over a 16-beat pass. */
void BM_PaintGuideStripDenseClip (benchmark::State& state)
{
    auto& f = fixture();
    const auto before = f.view.clip;
    f.view.clip.notes.clear();
    for (int k = 0; k < pliven::maxClipNotes; ++k)
        f.view.clip.notes.push_back ({ k / 1024.0, 0.01, (float) (k % 100) / 100.0f, 36 + k % 48, 1 });
    f.view.clip.length = 1.0;
    paintLoop (state, *f.strip);
    f.view.clip = before;
}
BENCHMARK (BM_PaintGuideStripDenseClip)->Unit (benchmark::kMillisecond);

void BM_PaintDetailPanel (benchmark::State& state) { paintLoop (state, *fixture().panel); }
BENCHMARK (BM_PaintDetailPanel)->Unit (benchmark::kMillisecond);

void BM_TimerTickFourPlayingRows (benchmark::State& state)
{
    auto& f = fixture();
    juce::Image stripImage (juce::Image::ARGB, 1088, 74, true), rowImage (juce::Image::ARGB, 1088, 70, true);
    for (auto _ : state)
    {
        f.processor->getHitHistory();
        Fixture::paintInto (*f.strip, stripImage);
        for (auto& row : f.rows)
            Fixture::paintInto (*row, rowImage);
    }
}
BENCHMARK (BM_TimerTickFourPlayingRows)->Unit (benchmark::kMillisecond);

void BM_PatternDragStep (benchmark::State& state)
{
    auto& f = fixture();
    auto& row = *f.rows[1];
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const StepGrid grid (1088, 70, 64);
    const juce::Point<float> from { grid.stepBounds (1).getRight() - 2.0f, 50.0f };
    const auto at = [&] (juce::Point<float> p, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, p, mods, 0, 0, 0, 0, 0, &row, &row, now, from, now, 1, false);
    };
    row.mouseDown (at (from, juce::ModifierKeys::leftButtonModifier));
    int k = 0;
    for (auto _ : state)
        row.mouseDrag (at ({ grid.stepBounds (2 + (k++ % 10)).getCentreX(), 50.0f }, juce::ModifierKeys::leftButtonModifier));
    row.mouseUp (at (from, {}));
}
BENCHMARK (BM_PatternDragStep)->Unit (benchmark::kMillisecond);
} // namespace
