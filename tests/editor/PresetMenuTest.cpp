// The preset menu, the arrows and the SAVE and LOAD choosers on the real editor and processor of
// each build, with favourites and user preset files in a temporary config folder.

#include "FactoryPreset.h"
#include "MenuTestKit.h"
#include "PlivenEditor.h"

namespace presetmenutest
{

using namespace editortest;

namespace
{
// Each test gets a fresh editor on the fixture's processor. folder is the user preset folder that
// the processor reports, so files written there show up in the editor's preset list.
class PresetMenuTest : public EditorTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first because the editor on the next line is built on its processor.
        EditorTest::SetUp();
        editor = std::make_unique<PlivenEditor> (*processor);
        folder = PlivenProcessor::presetFolder();
    }

    void TearDown() override
    {
        // The editor was built on *processor, so it is destroyed before the base fixture's
        // teardown runs.
        editor.reset();
        EditorTest::TearDown();
    }

    /** Opens the editor of the other build in the same config folder. */
    void reopen (bool instrumentBuild)
    {
        // The old editor goes first, while the processor it refers to still exists; the processor
        // is replaced two lines down.
        editor.reset();
        // instrument is set before the processor is built, because the second constructor argument
        // comes from it: 1 for the instrument build, 0 for the effect. folder is left as it is, so
        // the new editor sees the same preset and favourites files.
        instrument = instrumentBuild;
        processor = std::make_unique<PlivenProcessor> (1, instrument ? 1 : 0);
        editor = std::make_unique<PlivenEditor> (*processor);
    }

    void writeUserPreset (const juce::String& fileName)
    {
        // The folder is created first so that savePreset has somewhere to write on first use.
        folder.createDirectory();
        // Saves the processor's current state under the exact name given, extension included. This
        // lets tests write upper-case extensions such as "LOUD.PLIVEN".
        processor->savePreset (folder.getChildFile (fileName));
    }

    void setFavourites (const juce::StringArray& keys, bool onlyFavourites)
    {
        // Writes the favourites file: an optional "#onlyFavs=1" line, then one key per line, each
        // ending in CRLF. For example, ({ "factory:A" }, true) gives
        // "#onlyFavs=1\r\nfactory:A\r\n".
        juce::String text = onlyFavourites ? "#onlyFavs=1\r\n" : "";
        for (const auto& key : keys)
            text << key << "\r\n";
        // The parent folder is created so that replaceWithText has a place to write the file.
        FavouriteStore::defaultFile().getParentDirectory().createDirectory();
        FavouriteStore::defaultFile().replaceWithText (text);
    }

    int factoryIndexOf (const juce::String& name) const
    {
        // Returns the index of the first factory preset whose name matches exactly, or -1 when
        // none does.
        const auto& table = pliven::factoryPresets();
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].name == name)
                return (int) i;
        return -1;
    }

    juce::String presetName() const { return processor->getPresetName(); }

    std::unique_ptr<PlivenEditor> editor;
    juce::File folder;
};

// Holds a copy of the fields the tests compare for one top-level menu item. subMenu points into
// the menu it was read from, so each test keeps its menus in named variables for as long as these
// items are used.
struct TopItem
{
    juce::String text;
    int id;
    bool enabled, ticked, separator;
    const juce::PopupMenu* subMenu;
};

std::vector<TopItem> topLevel (const juce::PopupMenu& menu)
{
    std::vector<TopItem> items;
    // The iterator is built without recursion, so only top-level items are listed. Items inside
    // sub-menus are reached through subMenu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator, item.subMenu.get() });
    }
    return items;
}

// Returns the first item with exactly this text, or nullptr. Callers assert non-null before they
// dereference it.
const TopItem* find (const std::vector<TopItem>& items, const juce::String& text)
{
    for (const auto& item : items)
        if (item.text == text)
            return &item;
    return nullptr;
}

// Lists a sub-menu's item texts, adding " *" to ticked ones, e.g. "Follow - Hit On Every Hit *"
// and "Mine". A null menu gives an empty array.
juce::StringArray texts (const juce::PopupMenu* menu)
{
    juce::StringArray out;
    if (menu != nullptr)
        for (const auto& item : topLevel (*menu))
            out.add (item.text + (item.ticked ? " *" : ""));
    return out;
}
} // namespace

