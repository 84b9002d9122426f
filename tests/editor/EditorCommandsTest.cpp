// Every button and chip of the window clicked on the real editor and processor: what it calls,
// the undo step it makes and the status the user reads, read back through the processor.

#include "MenuTestKit.h"
#include "PlivenEditor.h"

#include <cstdlib>
#include <set>

namespace editorcommandstest
{

using namespace editortest;

namespace
{
// Fixture that builds a real PlivenEditor on the base fixture's processor, so each test clicks the
// editor and reads the result back from the processor.
class EditorCommandsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The editor can only be made after the base SetUp, because that call creates the
        // processor it is built on.
        editor = std::make_unique<PlivenEditor> (*processor);
    }

    void TearDown() override
    {
        // The editor is dropped before the base TearDown resets the processor, so it never
        // outlives the processor it was built on.
        editor.reset();
        EditorTest::TearDown();
    }

    /** Writes steps into a layer's row without an undo step. */
    void drawSteps (int slot, std::initializer_list<int> steps)
    {
        // Passing false keeps this setup edit out of undo. Every listed step gets the same step
        // value.
        processor->editLayer (slot, [steps] (PlivenProcessor::Layer& layer) {
            for (const int s : steps)
                layer.steps[(size_t) s] = { 1, 2, 1, 0.6f, 3 };
        }, false);
        // Clearing the history means a test's later canUndo or undo description reflects only the
        // click it makes.
        processor->clearUndoHistory();
    }

    // Reads the favourites file straight from disk, so a check sees the bytes written rather than
    // the editor's copy.
    juce::String favouritesText() const { return FavouriteStore::defaultFile().loadFileAsString(); }

    std::unique_ptr<PlivenEditor> editor;
};

// Sums each step's on field, so after drawSteps (2, { 0, 5, 9 }) row 2 reports 3.
int onSteps (const PlivenProcessor::Layer& layer)
{
    int n = 0;
    for (const auto& s : layer.steps)
        n += s.on;
    return n;
}
} // namespace

// Output is -6 on A. The click moves to B, where output is set to -12. Switching back restores -6,
// which proves each side keeps its own state.
TEST_F (EditorCommandsTest, ABSwitchesAndCopiesTheWholeStateAndTheButtonsShowTheSide)
{
    processor->setParamValue ("output", -6.0f);
    click (editor->abButton);
    EXPECT_EQ (processor->getStatus(), "B active");
    // Button texts change only on the timer tick, so the test calls it directly instead of waiting
    // for it.
    editor->timerCallback();
    EXPECT_EQ (editor->abButton.getButtonText(), "B");
    EXPECT_EQ (editor->copyAbButton.getButtonText(), "B>A");

    processor->setParamValue ("output", -12.0f);
    click (editor->abButton);
    EXPECT_EQ (processor->getStatus(), "A active");
    EXPECT_FLOAT_EQ (processor->getParamValue ("output"), -6.0f);
    editor->timerCallback();
    EXPECT_EQ (editor->abButton.getButtonText(), "A");
    EXPECT_EQ (editor->copyAbButton.getButtonText(), "A>B");

    click (editor->copyAbButton);
    EXPECT_EQ (processor->getStatus(), "Copied A to B");
    click (editor->abButton);
    // B held -12 before the copy, so reading -6 here shows the copy overwrote all of it.
    EXPECT_FLOAT_EQ (processor->getParamValue ("output"), -6.0f) << "B now holds the copy of A";
}

TEST_F (EditorCommandsTest, ClearMakesOneStepThatUndoAndRedoWalk)
{
    drawSteps (1, { 3 });
    drawSteps (2, { 0, 5, 9 });
    editor->selectRow (2);
    // A snapshot of row 2 taken before the clear, so undo can be checked against the exact earlier
    // steps.
    const auto before = processor->copyLayer (2);

    click (editor->clearChip);
    EXPECT_EQ (onSteps (processor->copyLayer (2)), 0);
    // Clear empties the steps but keeps the layer's source.
    EXPECT_EQ (processor->copyLayer (2).source, before.source);
    EXPECT_EQ (processor->getPattern().length, 16) << "the pattern length stays";
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Edit layer");
    EXPECT_EQ (onSteps (processor->copyLayer (1)), 1) << "other rows untouched";

    // Undo and redo go through the editor's buttons, so this also covers the buttons' wiring to
    // the processor's undo manager.
    click (editor->undoButton);
    EXPECT_TRUE (processor->copyLayer (2).steps == before.steps);
    click (editor->redoButton);
    EXPECT_EQ (onSteps (processor->copyLayer (2)), 0);
    click (editor->redoButton); // nothing to redo: nothing happens
    EXPECT_EQ (onSteps (processor->copyLayer (2)), 0);

    // With an empty history, any step after the second clear could only come from clearing a row
    // that is already empty.
    processor->clearUndoHistory();
    click (editor->clearChip);
    EXPECT_FALSE (processor->undoManager.canUndo()) << "clearing an empty row changes nothing";
}

