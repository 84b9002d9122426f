// The preset bar's list, menu and arrows: the build's factory presets, then the user's preset
// files, with favourites and browsing through favourites only.

#include "PlivenEditor.h"

#include "DropPlan.h"
#include "FactoryPreset.h"
#include "PlivenLook.h"
#include "PlivenProcessor.h"

namespace
{
// Every user file gets this category; a factory category of the same name would share its submenu.
const juce::String userCategory { "MY PRESETS" };

// A factory preset and a user file with the same name are told apart by whether the current preset
// is a user preset.
bool matchesCurrent (const PresetEntry& entry, const juce::String& presetName, bool userPreset)
{
    return entry.name == presetName && (entry.factoryIndex < 0) == userPreset;
}
} // namespace

std::vector<PresetEntry> PlivenEditor::presetList() const
{
    std::vector<PresetEntry> list;
    const auto& table = pliven::factoryPresets();
    // Factory entries come first, in the processor's order, each carrying its index into the
    // table; the menu IDs and the arrows both rely on this order.
    for (const int index : processor.factoryPresetList())
        list.push_back ({ table[(size_t) index].name, table[(size_t) index].category, {}, index });

    // Listed by extension rather than by a wildcard, so "X.PLIVEN" counts on a case-sensitive
    // file system as it does on Windows.
    for (const auto& item : juce::RangedDirectoryIterator (PlivenProcessor::presetFolder(), false, "*",
                                                           juce::File::findFiles))
        if (isPresetFile (item.getFile()))
            list.push_back ({ item.getFile().getFileNameWithoutExtension(), userCategory, item.getFile(), -1 });
    return list;
}

juce::PopupMenu PlivenEditor::presetMenuItems (const std::vector<PresetEntry>& list)
{
    const auto presetName = processor.getPresetName();
    const bool userPreset = processor.isUserPreset();
    // Reloaded before the favourite keys are tested, so the FAVOURITES submenu reflects the store
    // as saved.
    favourites.reloadIfChanged();

    juce::StringArray categories;
    std::vector<juce::PopupMenu> subMenus;
    juce::PopupMenu favouriteItems;
    juce::String currentCategory;
    // Categories are collected in the order first seen, and each one's submenu sits at the same
    // position in subMenus as its name in categories.
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& entry = list[i];
        const bool ticked = matchesCurrent (entry, presetName, userPreset);
        if (ticked)
            currentCategory = entry.category;
        if (! categories.contains (entry.category))
        {
            categories.add (entry.category);
            subMenus.emplace_back();
        }
        // IDs are list index + 1, so 0 from a dismissed menu never names an entry and
        // choosePresetItem can index back with id - 1.
        const int id = (int) i + 1;
        subMenus[(size_t) categories.indexOf (entry.category)].addItem (id, entry.name, true, ticked);
        // A favourite has the same ID as its category item, so choosing it from FAVOURITES loads
        // the same entry.
        if (favourites.keys.contains (FavouriteStore::keyFor (entry.name, entry.factoryIndex < 0)))
            favouriteItems.addItem (id, entry.name, true, ticked);
    }

    juce::PopupMenu menu;
    menu.addSubMenu ("FAVOURITES", favouriteItems, favouriteItems.getNumItems() > 0);
    menu.addItem (onlyFavouritesItem, "Arrows browse favourites only", true, favourites.onlyFavs);
    menu.addSeparator();
    for (int c = 0; c < categories.size(); ++c)
    {
        const auto& category = categories[c];
        // User files are skipped here and get their own submenu after the separator.
        if (category == userCategory)
            continue;
        // The INIT category gets no submenu: each of its entries is a top-level item labelled
        // INIT.
        if (category == "INIT")
        {
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].category == category)
                    menu.addItem ((int) i + 1, "INIT", true, currentCategory == category);
        }
        else
            menu.addSubMenu (category, subMenus[(size_t) c], true, juce::Image(), currentCategory == category);
    }
    menu.addSeparator();
    const int userIndex = categories.indexOf (userCategory);
    // With no user files the submenu is empty and disabled; it is ticked whenever the current
    // preset is a user preset.
    const auto userItems = userIndex >= 0 ? subMenus[(size_t) userIndex] : juce::PopupMenu();
    menu.addSubMenu (userCategory, userItems, userItems.getNumItems() > 0, juce::Image(), userPreset);
    menu.addItem (savePresetItem, "Save preset...");
    menu.addItem (loadPresetItem, "Load preset...");
    menu.addItem (openFolderItem, "Open preset folder");
    return menu;
}

void PlivenEditor::showPresetMenu()
{
    auto list = presetList();
    auto menu = presetMenuItems (list); // before the callback takes the list
    showMenuInLook (std::move (menu), presetButton, juce::PopupMenu::Options().withTargetComponent (&presetButton),
                    [safe = juce::Component::SafePointer<PlivenEditor> (this), list = std::move (list)] (int id) {
                        if (safe != nullptr)
                            safe->choosePresetItem (id, list);
                    });
}

void PlivenEditor::choosePresetItem (int id, const std::vector<PresetEntry>& list)
{
    // A dismissed menu gives 0, which matches no branch and does nothing.
    if (id >= 1 && id <= (int) list.size())
        loadPresetEntry (list[(size_t) id - 1]);
    else if (id == onlyFavouritesItem)
    {
        // The store is reloaded before toggling, so saving it does not overwrite favourites
        // changed since it was last read.
        favourites.reloadIfChanged();
        favourites.onlyFavs = ! favourites.onlyFavs;
        favourites.save();
    }
    else if (id == savePresetItem)
        savePresetAs();
    else if (id == loadPresetItem)
        loadPresetFile();
    else if (id == openFolderItem)
        presetFolderChip.triggerClick();
}

void PlivenEditor::loadPresetEntry (const PresetEntry& entry)
{
    if (entry.factoryIndex < 0)
        processor.loadPreset (entry.file);
    else
        processor.applyFactoryPreset (entry.factoryIndex);
}

void PlivenEditor::stepPreset (int direction)
{
    const auto list = presetList();
    if (list.empty())
        return;
    const auto presetName = processor.getPresetName();
    const bool userPreset = processor.isUserPreset();
    // With no match the current index stays 0; with several matches the last one wins.
    int current = 0;
    for (int i = 0; i < (int) list.size(); ++i)
        if (matchesCurrent (list[(size_t) i], presetName, userPreset))
            current = i;
    loadPresetEntry (list[(size_t) favourites.step (current, (int) list.size(), direction, list)]);
}
