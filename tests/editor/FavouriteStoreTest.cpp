// The favourites file: its bytes, what it accepts, reloads after another instance's write, and
// the arrows' step through a preset list.

#include "FavouriteStore.h"
#include "ScopedConfigHome.h"

#include <gtest/gtest.h>

namespace favouritestoretest
{

namespace
{
// config is declared before file, so the temporary config folder is in place before defaultFile()
// is evaluated.
class FavouriteStoreTest : public ::testing::Test
{
protected:
    pliventest::ScopedConfigHome config;
    juce::File file = FavouriteStore::defaultFile();

    static std::vector<PresetEntry> entries (std::initializer_list<const char*> names)
    {
        std::vector<PresetEntry> list;
        int index = 0;
        for (const char* name : names)
            list.push_back ({ name, "CAT", {}, index++ });
        return list;
    }
};
} // namespace

TEST_F (FavouriteStoreTest, LivesUnderTheUsersConfigFolder)
{
    EXPECT_TRUE (file.isAChildOf (config.folder()));
    EXPECT_EQ (file.getFileName(), "favorites.txt");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Pliven");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "Orlenby Audio");
}

TEST_F (FavouriteStoreTest, FirstStarCreatesTheFileWithCrLfLines)
{
    FavouriteStore store (file);
    EXPECT_FALSE (store.isFavourite ("Kick Stack", false));
    // keyFor trims the name, so "  Kick Stack " is stored as factory:Kick Stack.
    store.keys.add (FavouriteStore::keyFor ("  Kick Stack ", false));
    store.onlyFavs = true;
    store.keys.add (FavouriteStore::keyFor ("Mine", true));
    store.save();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The onlyFavs line is written before the keys, and every line ends in CRLF.
    EXPECT_EQ (bytes.toString(), "#onlyFavs=1\r\nfactory:Kick Stack\r\nuser:Mine\r\n");
    EXPECT_TRUE (store.isFavourite ("Kick Stack", false));
    EXPECT_FALSE (store.isFavourite ("Kick Stack", true)) << "a user preset of the same name is another key";
    EXPECT_FALSE (store.isFavourite ("kick stack", false)) << "keys are case-sensitive";
}

TEST_F (FavouriteStoreTest, ReadsWhatItAccepts)
{
    struct Case { const char* text; int keys; bool onlyFavs; };
    for (auto [text, keys, onlyFavs] : {
             // Duplicate keys count once, a bare CR also ends a line, the onlyFavs line is read
             // wherever it stands, and comment and blank lines add no key.
             Case { "factory:A\nfactory:A\r\n", 1, false },
             Case { "  factory:A  \r  user:B\n", 2, false },
             Case { "factory:A\n#onlyFavs=1\n", 1, true },
             Case { "#onlyFavs=0\n# a note\n\nfactory:A", 1, false },
         })
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        FavouriteStore store (file);
        EXPECT_EQ (store.keys.size(), keys) << text;
        EXPECT_EQ (store.onlyFavs, onlyFavs) << text;
    }
    // This store reads the last case's file, which holds factory:A.
    FavouriteStore store (file);
    EXPECT_TRUE (store.isFavourite (" A ", false)) << "the trimmed name matches";
}

TEST_F (FavouriteStoreTest, AnotherInstancesWriteShowsAtTheNextQuery)
{
    FavouriteStore mine (file), theirs (file);
    EXPECT_FALSE (mine.isFavourite ("Groove", false));
    theirs.keys.add ("factory:Groove");
    theirs.save();
    // mine saw no favourite before the other store's save, and sees the new key on the next query
    // without being reloaded.
    EXPECT_TRUE (mine.isFavourite ("Groove", false));

    // A second write within the same second is seen as well (file times tick in a few ms).
    juce::Thread::sleep (20);
    theirs.keys.clear();
    theirs.save();
    EXPECT_FALSE (mine.isFavourite ("Groove", false));
}

TEST_F (FavouriteStoreTest, StepWrapsAndSkipsToFavourites)
{
    FavouriteStore store (file);
    const auto list = entries ({ "A", "B", "C", "D" });
    // An empty list with count 0 gives back 0.
    EXPECT_EQ (store.step (0, 0, 1, {}), 0);

    store.onlyFavs = true; // no favourite in the list: every entry counts
    // Stepping wraps at both ends: forward from 3 gives 0, back from 0 gives 3.
    EXPECT_EQ (store.step (3, 4, 1, list), 0);
    EXPECT_EQ (store.step (0, 4, -1, list), 3);

    store.keys = { "factory:B", "factory:D" };
    struct Case { int current, direction, expected; };
    // With only B and D starred, stepping moves between indices 1 and 3 and wraps: forward from 3
    // returns to 1, back from 0 lands on 3.
    for (auto [current, direction, expected] : { Case { 1, 1, 3 }, Case { 3, 1, 1 }, Case { 2, -1, 1 }, Case { 0, -1, 3 } })
        EXPECT_EQ (store.step (current, 4, direction, list), expected) << current << " " << direction;

    store.keys = { "factory:C" };
    EXPECT_EQ (store.step (2, 4, 1, list), 2) << "the only favourite returns itself";

    store.onlyFavs = false;
    // With onlyFavs off, every entry counts again, so forward from 2 is 3.
    EXPECT_EQ (store.step (2, 4, 1, list), 3);
}

} // namespace favouritestoretest
