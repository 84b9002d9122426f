// User preset files, the default preset, the factory reset and A/B, through the processor with a
// temporary config folder.

#include "ProcessorTestKit.h"

#include "BuiltinSounds.h"
#include "StateTestKit.h"

#include <future>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace userpresetstest
{

using slottest::ProcessorTest;

namespace
{
// Every test starts with the clap in slot 0 and step 5 on, a state that differs from INIT.
class UserPresets : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor->loadBuiltin (0, pliven::soundClap);
        processor->editLayer (0, [] (PlivenProcessor::Layer& l) { l.steps[5].on = 1; }, false);
    }

    juce::File presetFile (const juce::String& name) const { return PlivenProcessor::presetFolder().getChildFile (name); }

    bool stepOn (int step) const { return layer (0).steps[(size_t) step].on != 0; }

    void toggleStep (int step)
    {
        // XOR flips the step, so calling it twice restores the original.
        processor->editLayer (0, [step] (PlivenProcessor::Layer& l) { l.steps[(size_t) step].on ^= 1; }, false);
    }
};
} // namespace

TEST_F (UserPresets, SavingNamesThePresetAfterTheFileInsideTheFileToo)
{
    const auto file = presetFile ("MyPreset.pliven");
    processor->savePreset (file);

    // The preset is named after the file's name without its extension.
    EXPECT_EQ (processor->getStatus(), "Preset saved: MyPreset");
    EXPECT_EQ (processor->getPresetName(), "MyPreset");
    EXPECT_TRUE (processor->isUserPreset());
    // Written through a temporary file that is renamed: nothing else is left in the folder.
    EXPECT_EQ (PlivenProcessor::presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // The second count includes hidden files, so a temporary file left behind would also fail it.
    EXPECT_EQ (PlivenProcessor::presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The file's root carries the preset name and the user-preset flag, not only the program.
    const auto root = statetest::treeOf (bytes);
    EXPECT_EQ (root["preset"].toString(), "MyPreset");
    EXPECT_TRUE ((bool) root["userPreset"]);

    // The file's bytes restore the same state.
    PlivenProcessor other (0, 0);
    other.loadPreset (file);
    EXPECT_EQ (other.getPresetName(), "MyPreset");
    EXPECT_TRUE (other.isUserPreset());
    // The state written by the other processor equals the file byte for byte, so loading and
    // writing the state round-trip exactly.
    EXPECT_TRUE (statetest::stateOf (other) == bytes);
}

TEST_F (UserPresets, AFailedWriteNamesNoPresetAndKeepsWhatWasThere)
{
    // Two targets that cannot be written: a path beneath a regular file, and a path that is
    // already a directory.
    const auto blocker = folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));
    const auto existingFolder = folder.getChildFile ("taken.pliven");
    ASSERT_TRUE (existingFolder.createDirectory().wasOk());

    for (const auto& target : { blocker.getChildFile ("x.pliven"), existingFolder })
    {
        SCOPED_TRACE (target.getFullPathName());
        processor->savePreset (target);
        EXPECT_EQ (processor->getStatus(), "Preset write failed.");
        // A failed save keeps the INIT name and flag, and both obstacles are left in place.
        EXPECT_EQ (processor->getPresetName(), "INIT");
        EXPECT_FALSE (processor->isUserPreset());
        EXPECT_TRUE (blocker.existsAsFile());
        EXPECT_TRUE (existingFolder.isDirectory());
    }

    // The default preset's folder cannot be made either.
    ASSERT_TRUE (PlivenProcessor::defaultPresetFile().getParentDirectory().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (PlivenProcessor::defaultPresetFile().getParentDirectory().replaceWithText ("blocker"));
    processor->saveAsDefault();
    EXPECT_EQ (processor->getStatus(), "Default write failed.");
}

TEST_F (UserPresets, AFileThatHoldsNoStateLeavesNameFlagAndModelAsTheyWere)
{
    // Saving first sets the name "Mine" and the user flag, which every failed load below must
    // keep.
    processor->savePreset (presetFile ("Mine.pliven"));
    const auto program = processor->writeProgram (false);

    juce::MemoryBlock garbage (4000);
    // Seed 3 makes the random bytes the same on every run.
    juce::Random (3).fillBitsRandomly (garbage.getData(), garbage.getSize());
    // A valid tree whose root is not the state root gets the same "Unknown state." as random
    // bytes.
    const auto otherRoot = statetest::blockOf (juce::ValueTree ("PROGRAM"));

    const auto fifo = folder.getChildFile ("pipe.pliven");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto huge = folder.getChildFile ("huge.pliven");
    {
        const int fd = ::open (huge.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY, 0600);
        // 0x10000001 bytes are declared but none are stored; the load must refuse it with "Cannot
        // read preset.".
        ASSERT_EQ (::ftruncate (fd, 0x10000001), 0); // sparse: nothing is written
        ::close (fd);
    }
    const auto empty = folder.getChildFile ("empty.pliven");
    ASSERT_TRUE (empty.create().wasOk());
    const auto aFolder = folder.getChildFile ("folder.pliven");
    ASSERT_TRUE (aFolder.createDirectory().wasOk());

    // Files that cannot be read give "Cannot read preset.", readable bytes that are not a state
    // give "Unknown state.", and a zero-length file gives "Invalid PLIVEN state.".
    struct Case { juce::File file; const char* status; };
    const Case cases[] {
        { writeBytes ("garbage.pliven", garbage.getData(), garbage.getSize()), "Unknown state." },
        { writeBytes ("program.pliven", otherRoot.getData(), otherRoot.getSize()), "Unknown state." },
        { empty, "Invalid PLIVEN state." },
        { folder.getChildFile ("missing.pliven"), "Cannot read preset." },
        { aFolder, "Cannot read preset." },
        { huge, "Cannot read preset." },
        { fifo, "Cannot read preset." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        // The load runs on its own thread, so a read that blocks, such as on the FIFO, shows up as
        // a timeout instead of hanging the suite.
        auto loaded = std::async (std::launch::async, [&] { processor->loadPreset (c.file); });
        ASSERT_EQ (loaded.wait_for (std::chrono::seconds (20)), std::future_status::ready) << "the load blocked";
        EXPECT_EQ (processor->getStatus(), c.status);
        EXPECT_EQ (processor->getPresetName(), "Mine");
        EXPECT_TRUE (processor->isUserPreset());
        // Each failure must leave the name, the flag and the program exactly as they were saved.
        EXPECT_TRUE (processor->writeProgram (false).isEquivalentTo (program));
    }
}

TEST_F (UserPresets, AnOldSessionFileStartsFromInitUnderInitsName)
{
    processor->savePreset (presetFile ("Mine.pliven"));
    // A version 1 root with no children is accepted, but it resets to INIT instead of restoring
    // anything.
    const auto old = statetest::blockOf (statetest::stateRoot (1));
    processor->loadPreset (writeBytes ("old.pliven", old.getData(), old.getSize()));
    EXPECT_EQ (processor->getStatus(), "Old PLIVEN instrument session: started from INIT.");
    EXPECT_EQ (processor->getPresetName(), "INIT");
    EXPECT_FALSE (processor->isUserPreset());
}

TEST_F (UserPresets, NewInstancesStartFromTheDefaultUntilTheFactoryReset)
{
    processor->savePreset (presetFile ("Mine.pliven"));
    processor->saveAsDefault();
    EXPECT_EQ (processor->getStatus(), "Saved as your default for new PLIVEN instances.");
    ASSERT_TRUE (PlivenProcessor::defaultPresetFile().existsAsFile());

    {
        // A new instance reads the default file while it is being constructed, and that load
        // leaves no undo history.
        PlivenProcessor fresh (1, 0);
        EXPECT_EQ (fresh.getPresetName(), "Mine");
        EXPECT_TRUE (fresh.isUserPreset());
        EXPECT_EQ (fresh.copyLayer (0).builtin, pliven::soundClap);
        EXPECT_TRUE (fresh.copyLayer (0).steps[5].on);
        EXPECT_FALSE (fresh.undoManager.canUndo());
    }

    // The second reset runs with no default file present and must still report the same status.
    for (int run = 0; run < 2; ++run) // the second time without a default file
    {
        processor->factoryReset();
        EXPECT_EQ (processor->getStatus(), "Factory reset: new instances start from the factory preset.");
        EXPECT_EQ (processor->getPresetName(), "INIT");
        EXPECT_FALSE (PlivenProcessor::defaultPresetFile().exists());
    }
    PlivenProcessor fresh (1, 0);
    // Once the default file is gone, new instances start from the factory preset's name.
    EXPECT_EQ (fresh.getPresetName(), "Follow - Hit On Every Hit");
}

TEST_F (UserPresets, ABComparesTwoWholeStates)
{
    // The first switch to B shows the current state, with step 5 still on, so B starts as a copy
    // of A.
    processor->toggleAB();
    EXPECT_EQ (processor->getStatus(), "B active");
    EXPECT_TRUE (stepOn (5));

    toggleStep (9); // B gets step 9
    processor->toggleAB();
    EXPECT_EQ (processor->getStatus(), "A active");
    // Step 9 was turned on only in B, so A lacks it and still has the clap.
    EXPECT_FALSE (stepOn (9));
    EXPECT_EQ (layer (0).builtin, pliven::soundClap);

    processor->toggleAB();
    EXPECT_EQ (processor->getStatus(), "B active");
    EXPECT_TRUE (stepOn (9));

    // Copying B over A, then changing B: A brings the copy back.
    processor->copyAB();
    // copyAB copies the active state onto the other one, here B onto A.
    EXPECT_EQ (processor->getStatus(), "Copied B to A");
    toggleStep (12);
    processor->toggleAB();
    EXPECT_TRUE (stepOn (9));
    EXPECT_FALSE (stepOn (12));
}

TEST_F (UserPresets, CopyingAToBShowsTheCopyInB)
{
    toggleStep (3);
    processor->copyAB();
    // With A active the copy goes from A to B, so B keeps step 3 after A turns it off again.
    EXPECT_EQ (processor->getStatus(), "Copied A to B");
    toggleStep (3);
    processor->toggleAB();
    EXPECT_EQ (processor->getStatus(), "B active");
    EXPECT_TRUE (stepOn (3));
}

TEST (PresetFileNames, APresetNameBecomesALegalFileName)
{
    struct Case { const char* name; const char* file; };
    // Characters not allowed in file names become '-', trailing dots and spaces are trimmed, an
    // empty name becomes "Preset", and the reserved name CON gets " preset" added.
    for (auto c : { Case { "Gate - Trance 1/16", "Gate - Trance 1-16.pliven" },
                    Case { "a:b*c?d\"e<f>g|h\\i", "a-b-c-d-e-f-g-h-i.pliven" },
                    Case { "Tail dots. . ", "Tail dots.pliven" },
                    Case { "", "Preset.pliven" },
                    Case { "///", "---.pliven" },
                    Case { "CON", "CON preset.pliven" },
                    Case { "My Preset", "My Preset.pliven" } })
        EXPECT_EQ (PlivenProcessor::presetFileName (c.name), c.file) << c.name;

    // Points the config home at a temporary folder; the preset folder must lie three levels
    // beneath it.
    pliventest::ScopedConfigHome config;
    EXPECT_EQ (PlivenProcessor::presetFolder(),
               config.folder().getChildFile ("Orlenby Audio").getChildFile ("Pliven").getChildFile ("Presets"));
}

} // namespace userpresetstest
