// The grid, length and RHYTHMS chips and the FILL program strip opened on the real editor: their
// menus, and what a choice does to every slot's steps, read back through the processor.

#include "BuiltinRhythms.h"
#include "FillCatalogue.h"
#include "MenuTestKit.h"
#include "PatternMenus.h"
#include "PlivenEditor.h"

namespace patternmenustest
{

using namespace editortest;

namespace
{
// Every test drives an editor standing on the desktop. setPattern writes the same steps to every
// slot, onSteps reads them back through the processor, and undoSteps counts the undo steps one
// action made.
class PatternMenusTest : public menutest::EditorOnDesktopTest
{
protected:
    /** Sets the pattern and the on steps of every slot, then forgets the undo history. */
    void setPattern (pliven::Pattern pattern, std::initializer_list<int> steps, int length = 1)
    {
        processor->editPattern ([&] (pliven::Pattern& p, auto& slots, auto&) {
            p = pattern;
            for (auto& slot : slots)
            {
                slot.steps = {};
                for (const int s : steps)
                    slot.steps[(size_t) s] = { 1, (uint8_t) length, 1, 0.8f, 0 };
            }
        }, false);
        // The history is cleared after the setup edit, so undoSteps counts only what the action
        // under test adds.
        processor->clearUndoHistory();
        // Runs the window's timer so the chips show the new pattern before anything is clicked.
        editor->timerCallback();
    }

    std::vector<std::pair<int, int>> onSteps (int slot) const
    {
        std::vector<std::pair<int, int>> out;
        const auto layer = processor->copyLayer (slot);
        // Scans all maxSteps steps, not just the pattern's length, so steps left beyond the end
        // still show up.
        for (int i = 0; i < pliven::maxSteps; ++i)
            if (layer.steps[(size_t) i].on)
                out.emplace_back (i, layer.steps[(size_t) i].length);
        return out;
    }

