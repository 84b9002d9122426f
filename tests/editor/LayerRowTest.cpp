// The layer rows driven with the mouse: pattern drawing, the header and the source menu, with the
// model read back through the processor and every gesture checked as one undo step.

#include "BuiltinSounds.h"
#include "LayerRow.h"
#include "Palette.h"
#include "PanelTestKit.h"
#include "StepGrid.h"

#include <algorithm>
#include <memory>

namespace layerrowtest
{

namespace
{
// Fixture for the row of layer 1. Each test starts from a 16-step pattern with every layer's steps
// emptied, layer 1 switched on with "l1trig" at 1, and an empty undo history, so that undoSteps()
// counts only what the test's own gestures record.
class LayerRowTest : public paneltest::PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // A plain start: no steps on any layer, layer 1 following the guide's hits.
        processor->editPattern ([] (pliven::Pattern& pattern, auto& layers, auto&)
        {
            pattern = { 16, 16 };
            for (auto& layer : layers)
                layer.steps = {};
        }, false);
        processor->setParamValue ("l1trig", 1.0f);
        processor->setParamValue ("l1on", 1.0f);
        // The edits above would otherwise be undoable, and undoSteps() would count them and roll
        // the model back past the test's starting state.
        processor->clearUndoHistory();
        copyModel();
        // Row index 0 is the layer whose "l1…" parameters and copyLayer (0) the tests read back;
        // the height of 70 is the one cell() and the header points below are measured against.
        row = std::make_unique<LayerRow> (view, 0);
        row->setBounds (16, 198, 1088, 70);
    }

    void TearDown() override
    {
        row.reset();
        PanelTest::TearDown();
    }

    /** The centre of a cell, at height y of the row. */
    juce::Point<float> cell (int step, float y = 50.0f) const
    {
        // Builds a StepGrid from the row's own width, height and pattern length, so the point
        // lands in the cell the row maps it to. The default y of 50 is the height every cell
        // gesture in these tests uses.
        return { StepGrid (row->getWidth(), row->getHeight(), view.pattern.length).stepBounds (step).getCentreX(), y };
    }

    void setStep (int index, pliven::Step step)
    {
        // Called with false and followed by clearing the history, so a prepared step is never
        // counted as part of the gesture under test. Compare the true call in
        // RowDestroyedMidGestureClosesItsEdit, which does add an undo step.
        processor->editLayer (0, [=] (PlivenProcessor::Layer& l) { l.steps[(size_t) index] = step; }, false);
        processor->clearUndoHistory();
        copyModel();
    }

    // Reads the processor's layer, not view.layers, so assertions check the model the gesture
    // actually wrote.
    pliven::Step step (int index) const { return processor->copyLayer (0).steps[(size_t) index]; }

    /** Undo steps recorded since the history was last cleared. */
    int undoSteps()
    {
        // Undoes everything recorded, so afterwards the model is back at its state when the
        // history was cleared; comparing programXml() then proves the steps restored all of it.
        // The cap of 100 stops the loop if canUndo() never turns false.
        int count = 0;
        while (processor->undoManager.canUndo() && count < 100)
        {
            processor->undoStep();
            ++count;
        }
        return count;
    }

    std::unique_ptr<LayerRow> row;
};

// The step a plain click on an empty cell is expected to draw: velocity 0.8, length 1, ratchet 1.
// Tests pass other values to build longer or softer steps.
pliven::Step on (float velocity = 0.8f, int length = 1, int ratchet = 1)
{
    pliven::Step s;
    s.on = 1;
    s.velocity = velocity;
    s.length = (uint8_t) length;
    s.ratchet = (uint8_t) ratchet;
    return s;
}
} // namespace

TEST_F (LayerRowTest, ClickOnAnEmptyCellDrawsAStepAndSwitchesToThePattern)
{
    // The snapshot lets the test show that one undo reverts both the drawn step and the trigger
    // change from 1 to 2.
    const auto before = programXml();
    paneltest::gesture (*row, cell (3));

    EXPECT_EQ (step (3), on());
    EXPECT_EQ (view.layers[0].steps[3], on()); // the row's copy follows at once
    EXPECT_EQ (processor->getParamValue ("l1trig"), 2.0f);
    EXPECT_EQ (processor->getStatus(), "Layer 1 now plays its drawn pattern. RHYTHM brings the guide back (pattern only on its hits).");
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Pattern");

    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (programXml(), before);
    EXPECT_EQ (processor->getParamValue ("l1trig"), 1.0f);
}