TEST_F (PresetMenuTest, TheMenuHoldsFavouritesCategoriesMyPresetsAndTheFileCommands)
{
    // An empty folder: MY PRESETS and FAVOURITES are there but disabled.
    auto list = editor->presetList();
    // With no user files, the list holds exactly the factory presets.
    ASSERT_EQ (list.size(), processor->factoryPresetList().size());
    // The menu is kept in a variable because the TopItem pointers read from it point into it.
    const auto emptyMenu = editor->presetMenuItems (list);
    auto items = topLevel (emptyMenu);
    ASSERT_NE (find (items, "FAVOURITES"), nullptr);
    EXPECT_FALSE (find (items, "FAVOURITES")->enabled);
    ASSERT_NE (find (items, "MY PRESETS"), nullptr);
    EXPECT_FALSE (find (items, "MY PRESETS")->enabled);

    // Three user presets are written: one with an upper-case extension, and one sharing a factory
    // preset's name.
    writeUserPreset ("Mine.pliven");
    writeUserPreset ("LOUD.PLIVEN");
    writeUserPreset ("Follow - Hit On Every Hit.pliven");
    // A text file and a directory with the preset extension are added; the expected three user
    // names show that neither is listed.
    folder.getChildFile ("notes.txt").replaceWithText ("not a preset");
    folder.getChildFile ("folder.pliven").createDirectory();
    // The current preset is the factory one of the shared name, so the ticks below belong to it
    // and not to the user file.
    processor->applyFactoryPreset (factoryIndexOf ("Follow - Hit On Every Hit"));
    // The key for a preset that does not exist is absent from the FAVOURITES sub-menu, which holds
    // only two entries.
    setFavourites ({ "factory:Follow - Hit On Every Hit", "user:Mine", "factory:No Such Preset" }, false);

    list = editor->presetList();
    juce::StringArray userNames;
    for (const auto& entry : list)
        if (entry.factoryIndex < 0)
        {
            EXPECT_EQ (entry.category, "MY PRESETS");
            userNames.add (entry.name);
        }
    // Sorted before comparing, so the test does not depend on the order of the list. "LOUD" shows
    // the extension dropped from its upper-case form.
    userNames.sort (false);
    EXPECT_EQ (userNames.joinIntoString ("|"), "Follow - Hit On Every Hit|LOUD|Mine") << "any case of the extension";

    const auto menu = editor->presetMenuItems (list);
    items = topLevel (menu);
    // Expected layout: FAVOURITES, the favourites-only toggle, a separator, INIT, the categories,
    // MY PRESETS, and the last three file commands.
    EXPECT_EQ (items[0].text, "FAVOURITES");
    EXPECT_TRUE (items[0].enabled);
    EXPECT_EQ (texts (items[0].subMenu).joinIntoString ("|"), "Follow - Hit On Every Hit *|Mine");
    EXPECT_EQ (items[1].id, PlivenEditor::onlyFavouritesItem);
    EXPECT_EQ (items[1].text, "Arrows browse favourites only");
    EXPECT_FALSE (items[1].ticked);
    EXPECT_TRUE (items[2].separator);
    EXPECT_EQ (items[3].text, "INIT") << "INIT is an item of its own, not a sub-menu";
    EXPECT_EQ (items[3].subMenu, nullptr);
    EXPECT_EQ (items[3].id, 1);
    const auto& factory = pliven::factoryPresets();
    // The category is read from the factory table rather than written out, so the test follows the
    // table.
    const auto followCategory = factory[(size_t) factoryIndexOf ("Follow - Hit On Every Hit")].category;
    const auto* follow = find (items, followCategory);
    ASSERT_NE (follow, nullptr);
    // A category holding the current preset is ticked as well as its item.
    EXPECT_TRUE (follow->ticked);
    EXPECT_TRUE (texts (follow->subMenu).contains ("Follow - Hit On Every Hit *"));

    const auto* mine = find (items, "MY PRESETS");
    ASSERT_NE (mine, nullptr);
    EXPECT_TRUE (mine->enabled);
    EXPECT_FALSE (mine->ticked);
    EXPECT_TRUE (texts (mine->subMenu).contains ("Follow - Hit On Every Hit")) << "the user file of that name is not ticked";
    // The file commands are the last three items, whatever the number of categories before them.
    const auto tail = std::vector<TopItem> (items.end() - 3, items.end());
    EXPECT_EQ (tail[0].id, PlivenEditor::savePresetItem);
    EXPECT_EQ (tail[0].text, "Save preset...");
    EXPECT_EQ (tail[1].text, "Load preset...");
    EXPECT_EQ (tail[2].id, PlivenEditor::openFolderItem);
    EXPECT_EQ (tail[2].text, "Open preset folder");
    // Every pair of neighbours is checked, so an empty group between two separators would fail
    // here.
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_FALSE (items[i].separator && items[i - 1].separator) << "no two separators in a row";

    // The user file of that name is ticked only while it is the current preset, and so is MY PRESETS.
    editor->loadPresetEntry (list[(size_t) (std::find_if (list.begin(), list.end(), [] (const PresetEntry& e) {
                                                  return e.factoryIndex < 0 && e.name == "Follow - Hit On Every Hit";
                                              }) - list.begin())]);
    // The menu is rebuilt from the same list, so only the current preset has changed.
    const auto userMenu = editor->presetMenuItems (list);
    items = topLevel (userMenu);
    EXPECT_TRUE (find (items, "MY PRESETS")->ticked);
    EXPECT_TRUE (texts (find (items, "MY PRESETS")->subMenu).contains ("Follow - Hit On Every Hit *"));
    EXPECT_FALSE (find (items, followCategory)->ticked);
}