    /** The number of undo steps the last action made. */
    int undoSteps()
    {
        int n = 0;
        // The cap of 10 keeps the loop bounded, and each undo step must be named "Edit pattern".
        while (processor->undoManager.canUndo() && n < 10)
        {
            EXPECT_EQ (processor->undoManager.getUndoDescription(), "Edit pattern");
            processor->undoStep();
            ++n;
        }
        return n;
    }
};
} // namespace

TEST_F (PatternMenusTest, GridEighthRegridsEverySlotInOneStep)
{
    // With a grid of 16, steps 0, 4, 8 and 12 of length 2 become steps 0, 2, 4 and 6 of length 1
    // at 1/8. The pattern goes from {16, 16} to {8, 8}, which is still one bar.
    setPattern ({ 16, 16 }, { 0, 4, 8, 12 }, 2);
    click (editor->gridChip);
    pump (100);
    EXPECT_EQ (menutest::openMenuTitles().joinIntoString ("|"), "1/8|1/8 triplet|1/16|1/16 triplet|1/32");
    EXPECT_EQ (menutest::tickedTitles().joinIntoString ("|"), "1/16");
    ASSERT_TRUE (menutest::pressMenuItem ("1/8"));

    EXPECT_EQ (processor->getPattern(), (pliven::Pattern { 8, 8 }));
    for (int slot = 0; slot < pliven::numSlots; ++slot)
        EXPECT_EQ (onSteps (slot), (std::vector<std::pair<int, int>> { { 0, 1 }, { 2, 1 }, { 4, 1 }, { 6, 1 } })) << slot;
    editor->timerCallback();
    EXPECT_EQ (editor->gridChip.text, "1/8");
    EXPECT_EQ (editor->lengthChip.text, "1 BAR");
    EXPECT_EQ (undoSteps(), 1);
    // A single undo brings back the whole 1/16 pattern for every slot.
    EXPECT_EQ (processor->getPattern(), (pliven::Pattern { 16, 16 }));
}

TEST_F (PatternMenusTest, LengthRepeatsThePatternInOneStep)
{
    // Choosing two bars doubles the length to 32 and copies steps 0 and 6 to 16 and 22. Slot 4 is
    // checked, but every slot got the same steps.
    setPattern ({ 16, 16 }, { 0, 6 });
    click (editor->lengthChip);
    pump (100);
    EXPECT_EQ (menutest::openMenuTitles().joinIntoString ("|"), "1 bar|2 bars|4 bars");
    EXPECT_EQ (menutest::tickedTitles().joinIntoString ("|"), "1 bar");
    ASSERT_TRUE (menutest::pressMenuItem ("2 bars"));

    EXPECT_EQ (processor->getPattern().length, 32);
    EXPECT_EQ (onSteps (4), (std::vector<std::pair<int, int>> { { 0, 1 }, { 6, 1 }, { 16, 1 }, { 22, 1 } }));
    editor->timerCallback();
    EXPECT_EQ (editor->lengthChip.text, "2 BARS");
    EXPECT_EQ (undoSteps(), 1);

    // A grid of 32 offers two bars at most; a length of no whole bars ticks nothing.
    struct Case { pliven::Pattern pattern; const char* items; const char* ticked; };
    // For {24, 48}, 48 / 24 gives exactly two bars, so "2 bars" is ticked.
    for (const auto c : { Case { { 32, 32 }, "1 bar|2 bars", "1 bar" }, Case { { 16, 20 }, "1 bar|2 bars|4 bars", "" },
                          Case { { 24, 48 }, "1 bar|2 bars", "2 bars" } })
    {
        juce::StringArray items, ticked;
        // lengthItems builds the menu without opening it, so its texts and ticks can be read
        // straight off.
        const auto menu = patternmenus::lengthItems (c.pattern);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            items.add (it.getItem().text);
            if (it.getItem().isTicked)
                ticked.add (it.getItem().text);
        }
        EXPECT_EQ (items.joinIntoString ("|"), c.items);
        EXPECT_EQ (ticked.joinIntoString ("|"), c.ticked);
    }
}

TEST_F (PatternMenusTest, RhythmMenuShowsTheLibraryAndWritesTheSelectedRow)
{
    int headers = 0, items = 0;
    juce::String pumpItem;
    const auto menu = patternmenus::rhythmItems();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        headers += it.getItem().isSectionHeader;
        items += ! it.getItem().isSectionHeader;
        if (it.getItem().text.startsWith ("Offbeat pump (long)"))
            pumpItem = it.getItem().text;
    }
    // Forty rhythms in seven sections.
    EXPECT_EQ (items, 40);
    EXPECT_EQ (headers, 7);
    const auto sign = [] (int c) { return juce::String::charToString ((juce::juce_wchar) c); };
    // Each quarter of a bar is shown as the same four-sign group. The pump item repeats it four
    // times after the name and four spaces.
    const auto quarter = sign (0xb7) + sign (0xb7) + sign (0x25ae) + sign (0x2014);
    EXPECT_EQ (pumpItem, "Offbeat pump (long)    " + quarter + quarter + quarter + quarter);

    // Selecting row 2 makes slot 2 the target, which the status reports as "Layer 3".
    editor->selectRow (2);
    click (editor->rhythmsChip);
    pump (100);
    const auto& rhythms = pliven::builtinRhythms();
    juce::String title;
    for (const auto& t : menutest::openMenuTitles())
        if (t.startsWith (juce::String (rhythms[3].name) + "    "))
            title = t;
    ASSERT_TRUE (menutest::pressMenuItem (title));
    EXPECT_EQ (processor->getStatus(), "Layer 3 rhythm: " + juce::String (rhythms[3].name));
    EXPECT_FALSE (onSteps (2).empty());
}

