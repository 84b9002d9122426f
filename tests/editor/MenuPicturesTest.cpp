// Pictures of every menu the editor opens, of the "Replace preset?" alert and of a tooltip, for a
// person to look at: written to editor-pictures/ under the build folder. Each stands on the
// desktop, outside the editor, so each is checked to be drawn in the editor's palette rather than
// in the framework's default look.

#include "MenuTestKit.h"
#include "Palette.h"
#include "PlivenEditor.h"

#include <algorithm>

namespace menupicturestest
{

using namespace editortest;

namespace
{
class MenuPictures : public menutest::EditorOnDesktopTest
{
protected:
    void SetUp() override
    {
        EditorOnDesktopTest::SetUp();
        editor->timerCallback();
    }

    static juce::File picture (const juce::String& name)
    {
        auto dir = juce::File (PLIVEN_BUILD_DIR).getChildFile ("editor-pictures");
        dir.createDirectory();
        return dir.getChildFile (name + ".png");
    }

    static void write (const juce::Image& image, const juce::String& name)
    {
        const auto file = picture (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    /** The desktop window a screen reader would announce with the given role. */
    static juce::Component* desktopWindow (juce::AccessibilityRole role)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* handler = desktop.getComponent (i)->getAccessibilityHandler(); handler != nullptr && handler->getRole() == role)
                return desktop.getComponent (i);
        return nullptr;
    }

    /** Writes the open menu's picture and checks it is drawn on the palette's menu colour and
        shows the item that starts with the given text. */
    void expectMenuPicture (const juce::String& name, const juce::String& item)
    {
        pump (100);
        auto* menu = desktopWindow (juce::AccessibilityRole::popupMenu);
        ASSERT_NE (menu, nullptr) << name;
        const auto image = snapshot (*menu);
        write (image, name);
        EXPECT_TRUE (near (image.getPixelAt (image.getWidth() - 3, image.getHeight() / 2), palette::raised, 6)) << name;
        const auto titles = menutest::openMenuTitles();
        EXPECT_TRUE (std::any_of (titles.begin(), titles.end(), [&] (const auto& t) { return t.startsWith (item); }))
            << name << ": " << titles.joinIntoString ("|");
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
    }
};
} // namespace

TEST_F (MenuPictures, EveryMenuOfTheEditor)
{
    struct Case { const char* name; std::function<void()> open; const char* item; };
    auto& panel = editor->detailPanel;
    const Case cases[] {
        { "menu-rhythms", [&] { click (editor->rhythmsChip); }, "Four on the floor    " },
        { "menu-grid", [&] { click (editor->gridChip); }, "1/8 triplet" },
        { "menu-length", [&] { click (editor->lengthChip); }, "4 bars" },
        { "menu-source", [&] { editor->rows[0]->sourceMenu(); }, "Built-in sounds" },
        { "menu-loop", [&] { panel.loopMenu(); }, "Free" },
        { "menu-slices", [&] { panel.slicesMenu(); }, "Transients" },
        { "menu-root", [&] { panel.rootMenu(); }, "Auto (" },
        { "menu-preset", [&] { editor->showPresetMenu(); }, "FOLLOW" },
        { "menu-key", [&] { editor->keyChip.showMenu(); }, "Auto" },
    };
    ASSERT_NE (processor->copyLayer (0).sample, nullptr) << "the start preset's first layer has a sound";
    for (const auto& c : cases)
    {
        c.open();
        expectMenuPicture (c.name, c.item);
    }
}

TEST_F (MenuPictures, FillProgramMenu)
{
    processor->setParamValue ("mode", 2.0f);
    editor->timerCallback();
    auto& stage = editor->trackStage;
    ASSERT_TRUE (stage.isVisible());
    // The program strip's steps start right of its 74-pixel label.
    stage.mouseDown (mouseAt (stage, { (float) (14 + 74 + 10), (float) (stage.getHeight() - 30) }));
    expectMenuPicture ("menu-fill-program", "Stutter 1/16 rising");
}

TEST_F (MenuPictures, ReplacePresetAlert)
{
    const auto existing = config.folder().getChildFile ("Mine.pliven");
    ASSERT_TRUE (existing.replaceWithText ("x"));
    editor->saveChosenPreset (existing);
    pump (100);
    auto* alert = menutest::findOnDesktop<juce::AlertWindow>();
    ASSERT_NE (alert, nullptr);
    const auto image = snapshot (*alert);
    write (image, "alert-replace-preset");
    EXPECT_TRUE (near (image.getPixelAt (image.getWidth() / 2, 8), palette::panel, 6));
    alert->exitModalState (0);
    pump (50);
}

TEST_F (MenuPictures, Tooltip)
{
    auto& tip = editor->tooltips;
    // Taken at once: a tip shown by hand goes again at the next tick while no mouse rests here.
    tip.displayTip (editor->localPointToGlobal (editor->rhythmsChip.getBounds().getCentre()), editor->rhythmsChip.getTooltip());
    ASSERT_TRUE (tip.isVisible());
    const auto image = snapshot (tip);
    write (image, "tooltip");
    EXPECT_TRUE (near (image.getPixelAt (4, image.getHeight() / 2), palette::raised, 6));
}

} // namespace menupicturestest
