// The commands of the preset bar, the A/B buttons, the pattern chips and the SETTINGS chips. The
// window binds the others with its controls; every command runs on the message thread from a click.

#include "PlivenEditor.h"

#include "PlivenProcessor.h"

void PlivenEditor::bindPresetCommands()
{
    presetButton.onClick = [this] { showPresetMenu(); };
    previousButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };
    star.onClick = [this] { toggleFavourite(); };
    saveButton.onClick = [this] { savePresetAs(); };
    abButton.onClick = [this] { processor.toggleAB(); };
    copyAbButton.onClick = [this] { processor.copyAB(); };

    gridChip.onClick = [this] { gridMenu(); };
    lengthChip.onClick = [this] { lengthMenu(); };
    rhythmsChip.onClick = [this] { rhythmMenu(); };

    saveDefaultChip.onClick = [this] { processor.saveAsDefault(); };
    factoryResetChip.onClick = [this] { processor.factoryReset(); };
    presetFolderChip.onClick = [] { openPresetFolder(); };
}

void PlivenEditor::toggleFavourite()
{
    favourites.reloadIfChanged();
    const auto key = FavouriteStore::keyFor (processor.getPresetName(), processor.isUserPreset());
    if (favourites.keys.contains (key))
        favourites.keys.removeString (key);
    else
        favourites.keys.add (key);
    favourites.save();
}

void PlivenEditor::openPresetFolder()
{
    const auto folder = PlivenProcessor::presetFolder();
    folder.createDirectory();
    folder.revealToUser();
}
