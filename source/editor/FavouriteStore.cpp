/*
 * Keeps the favourite preset keys and the only-favourites flag in a plain text file, one key per
 * line. Each query calls reloadIfChanged, which compares the file's modification time with the one
 * recorded at the last load or save and re-reads the file when they differ. Save records the new
 * time, so this instance's own writes do not cause a reload.
 */
#include "FavouriteStore.h"

#include "PlivenProcessor.h"

#include <chrono>
#include <filesystem>

namespace
{
const juce::String onlyFavsLine { "#onlyFavs=1" };

/** The file's modification time in nanoseconds since 1970, 0 for a missing file. Read through
    the standard library because the framework gives whole seconds on Linux, which would miss a
    second write within the same second. */
juce::int64 modificationTime (const juce::File& file)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time (file.getFullPathName().toStdString(), error);
    // A missing path, or one that is not a regular file, reads as 0, the same value lastModified
    // holds after loading a missing file.
    if (error || ! file.existsAsFile())
        return 0;
    const auto system = std::chrono::file_clock::to_sys (time);
    return std::chrono::duration_cast<std::chrono::nanoseconds> (system.time_since_epoch()).count();
}
} // namespace

juce::File FavouriteStore::defaultFile()
{
    // Beside the user's default preset, in "Orlenby Audio/Pliven".
    return PlivenProcessor::defaultPresetFile().getSiblingFile ("favorites.txt");
}

FavouriteStore::FavouriteStore (const juce::File& favouritesFile) : file (favouritesFile)
{
    load();
}

void FavouriteStore::load()
{
    keys.clear();
    onlyFavs = false;
    // The time is taken before the read, so a write that lands during the read differs from it and
    // is picked up at the next query.
    lastModified = modificationTime (file);

    juce::StringArray lines;
    lines.addLines (file.existsAsFile() ? file.loadFileAsString() : juce::String());
    // Lines are trimmed; the exact flag line sets onlyFavs, blank lines and other '#' lines are
    // skipped, and a repeated key is kept once.
    for (auto line : lines)
    {
        line = line.trim();
        if (line == onlyFavsLine)
            onlyFavs = true;
        else if (line.isNotEmpty() && ! line.startsWithChar ('#'))
            keys.addIfNotAlreadyThere (line);
    }
}

void FavouriteStore::save()
{
    file.getParentDirectory().createDirectory();

    juce::String text;
    if (onlyFavs)
        text << onlyFavsLine << "\r\n";
    for (const auto& key : keys)
        text << key << "\r\n";

    // lastModified only moves on a successful write; after a failure the next query compares
    // against the older time.
    if (file.replaceWithText (text, false, false, "\r\n"))
        lastModified = modificationTime (file);
}

void FavouriteStore::reloadIfChanged()
{
    if (modificationTime (file) != lastModified)
        load();
}

juce::String FavouriteStore::keyFor (const juce::String& presetName, bool user)
{
    // Trimming makes "Pad " and "Pad" the same key, "user:Pad".
    return (user ? "user:" : "factory:") + presetName.trim();
}

bool FavouriteStore::isFavourite (const juce::String& presetName, bool user)
{
    reloadIfChanged();
    return keys.contains (keyFor (presetName, user));
}

bool FavouriteStore::onlyFavourites()
{
    reloadIfChanged();
    return onlyFavs;
}

int FavouriteStore::step (int current, int count, int direction, const std::vector<PresetEntry>& entries)
{
    reloadIfChanged();
    if (count <= 0)
        return 0;

    const auto isFavouriteEntry = [this, &entries] (int index) {
        const auto& entry = entries[(size_t) index];
        // An entry with a negative factoryIndex is looked up as a user preset.
        return keys.contains (keyFor (entry.name, entry.factoryIndex < 0));
    };
    // Only indices held in entries can be tested, so candidates at or past listed never count as
    // favourites.
    const int listed = juce::jmin (count, (int) entries.size());
    bool anyFavourite = false;
    for (int i = 0; i < listed && ! anyFavourite; ++i)
        anyFavourite = isFavouriteEntry (i);
    // With the flag set but no favourite among the listed entries, stepping falls back to plain
    // wrapping.
    const bool favouritesOnly = onlyFavs && anyFavourite;

    for (int k = 1; k <= count; ++k)
    {
        // The double modulo keeps negative results in range: from 0 with direction -1 and count 5,
        // (-1 % 5 + 5) % 5 gives 4.
        const int candidate = ((current + k * direction) % count + count) % count;
        if (! favouritesOnly || (candidate < listed && isFavouriteEntry (candidate)))
            return candidate;
    }
    return current;
}