TEST_F (PatternMenusTest, FillProgramMenuWritesTheChosenEntryIntoTheClickedSegment)
{
    processor->setParamValue ("mode", 2.0f);
    processor->editPattern ([] (auto&, auto&, pliven::FillProgram& fill) {
        fill.count = 4;
        fill.segments[2] = { pliven::fillStutter, 1.0f, 0.0f };
    }, false);
    processor->clearUndoHistory();
    editor->timerCallback();
    ASSERT_TRUE (editor->trackStage.isVisible());

    // The strip's steps lie right of the 74-pixel label, split into four; click the third.
    auto& stage = editor->trackStage;
    // px is where the steps start, right of the 14-pixel margin and the label, and pw is their
    // width after both margins. Its third quarter starts at px + pw / 4 × 2, and the click lands
    // 10 pixels inside that.
    const int px = 14 + 74, pw = stage.getWidth() - 28 - 74;
    const juce::Point<float> third ((float) (px + pw / 4 * 2 + 10), (float) (stage.getHeight() - 30));
    EXPECT_EQ (stage.programSegmentAt (third.toInt()), 2);
    stage.mouseDown (mouseAt (stage, third));
    pump (100);

    // The menu's own order (a tall menu is laid out in columns on a small screen), and what it shows.
    juce::StringArray names, shown = menutest::openMenuTitles();
    // The catalogue's order must match the menu's item order, which has separators between its
    // groups.
    for (const auto& choice : fillCatalogue())
        names.add (choice.name);
    juce::StringArray inOrder;
    int separators = 0;
    const auto menu = patternmenus::fillProgramItems (editor->view.fill, 2);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        separators += it.getItem().isSeparator;
        if (! it.getItem().isSeparator)
            inOrder.add (it.getItem().text);
    }
    EXPECT_EQ (inOrder, names);
    EXPECT_EQ (separators, 11) << "12 groups";
    // Both lists are sorted before comparing, because the titles read from the open menu may come
    // in a different order once it is laid out in columns.
    shown.sort (false);
    names.sort (false);
    EXPECT_EQ (shown, names);
    EXPECT_EQ (menutest::tickedTitles().joinIntoString ("|"), "Stutter 1/16");
    ASSERT_TRUE (menutest::pressMenuItem ("Filter resonant dive"));

    const auto fill = processor->getFillProgram();
    // "Filter resonant dive" writes a filter segment with 500 and 0.75 into segment 2 only. The
    // count stays at 4.
    EXPECT_EQ (fill.segments[2], (pliven::FillSegment { pliven::fillFilter, 500.0f, 0.75f }));
    EXPECT_EQ (fill.count, 4);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Edit pattern");

    // The ROLL page ignores the mouse.
    processor->setParamValue ("mode", 1.0f);
    editor->timerCallback();
    // In mode 1 the strip maps no point to a segment.
    EXPECT_EQ (stage.programSegmentAt (third.toInt()), -1);
}

TEST_F (PatternMenusTest, AChoiceAfterTheWindowClosedChangesNothing)
{
    processor->setParamValue ("mode", 2.0f);
    editor->timerCallback();
    processor->clearUndoHistory();
    const auto before = processor->getFillProgram();
    auto& stage = editor->trackStage;
    // Five pixels into the first segment, just right of the label.
    const juce::Point<float> first (14.0f + 74.0f + 5.0f, (float) stage.getHeight() - 30.0f);
    stage.mouseDown (mouseAt (stage, first));
    pump (100);
    ASSERT_FALSE (menutest::openMenuItems().empty());

    // Once the editor is gone, a menu choice must not reach the processor: the fill program stays
    // as it was and nothing can be undone.
    editor->removeFromDesktop();
    editor.reset();
    menutest::pressMenuItem ("Glitch"); // the menu may already be gone with its window
    pump (100);
    EXPECT_EQ (processor->getFillProgram(), before);
    EXPECT_FALSE (processor->undoManager.canUndo());

    editor = std::make_unique<PlivenEditor> (*processor); // for TearDown
}

} // namespace patternmenustest