TEST_F (EditorCommandsTest, RollStyleChipsSetTheStyleAndTheTimerLightsOne)
{
    // The chip at index i stands for rollStyle value i. The clicks go in the order 2, 0, 1, so
    // each click moves the value away from the one before.
    Chip* const chips[] { &editor->tightChip, &editor->swingChip, &editor->hypnoticChip };
    for (const int i : { 2, 0, 1 })
    {
        click (*chips[i]);
        EXPECT_FLOAT_EQ (processor->getParamValue ("rollStyle"), (float) i);
        editor->timerCallback();
        // After each tick only the chip of the current style is lit and the other two are off.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (chips[k]->getToggleState(), k == i);
    }
}

TEST_F (EditorCommandsTest, FewerAndMoreFillStepsStayWithinOneAndSixteen)
{
    // Each case gives a start count, the chip to click, the expected count, the expected new last
    // segment (only checked when the count grows) and a label.
    struct Case { int count; Chip* chip; int expected; pliven::FillSegment newLast; const char* what; };
    // A non-default segment at index 2. It shows what happens to a segment outside the count, and
    // it is the source the new last one copies when the count goes from 3 to 4.
    const pliven::FillSegment third { pliven::fillGate, 2.0f, 0.0f };
    for (const auto& c : { Case { 1, &editor->fewerChip, 1, {}, "one segment stays" },
                           Case { 3, &editor->fewerChip, 2, {}, "one fewer" },
                           Case { 3, &editor->moreChip, 4, third, "the new last copies the one before it" },
                           Case { 16, &editor->moreChip, 16, {}, "sixteen stay" } })
    {
        // Setup without an undo step: every segment is reset to default, then index 2 gets the
        // marked segment.
        processor->editPattern ([&] (auto&, auto&, pliven::FillProgram& fill) {
            fill.count = c.count;
            for (auto& s : fill.segments)
                s = {};
            fill.segments[2] = third;
        }, false);
        processor->clearUndoHistory();
        click (*c.chip);
        const auto fill = processor->getFillProgram();
        EXPECT_EQ (fill.count, c.expected) << c.what;
        // Shrinking never wipes segments beyond the count: going from 3 to 2 still leaves index 2
        // as it was.
        EXPECT_EQ (fill.segments[2], third) << c.what << ": kept beyond the count";
        if (c.expected > c.count)
        {
            // Only when the count grows: going from 3 to 4 makes index 3 equal to index 2.
            EXPECT_EQ (fill.segments[(size_t) c.expected - 1], c.newLast) << c.what;
        }
        // An undo step exists only when the count changed, so the clicks at the limits, fewer at 1
        // and more at 16, leave no step.
        EXPECT_EQ (processor->undoManager.canUndo(), c.expected != c.count) << c.what;
    }
}

TEST_F (EditorCommandsTest, NewVariationDrawsSeedsFromOneTo998)
{
    std::set<int> seeds;
    for (int i = 0; i < 400; ++i)
    {
        // Calls onClick directly instead of click(), so the 400 draws do not each pump the message
        // loop for 30 ms.
        editor->newVariationChip.onClick();
        seeds.insert ((int) processor->getParamValue ("seed"));
    }
    EXPECT_GE (*seeds.begin(), 1);
    EXPECT_LE (*seeds.rbegin(), 998);
    // More than 100 distinct values out of 400 draws shows the seed varies, not only that it stays
    // in range.
    EXPECT_GT (seeds.size(), 100u);
}

TEST_F (EditorCommandsTest, LearnArmsTheSelectedRowAndRemoveDropsTheGuideClip)
{
    editor->selectRow (3);
    // Learn arms the row chosen just before it, here row 3.
    click (editor->learnChip);
    EXPECT_EQ (processor->getStatus(), "LEARN armed: listening to the guide from the next pattern start...");
    EXPECT_EQ (processor->engine.learnState.load(), pliven::Engine::learnArmed);

    juce::MidiMessageSequence notes;
    // A single note 60 held for 240 ticks, which is half a quarter note at 480 ticks per quarter.
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 240.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (notes);
    const auto file = config.folder().getChildFile ("guide.mid");
    {
        // The stream is scoped so the file is closed and written out before loadGuide reads it.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (midi.writeTo (out));
    }
    ASSERT_TRUE (processor->loadGuide (file));
    // The remove chip's visibility updates on the timer tick, so the tick must come before the
    // check.
    editor->timerCallback();
    EXPECT_TRUE (editor->removeChip.isVisible());
    click (editor->removeChip);
    EXPECT_TRUE (processor->getGuideClip().notes.empty());
    EXPECT_EQ (processor->getStatus(), "Guide clip removed.");
}