TEST_F (LayerRowTest, TriggersAtThreeOrFourAreKeptAndAPowerOffLayerIsSwitchedOn)
{
    // Unlike trigger 1 in the test above, trigger 4 survives a click. The status is preset so the
    // test can show that no message replaces it.
    processor->setParamValue ("l1trig", 4.0f);
    processor->setParamValue ("l1on", 0.0f);
    processor->setStatus ("before");
    paneltest::gesture (*row, cell (0));
    EXPECT_EQ (processor->getParamValue ("l1trig"), 4.0f);
    EXPECT_EQ (processor->getParamValue ("l1on"), 1.0f);
    EXPECT_EQ (processor->getStatus(), "before");
}

TEST_F (LayerRowTest, VelocityDragFollowsThePointerAsOneStep)
{
    struct Case { float velocity; float dy; float want; };
    // The 0.5 case rising 0.2 over 14 pixels shows that 70 pixels span the full range. So 0.3
    // dragged up 70 reaches 1.3 and stops at 1.0, up 300 stops there too, and 0.8 dragged down 70
    // falls to -0.2 and is held at the 0.05 floor.
    for (const auto c : { Case { 0.3f, -70.0f, 1.0f }, Case { 0.3f, -300.0f, 1.0f }, Case { 0.8f, 70.0f, 0.05f },
                          Case { 0.5f, -14.0f, 0.7f } })
    {
        setStep (5, on (c.velocity));
        const auto before = programXml();
        const auto from = cell (5, 50.0f);
        // The drag passes a midpoint before its end, so two moves must still merge into one undo
        // step.
        paneltest::gesture (*row, from, { from.translated (0.0f, c.dy / 2.0f), from.translated (0.0f, c.dy) });
        EXPECT_NEAR (step (5).velocity, c.want, 1.0e-5f) << c.velocity << " dragged " << c.dy;
        EXPECT_EQ (undoSteps(), 1);
        EXPECT_EQ (programXml(), before);
    }
}

TEST_F (LayerRowTest, ShiftDragChangesPitchInSixPixelSteps)
{
    struct Case { float dy; int pitch; };
    // Pitch changes by one per 6 pixels, and dragging down lowers it. 5 pixels is below one step
    // and gives 0, 6 down gives -1, 13 up gives 2 with the remainder dropped, and ±400 pixels stop
    // at ±24.
    for (const auto c : { Case { 5.0f, 0 }, Case { 6.0f, -1 }, Case { -13.0f, 2 }, Case { -400.0f, 24 }, Case { 400.0f, -24 } })
    {
        setStep (2, on());
        const auto from = cell (2, 50.0f);
        paneltest::gesture (*row, from, { from.translated (0.0f, c.dy) },
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
        EXPECT_EQ (step (2).pitch, c.pitch) << c.dy;
        // Shift turns the drag into a pitch edit only, so velocity keeps the 0.8 that on() set.
        EXPECT_EQ (step (2).velocity, 0.8f);
    }
}

TEST_F (LayerRowTest, LengthDragSwallowsTheStepsItCovers)
{
    setStep (1, on());
    setStep (3, on());
    setStep (4, on());
    setStep (9, on());
    const StepGrid grid (row->getWidth(), row->getHeight(), 16);
    // Two pixels inside the right edge of step 1 grabs its length handle rather than its body; the
    // cursor test uses three pixels inside cell 5 for the same handle.
    const juce::Point<float> rightEdge { grid.stepBounds (1).getRight() - 2.0f, 50.0f };
    // Ending over cell 5 gives step 1 a length of 5, covering cells 1 to 5. Steps 3 and 4 lie
    // inside that span and are cleared, while step 9 lies outside it and is kept.
    paneltest::gesture (*row, rightEdge, { cell (3), cell (5) });

    EXPECT_EQ (step (1).length, 5);
    for (int s : { 3, 4 })
        EXPECT_EQ (step (s), pliven::Step {}) << s;
    EXPECT_EQ (step (9), on());
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (step (3), on()); // undo gives the swallowed steps back

    // Past the pattern's end the length stops at the last cell.
    setStep (14, on());
    // Step 14 of 16 can cover at most cells 14 and 15, so dragging to x 2000 stops at length 2.
    paneltest::gesture (*row, { grid.stepBounds (14).getRight() - 1.0f, 50.0f }, { { 2000.0f, 50.0f } });
    EXPECT_EQ (step (14).length, 2);
}

TEST_F (LayerRowTest, AltOrCtrlClickCyclesRatchets)
{
    setStep (6, on());
    std::vector<int> seen;
    for (int k = 0; k < 4; ++k)
    {
        // Alternating Alt and Ctrl shows that either modifier cycles the ratchet.
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                              | (k % 2 == 0 ? juce::ModifierKeys::altModifier : juce::ModifierKeys::ctrlModifier));
        // The upward move after the press would be a 30-pixel velocity drag on a plain press; here
        // velocity must stay 0.8.
        paneltest::gesture (*row, cell (6), { cell (6).translated (0.0f, -30.0f) }, mods); // no drag follows
        seen.push_back (step (6).ratchet);
        EXPECT_EQ (step (6).velocity, 0.8f);
    }
    // The ratchet goes 1 → 2 → 3 → 4 and then wraps to 1, and each click is its own undo step.
    EXPECT_EQ (seen, (std::vector<int> { 2, 3, 4, 1 }));
    EXPECT_EQ (undoSteps(), 4);
}

