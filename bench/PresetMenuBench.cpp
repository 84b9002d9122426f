// The preset bar on the message thread: opening the preset menu (the list of the build's 189
// factory presets and 500 user preset files, the menu made from it and, on a display, its window
// shown) and one step of the arrows once the presets' built-in sounds are cached.
// Goals: opening the menu under 100 ms, an arrow step under 30 ms.

#include "PlivenEditor.h"
#include "PlivenProcessor.h"
#include "XAtoms.h"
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
        const auto presets = PlivenProcessor::presetFolder();
        presets.createDirectory();
        const auto first = presets.getChildFile ("User preset 0.pliven");
        processor->savePreset (first);
        for (int i = 1; i < 500; ++i)
            first.copyFileTo (presets.getChildFile ("User preset " + juce::String (i) + ".pliven"));
        editor = std::make_unique<PlivenEditor> (*processor);
    }
    ~Fixture()
    {
        editor.reset();
        processor.reset();
    }

    struct DisplayReady
    {
        DisplayReady() { plivenx::nameWindowManagerAtoms(); }
    } display; // before JUCE opens a window on a bare X server
    juce::ScopedJuceInitialiser_GUI gui;
    pliventest::ScopedConfigHome config; // presets and favourites never touch the user's own
    std::unique_ptr<PlivenProcessor> processor;
    std::unique_ptr<PlivenEditor> editor;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_OpenPresetMenu (benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
    {
        const auto list = f.editor->presetList();
        auto menu = f.editor->presetMenuItems (list);
        benchmark::DoNotOptimize (menu.getNumItems());
    }
    state.counters["entries"] = (double) f.editor->presetList().size();
}
BENCHMARK (BM_OpenPresetMenu)->Unit (benchmark::kMillisecond);

/** The same and the menu's window shown at the preset button and closed again (needs a display). */
void BM_ShowPresetMenu (benchmark::State& state)
{
    auto& f = fixture();
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError ("no display");
        return;
    }
    f.editor->addToDesktop (0);
    f.editor->setVisible (true);
    for (auto _ : state)
    {
        f.editor->showPresetMenu();
        juce::PopupMenu::dismissAllActiveMenus();
    }
    f.editor->removeFromDesktop();
}
BENCHMARK (BM_ShowPresetMenu)->Unit (benchmark::kMillisecond);

void BM_ArrowStepWithCachedSounds (benchmark::State& state)
{
    auto& f = fixture();
    f.processor->applyFactoryPreset (0);
    const int factoryCount = (int) f.processor->factoryPresetList().size();
    for (int i = 0; i < factoryCount; ++i) // every factory preset once: their sounds are cached
        f.editor->stepPreset (1);
    f.processor->applyFactoryPreset (0);
    int steps = 0;
    for (auto _ : state)
    {
        // The factory presets only: the user files all hold one state and would flatter the figure.
        if (++steps == factoryCount)
        {
            f.processor->applyFactoryPreset (0);
            steps = 0;
        }
        f.editor->stepPreset (1);
    }
}
BENCHMARK (BM_ArrowStepWithCachedSounds)->Unit (benchmark::kMillisecond);
} // namespace