TEST_F (EditorCommandsTest, SettingsChipsSaveTheDefaultResetItAndOpenThePresetFolder)
{
    const auto defaultFile = PlivenProcessor::defaultPresetFile();
    // The default preset file exists only after this click and is gone after factory reset.
    click (editor->saveDefaultChip);
    EXPECT_TRUE (defaultFile.existsAsFile());
    EXPECT_EQ (processor->getStatus(), "Saved as your default for new PLIVEN instances.");

    click (editor->factoryResetChip);
    EXPECT_FALSE (defaultFile.exists());
    EXPECT_EQ (processor->getPresetName(), "INIT");
    EXPECT_EQ (processor->getStatus(), "Factory reset: new instances start from the factory preset.");

    // The file browser is whatever "xdg-open" the path finds: here one that notes what it was asked.
    const auto bin = config.folder().getChildFile ("bin");
    // A fake xdg-open is placed first on PATH. It writes its first argument to asked.txt, so the
    // test learns which path the chip asked to open.
    bin.createDirectory();
    const auto asked = config.folder().getChildFile ("asked.txt");
    const auto opener = bin.getChildFile ("xdg-open");
    opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + asked.getFullPathName() + "'\n", false, false, "\n");
    opener.setExecutePermission (true);
    const juce::String oldPath (std::getenv ("PATH"));
    // Prepending bin puts the fake opener ahead of any real one on the search path.
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    const auto folder = PlivenProcessor::presetFolder();
    // The folder must not exist beforehand, so the click is what creates it.
    ASSERT_FALSE (folder.exists());
    click (editor->presetFolderChip);
    EXPECT_TRUE (folder.isDirectory()) << "made when missing";
    // The opener runs as a separate process, so this polls for its output file up to 100 times, 20
    // ms apart, about 2 s in all.
    const auto waitForTheBrowser = [&asked] {
        for (int i = 0; i < 100 && ! asked.existsAsFile(); ++i)
            pump (20);
        return asked.loadFileAsString();
    };
    EXPECT_EQ (waitForTheBrowser(), folder.getFullPathName());

    // The preset menu's "Open preset folder" clicks the same chip.
    asked.deleteFile();
    // asked.txt was deleted just before, so this wait can only see a write caused by the menu
    // item.
    editor->choosePresetItem (PlivenEditor::openFolderItem, {});
    EXPECT_EQ (waitForTheBrowser(), folder.getFullPathName());
    // Restores the PATH saved before the fake opener was added.
    setenv ("PATH", oldPath.toRawUTF8(), 1);
}

TEST_F (EditorCommandsTest, TheStarWritesTheKeyAndFollowsEditsByAnotherInstance)
{
    const auto file = FavouriteStore::defaultFile();
    ASSERT_EQ (processor->getPresetName(), "Follow - Hit On Every Hit");
    click (editor->star);
    // A factory preset's key is "factory:" plus its name, and each line ends in CRLF.
    EXPECT_EQ (favouritesText(), "factory:Follow - Hit On Every Hit\r\n");
    editor->timerCallback();
    EXPECT_TRUE (editor->star.favourite);

    click (editor->star);
    // Unstarring the only favourite leaves the file empty.
    EXPECT_EQ (favouritesText(), "");
    editor->timerCallback();
    EXPECT_FALSE (editor->star.favourite);

    // Another instance (or a person with an editor) writes the file: two ticks show it.
    file.replaceWithText ("factory:Follow - Hit On Every Hit\r\n");
    editor->timerCallback();
    editor->timerCallback();
    EXPECT_TRUE (editor->star.favourite);

    // A user preset of the same name is a favourite of its own.
    const auto user = config.folder().getChildFile ("Follow - Hit On Every Hit.pliven");
    // Saving as a user preset with the same name makes the current preset a user one. Its "user:"
    // key is not in the file, so the star goes off.
    processor->savePreset (user);
    editor->timerCallback();
    EXPECT_FALSE (editor->star.favourite);
    click (editor->star);
    // The new key is appended after the existing factory line.
    EXPECT_EQ (favouritesText(), "factory:Follow - Hit On Every Hit\r\nuser:Follow - Hit On Every Hit\r\n");
}

TEST_F (EditorCommandsTest, APresetDroppedOnTheWindowLoads)
{
    const auto file = config.folder().getChildFile ("Dropped.pliven");
    processor->setParamValue ("output", -9.0f);
    // The preset is saved with output -9, then factory preset 0 is applied, so -9 can only come
    // back from the dropped file.
    processor->savePreset (file);
    processor->applyFactoryPreset (0);
    // The drop is at (500, 300) in the 1120 x 720 window.
    editor->filesDropped ({ file.getFullPathName() }, 500, 300);
    // The preset name is the dropped file's name without its extension.
    EXPECT_EQ (processor->getPresetName(), "Dropped");
    EXPECT_TRUE (processor->isUserPreset());
    EXPECT_FLOAT_EQ (processor->getParamValue ("output"), -9.0f);
}

} // namespace editorcommandstest