TEST_F (LayerRowTest, PaintAndEraseDragsCrossCells)
{
    setStep (4, on (0.8f, 2)); // covers 4 and 5
    // Painting puts on() into the empty cells 2, 3, 6 and 7. It leaves step 4 as it was and skips
    // cell 5, which step 4 covers.
    paneltest::gesture (*row, cell (2), { cell (3), cell (4), cell (5), cell (6), cell (7) });
    for (int s : { 2, 3, 6, 7 })
        EXPECT_EQ (step (s), on()) << s;
    EXPECT_EQ (step (4), on (0.8f, 2));
    EXPECT_EQ (step (5), pliven::Step {}); // covered by 4: not painted over
    EXPECT_EQ (undoSteps(), 1);

    setStep (2, on());
    setStep (4, on (0.8f, 2));
    // The right button erases. The drag starts on the empty cell 1 and reaches step 4 only through
    // its covered cell 5, yet step 4 is still cleared.
    paneltest::gesture (*row, cell (1), { cell (2), cell (5) }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (step (2), pliven::Step {});
    EXPECT_EQ (step (4), pliven::Step {}); // erased through its covered cell
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (LayerRowTest, HeaderClicksSetTheLayersParameters)
{
    struct Case { juce::Point<float> at; const char* param; float before, after; };
    // As traced by these cases: (12,12) toggles "l1on"; (90,38) sets "l1notes"; (30,38) is RHYTHM,
    // taking 4 to 2 and 2 to 3; (150,38) is PATTERN, taking 1 to 3 and 4 to 1; (80,58) swaps 3 and
    // 4 and leaves 2 alone.
    for (const auto c : { Case { { 12.0f, 12.0f }, "l1on", 1.0f, 0.0f },
                          Case { { 12.0f, 12.0f }, "l1on", 0.0f, 1.0f },
                          Case { { 90.0f, 38.0f }, "l1notes", 0.0f, 1.0f },
                          Case { { 30.0f, 38.0f }, "l1trig", 4.0f, 2.0f },   // RHYTHM off from 4
                          Case { { 30.0f, 38.0f }, "l1trig", 2.0f, 3.0f },   // and on again: 3, gaps forgotten
                          Case { { 150.0f, 38.0f }, "l1trig", 1.0f, 3.0f },  // PATTERN on
                          Case { { 150.0f, 38.0f }, "l1trig", 4.0f, 1.0f },
                          Case { { 80.0f, 58.0f }, "l1trig", 3.0f, 4.0f },   // the hint line toggles 3 and 4
                          Case { { 80.0f, 58.0f }, "l1trig", 4.0f, 3.0f },
                          Case { { 80.0f, 58.0f }, "l1trig", 2.0f, 2.0f } })
    {
        // Each case sets its own starting value, so no case depends on the result of the one
        // before.
        processor->setParamValue (c.param, c.before);
        paneltest::gesture (*row, c.at);
        EXPECT_EQ (processor->getParamValue (c.param), c.after) << c.param << " from " << c.before;
    }
    EXPECT_EQ (processor->copyLayer (0).steps, pliven::StepArray {}); // header clicks draw nothing
}

TEST_F (LayerRowTest, PressSelectsTheRow)
{
    int selected = -1;
    view.onSelect = [&] (int r) { selected = r; };
    // x 100 lies in the header, not the grid, so any press on the row reports the index it was
    // built with.
    paneltest::gesture (*row, { 100.0f, 60.0f });
    EXPECT_EQ (selected, 0);
}

TEST_F (LayerRowTest, RowDestroyedMidGestureClosesItsEdit)
{
    const auto from = cell (8);
    // A press and a drag with no mouseUp leave the row's edit open when the row is destroyed;
    // destroying the row must still record it as a "Pattern" undo step.
    row->mouseDown (paneltest::eventAt (*row, from, from, juce::ModifierKeys::leftButtonModifier));
    row->mouseDrag (paneltest::eventAt (*row, from, cell (9), juce::ModifierKeys::leftButtonModifier));
    row.reset();
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Pattern");

    // Undo still works for the edits that follow.
    processor->editLayer (1, [] (PlivenProcessor::Layer& l) { l.steps[0].on = 1; }, true);
    // The count of 2 is the unfinished drag plus the later edit to layer 2, each a step of its
    // own. Layer 1 coming back empty shows that the drag's steps were held in the first of those
    // steps.
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_EQ (processor->copyLayer (0).steps, pliven::StepArray {});
}

TEST_F (LayerRowTest, StepsBeyondThePatternLengthAreNotDrawn)
{
    // Shrinking the length does not touch the stored steps, so step 10 stays in the model but lies
    // outside the 8 drawn cells.
    processor->editPattern ([] (pliven::Pattern& pattern, auto&, auto&) { pattern.length = 8; }, false);
    setStep (10, on (1.0f)); // stored from a longer pattern
    copyModel();
    const auto image = editortest::snapshot (*row);
    const StepGrid grid (row->getWidth(), row->getHeight(), 8);
    // The last cell and the row's right edge show the empty cell colour, not an accent bar.
    for (const float x : { grid.stepBounds (7).getCentreX(), (float) row->getWidth() - 4.0f })
        EXPECT_TRUE (editortest::near (image.getPixelAt ((int) x, 60), palette::cell, 6)) << x;
}

TEST_F (LayerRowTest, SourceMenuListsTheBuiltInSoundsUnderTheirCategoriesAndLoadsOne)
{
    const auto menu = row->sourceMenuItems();
    juce::StringArray top, builtins;
    // Records each top-level item's text, with separators as "--", and flattens any submenu into
    // builtins, with section headers in brackets.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        top.add (item.isSeparator ? "--" : item.text);
        if (item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                builtins.add (sub.getItem().isSectionHeader ? "[" + sub.getItem().text + "]" : sub.getItem().text);
    }
    EXPECT_EQ (top.joinIntoString ("|"), "Load audio file...|Built-in sounds|The track itself (layer its own hits)|--|"
                                         "Clear this layer's pattern|Remove the sample");

    juce::StringArray expected;
    juce::String category;
    // A bracketed header is expected each time the category changes in builtinSounds() order, so
    // the submenu must list the sounds in that order under consecutive headers.
    for (const auto& sound : pliven::builtinSounds())
    {
        if (category != sound.category)
            expected.add ("[" + (category = sound.category) + "]");
        expected.add (sound.name);
    }
    EXPECT_EQ (builtins, expected);

    // As exercised here: 100 + n loads built-in sound n, 2 selects the track, 3 clears the pattern
    // (recorded as "Edit layer"), 4 leaves the layer empty, and 0 means the menu was dismissed.
    row->chooseSource (100 + 3);
    const auto layer = processor->copyLayer (0);
    EXPECT_EQ (layer.builtin, 3);
    EXPECT_EQ (layer.source, pliven::sourceSample);
    ASSERT_NE (layer.sample, nullptr);
    EXPECT_EQ (layer.name, pliven::builtinSounds()[3].name);
    EXPECT_EQ (view.layers[0].builtin, 3);

    row->chooseSource (2);
    EXPECT_EQ (processor->copyLayer (0).source, pliven::sourceTrack);
    setStep (1, on());
    row->chooseSource (3);
    EXPECT_EQ (processor->copyLayer (0).steps, pliven::StepArray {});
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Edit layer");
    row->chooseSource (4);
    EXPECT_EQ (processor->copyLayer (0).source, pliven::sourceEmpty);
    // No assertion follows: a dismissed menu must simply do nothing.
    row->chooseSource (0); // dismissed
}

class InstrumentLayerRowTest : public LayerRowTest
{
protected:
    void SetUp() override
    {
        instrument = true;
        LayerRowTest::SetUp();
    }
};

TEST_F (InstrumentLayerRowTest, SourceMenuOffersNoTrack)
{
    const auto menu = row->sourceMenuItems();
    // In the instrument build, id 2, the track source chosen above, must not appear at any level
    // of the menu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        EXPECT_NE (it.getItem().itemID, 2);
}

namespace
{
/** A row that counts its paints. */
class CountingRow : public LayerRow
{
public:
    using LayerRow::LayerRow;
    void paint (juce::Graphics& g) override
    {
        // The count is taken before the base paint, so every repaint the window delivers is seen.
        ++paints;
        LayerRow::paint (g);
    }
    int paints = 0;
};

// Four rows for layers 0 to 3, stacked every 74 pixels with 70-pixel rows, so a repaint of one
// row's area cannot overlap its neighbours.
class RowsWindow : public juce::Component
{
public:
    explicit RowsWindow (View& view)
    {
        for (int i = 0; i < 4; ++i)
        {
            auto& row = *rows.emplace_back (std::make_unique<CountingRow> (view, i));
            addAndMakeVisible (row);
            row.setBounds (0, 74 * i, 1088, 70);
        }
        setSize (1088, 300);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    std::vector<std::unique_ptr<CountingRow>> rows;
};
} // namespace

TEST_F (LayerRowTest, PatternDragRepaintsOnlyTheRowItTouches)
{
    RowsWindow window (view);
    // Placing the window on the desktop makes repaints go through the real message loop; pump()
    // lets that loop run for the given time.
    window.addToDesktop (0);
    window.setVisible (true);
    editortest::pump (300);
    ASSERT_GT (window.rows[0]->paints, 0) << "the window was never painted";

    auto& target = *window.rows[2];
    const StepGrid grid (1088, 70, 16);
    // Presses row 2 on cell 1, paints through cells 2 to 7, then releases, which is a complete
    // pattern gesture.
    const auto drag = [&]
    {
        const auto button = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto from = juce::Point<float> (grid.stepBounds (1).getCentreX(), 50.0f);
        target.mouseDown (paneltest::eventAt (target, from, from, button));
        for (int k = 2; k < 8; ++k)
            target.mouseDrag (paneltest::eventAt (target, from, { grid.stepBounds (k).getCentreX(), 50.0f }, button));
        target.mouseUp (paneltest::eventAt (target, from, from, {}));
    };
    const auto others = [&] { return window.rows[0]->paints + window.rows[1]->paints + window.rows[3]->paints; };

    // A busy display may expose the whole window at any moment, which paints every row. A drag
    // that repaints other rows does so every time; an exposure does not come back on each try.
    int leaked = 0;
    // Up to five tries. Each first waits, in up to 20 periods of 150 ms, for a period in which no
    // row paints, then drags and counts the other rows' paints. Any try with no stray paints
    // passes.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        for (int quiet = 0; quiet < 20; ++quiet)
        {
            for (auto& r : window.rows)
                r->paints = 0;
            editortest::pump (150);
            if (target.paints == 0 && others() == 0)
                break;
        }
        drag();
        editortest::pump (300);
        EXPECT_GT (target.paints, 0);
        if (attempt == 0) // later drags start on the step this one set
        {
            EXPECT_EQ (processor->copyLayer (2).steps[7].on, 1);
        }
        leaked = others();
        if (leaked == 0)
            break;
    }
    EXPECT_EQ (leaked, 0) << "rows 0, 1 and 3 repainted on every drag";
}

TEST_F (LayerRowTest, CursorShowsWhatAPressWouldDo)
{
    setStep (4, on (0.8f, 2)); // cells 4 and 5
    const StepGrid grid (row->getWidth(), row->getHeight(), 16);
    struct Case { juce::Point<float> at; juce::MouseCursor::StandardCursorType cursor; };
    for (const auto c : { Case { { 100.0f, 40.0f }, juce::MouseCursor::PointingHandCursor },                   // header
                          Case { { 194.0f, 40.0f }, juce::MouseCursor::NormalCursor },                         // between header and grid
                          Case { cell (1), juce::MouseCursor::PointingHandCursor },                            // empty cell
                          Case { cell (4), juce::MouseCursor::UpDownResizeCursor },                            // on a step
                          Case { { grid.stepBounds (5).getRight() - 3.0f, 50.0f }, juce::MouseCursor::LeftRightResizeCursor } })
    {
        // Moves with no buttons held, then reads back the cursor the row chose for that point.
        row->mouseMove (editortest::mouseAt (*row, c.at, {}));
        EXPECT_TRUE (row->getMouseCursor() == juce::MouseCursor (c.cursor)) << c.at.toString();
    }
}

} // namespace layerrowtest