TEST_F (PresetMenuTest, ArrowsWalkTheBuildsListAndWrapAround)
{
    // last is the final entry of each build's list, checked against list.back() below.
    struct Case { bool instrument; const char* last; };
    for (const auto c : { Case { false, "Drum Loop Mangler" }, Case { true, "Melodic - Sub Octave Drop" } })
    {
        reopen (c.instrument);
        const auto list = editor->presetList();
        // Factory index 0 is INIT, the first entry, so "previous" has to wrap around.
        processor->applyFactoryPreset (0);
        ASSERT_EQ (presetName(), "INIT");
        // Previous from the first entry goes to the last entry; next from there returns to the
        // first.
        click (editor->previousButton);
        EXPECT_EQ (presetName(), c.last) << "instrument " << c.instrument;
        EXPECT_EQ (list.back().name, c.last);
        click (editor->nextButton);
        EXPECT_EQ (presetName(), "INIT") << "and back round";
        click (editor->nextButton);
        EXPECT_EQ (presetName(), list[1].name);
        // An arrow step is recorded in the undo history under the name "Preset".
        EXPECT_EQ (processor->undoManager.getUndoDescription(), "Preset");
    }
}

TEST_F (PresetMenuTest, OnlyFavouritesTheArrowsCycleTheFavouritesInListOrder)
{
    const auto list = editor->presetList();
    // Three entries are picked by list position. The file lists them as c, a, b, but the arrows
    // visit them in list order: a, b, c.
    const juce::String a = list[5].name, b = list[20].name, c = list[100].name;
    setFavourites ({ "factory:" + c, "factory:" + a, "factory:" + b }, true);
    processor->applyFactoryPreset (0);

    // INIT is not a favourite, so the first "next" lands on a, the first favourite in the list.
    // After c it wraps back to a.
    for (const auto& expected : { a, b, c, a })
    {
        click (editor->nextButton);
        EXPECT_EQ (presetName(), expected);
    }
    click (editor->previousButton);
    EXPECT_EQ (presetName(), c) << "wraps backwards too";

    // Only favourites but no favourite in the list: the arrows walk the whole list.
    setFavourites ({ "factory:No Such Preset" }, true);
    processor->applyFactoryPreset (0);
    click (editor->nextButton);
    EXPECT_EQ (presetName(), list[1].name);
}

