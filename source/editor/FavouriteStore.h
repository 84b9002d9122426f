#pragma once

#include "PresetEntry.h"

#include <vector>

/** The favourite presets, kept in one text file that every instance of both builds shares. Each
    query first re-reads the file when its modification time changed, so a star set in another
    instance shows at this one's next query. */
class FavouriteStore
{
public:
    /** "favorites.txt" in "Orlenby Audio/Pliven" under the user's application-data folder. */
    static juce::File defaultFile();

    explicit FavouriteStore (const juce::File& file);

    void load();
    /** Writes the file (CR LF line ends, UTF-8); a failure leaves the in-memory state as it is. */
    void save();
    /** Re-reads the file when its modification time is not the one last seen. */
    void reloadIfChanged();

    bool isFavourite (const juce::String& presetName, bool user);
    bool onlyFavourites();
    /** The index the arrows move to from current in a list of count entries (direction -1 or +1):
        wrapping, and only over favourites while onlyFavs is set and the list holds one. */
    int step (int current, int count, int direction, const std::vector<PresetEntry>& entries);

    /** "user:" or "factory:" and the trimmed name. */
    static juce::String keyFor (const juce::String& presetName, bool user);

    const juce::File file;
    juce::StringArray keys;
    bool onlyFavs = false;
    juce::int64 lastModified = 0; // the file's modification time at the last load or save, in ns; 0 when missing
};