TEST_F (PresetMenuTest, TheInstrumentHidesTrackPresetsEvenWhenTheyAreFavourites)
{
    const auto& table = pliven::factoryPresets();
    juce::String trackPreset, plainPreset;
    // Keeps the last track-needing preset and the last other preset in the table.
    for (const auto& preset : table)
        (preset.needsTrack ? trackPreset : plainPreset) = preset.name;
    setFavourites ({ "factory:" + trackPreset, "factory:" + plainPreset }, true);
    // Reopened in the instrument build, using the favourites file just written.
    reopen (true);

    const auto list = editor->presetList();
    for (const auto& entry : list)
        EXPECT_NE (entry.name, trackPreset);
    const auto menu = editor->presetMenuItems (list);
    const auto items = topLevel (menu);
    EXPECT_EQ (texts (find (items, "FAVOURITES")->subMenu).joinIntoString ("|"), plainPreset);
    EXPECT_TRUE (find (items, "Arrows browse favourites only")->ticked);

    // Pressed twice: with a single favourite, every "next" loads that same preset again.
    for (int i = 0; i < 2; ++i)
    {
        click (editor->nextButton);
        EXPECT_EQ (presetName(), plainPreset) << "the one favourite of the build reloads";
    }
}

TEST_F (PresetMenuTest, TheOpenMenuChoosesAPresetAndTogglesFavouritesOnly)
{
    // The editor is shown on the desktop so that a real popup menu can open from its button.
    menutest::showOnDesktop (*editor);
    click (editor->presetButton);
    // The events are pumped so that the menu, which opens asynchronously, is showing before it is
    // read.
    pump (100);
    const auto titles = menutest::openMenuTitles();
    EXPECT_TRUE (titles.contains ("INIT"));
    EXPECT_TRUE (titles.contains ("FOLLOW"));
    EXPECT_TRUE (titles.contains ("Open preset folder"));
    // Choosing the toggle writes the flag to the favourites file at once.
    ASSERT_TRUE (menutest::pressMenuItem ("Arrows browse favourites only"));
    EXPECT_TRUE (FavouriteStore::defaultFile().loadFileAsString().contains ("#onlyFavs=1"));

    click (editor->presetButton);
    pump (100);
    // The reopened menu shows the toggle ticked, read back from the stored flag.
    EXPECT_TRUE (menutest::tickedTitles().contains ("Arrows browse favourites only"));
    ASSERT_TRUE (menutest::pressMenuItem ("INIT"));
    EXPECT_EQ (presetName(), "INIT");

    // A dismissed menu does nothing.
    click (editor->presetButton);
    pump (100);
    // Dismissing the menu without a choice has to leave the preset as it was.
    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);
    EXPECT_EQ (presetName(), "INIT");
    editor->removeFromDesktop();
}

TEST_F (PresetMenuTest, SaveProposesALegalNameAndAsksBeforeReplacingTheFinalFile)
{
    // The name contains a '/', which cannot go into a file name as it stands.
    processor->applyFactoryPreset (factoryIndexOf ("Gate - Trance 1/16"));
    ASSERT_EQ (presetName(), "Gate - Trance 1/16");
    menutest::showOnDesktop (*editor);

    // Clicks SAVE, notes the file the chooser proposes, types a name and presses Save. Returns an
    // empty File when no browser appears, which makes the expectation on the proposal fail.
    const auto saveAs = [this] (const juce::String& typed) {
        click (editor->saveButton);
        pump (100);
        auto* browser = menutest::findOnDesktop<juce::FileBrowserComponent>();
        if (browser == nullptr)
            return juce::File();
        const auto proposed = browser->getSelectedFile (0);
        browser->setFileName (typed);
        auto* dialog = menutest::findOnDesktop<juce::FileChooserDialogBox>();
        menutest::clickButtonTitled (*dialog, "Save");
        pump (100);
        return proposed;
    };

    const auto proposed = saveAs ("X");
    // The '/' of "Gate - Trance 1/16" becomes '-' in the proposed file name.
    EXPECT_EQ (proposed, folder.getChildFile ("Gate - Trance 1-16.pliven")) << "no folder separator in the name";
    const auto x = folder.getChildFile ("X.pliven");
    ASSERT_TRUE (x.existsAsFile()) << "a new name is saved at once, with its extension";
    EXPECT_EQ (presetName(), "X");
    EXPECT_EQ (processor->getStatus(), "Preset saved: X");

    // Typing "X" again means X.pliven: asked about it, and "Cancel" keeps the file.
    processor->setParamValue ("output", -15.0f);
    juce::MemoryBlock before;
    x.loadFileAsData (before);
    // Reads the file again on each call, so each comparison sees what is on disk at that moment.
    const auto contents = [&x] {
        juce::MemoryBlock block;
        x.loadFileAsData (block);
        return block;
    };
    saveAs ("X");
    auto* question = menutest::findOnDesktop<juce::AlertWindow>();
    ASSERT_NE (question, nullptr) << "the final file exists: the user is asked";
    EXPECT_EQ (question->getName(), "Replace preset?");
    // The chooser is closed and the question is open, yet the file is still the old one.
    EXPECT_EQ (contents(), before) << "nothing written before the answer";
    ASSERT_TRUE (menutest::clickButtonTitled (*question, "Cancel"));
    EXPECT_EQ (contents(), before);

    saveAs ("X");
    question = menutest::findOnDesktop<juce::AlertWindow>();
    ASSERT_NE (question, nullptr);
    ASSERT_TRUE (menutest::clickButtonTitled (*question, "Replace"));
    // Replace writes the changed state over the file.
    EXPECT_NE (contents(), before);
    EXPECT_EQ (processor->getStatus(), "Preset saved: X");
    editor->removeFromDesktop();
}

TEST_F (PresetMenuTest, ChosenNamesEndInTheirPresetExtension)
{
    folder.createDirectory();
    struct Case { const char* chosen; const char* written; };
    for (const auto c : { Case { "Plain", "Plain.pliven" }, Case { "Loop.wav", "Loop.pliven" },
                          Case { "Kept.PLIVEN", "Kept.PLIVEN" }, Case { "Dots.in.name", "Dots.in.pliven" } })
    {
        // Extension rules: a name without an extension gets ".pliven"; another extension is
        // replaced, and only the last one ("Dots.in.name" becomes "Dots.in.pliven"); an upper-case
        // ".PLIVEN" is left as it is.
        editor->saveChosenPreset (folder.getChildFile (c.chosen));
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile()) << c.chosen;
        // The status shows the file name without its extension, e.g. "Preset saved: Loop".
        EXPECT_EQ (processor->getStatus(), "Preset saved: " + folder.getChildFile (c.written).getFileNameWithoutExtension());
    }
    EXPECT_FALSE (folder.getChildFile ("Kept.pliven").existsAsFile()) << "an upper-case extension is kept as it is";
}

TEST_F (PresetMenuTest, LoadChooserListsPresetFilesOfAnyCaseAndLoadsTheChoice)
{
    // Output is set to -7 before the file is written, and INIT is applied afterwards. So -7 after
    // loading can only come from the file.
    processor->setParamValue ("output", -7.0f);
    writeUserPreset ("Shouted.PLIVEN");
    processor->applyFactoryPreset (0);
    menutest::showOnDesktop (*editor);

    // Called directly with the load item, just as choosing "Load preset..." in the menu would do.
    editor->choosePresetItem (PlivenEditor::loadPresetItem, editor->presetList()); // the menu's "Load preset..."
    pump (100);
    auto* browser = menutest::findOnDesktop<juce::FileBrowserComponent>();
    ASSERT_NE (browser, nullptr);
    // The chooser's filter accepts the extension in either case and rejects other extensions.
    EXPECT_TRUE (browser->isFileSuitable (folder.getChildFile ("Shouted.PLIVEN")));
    EXPECT_TRUE (browser->isFileSuitable (folder.getChildFile ("quiet.pliven")));
    EXPECT_FALSE (browser->isFileSuitable (folder.getChildFile ("notes.txt")));
    browser->setFileName ("Shouted.PLIVEN");
    menutest::clickButtonTitled (*menutest::findOnDesktop<juce::FileChooserDialogBox>(), "Open");
    pump (100);
    EXPECT_EQ (presetName(), "Shouted");
    // Loading restores the parameter saved in the file.
    EXPECT_FLOAT_EQ (processor->getParamValue ("output"), -7.0f);
    editor->removeFromDesktop();
}

} // namespace presetmenutest
