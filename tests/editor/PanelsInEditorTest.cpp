// The panels inside the real editor window: a press on a row selects it for the detail panel, a
// step drawn in the window's row reaches the model, the timer keeps the panel's chips current and
// closing the window in the middle of a drag leaves undo working.

#include "EditorTestKit.h"
#include "PanelTestKit.h"
#include "PlivenEditor.h"
#include "StepGrid.h"

namespace panelsineditortest
{

namespace
{
class PanelsInEditor : public editortest::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor = std::make_unique<PlivenEditor> (*processor);
        processor->clearUndoHistory();
    }

    void TearDown() override
    {
        editor.reset();
        EditorTest::TearDown();
    }

    juce::Point<float> cellCentre (int step) const
    {
        return { StepGrid (1088, 70, editor->view.pattern.length).stepBounds (step).getCentreX(), 50.0f };
    }

    std::unique_ptr<PlivenEditor> editor;
};
} // namespace

TEST_F (PanelsInEditor, PressOnARowShowsItInTheDetailPanel)
{
    EXPECT_EQ (editor->detailPanel.shownSlot(), 0);
    paneltest::gesture (*editor->rows[2], { 100.0f, 60.0f });
    EXPECT_EQ (editor->view.selected, 2);
    EXPECT_EQ (editor->detailPanel.shownSlot(), 2);
    EXPECT_EQ (editor->detailPanel.play.paramId, "l3play");
}

TEST_F (PanelsInEditor, StepDrawnInTheWindowReachesTheModelAndTheTimerFollowsLoads)
{
    processor->editLayer (1, [] (PlivenProcessor::Layer& l) { l.steps = {}; }, false);
    editor->timerCallback();
    paneltest::gesture (*editor->rows[1], cellCentre (5));
    EXPECT_EQ (processor->copyLayer (1).steps[5].on, 1);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Pattern");

    processor->loadBuiltin (1, 0);
    editor->timerCallback();
    EXPECT_EQ (editor->view.layers[1].builtin, 0);
    EXPECT_NE (editor->detailPanel.loop.text, "LOOP  AUTO") << "the selected row is 1 since the press";
}

TEST_F (PanelsInEditor, ClosingTheWindowMidDragLeavesUndoWorking)
{
    const auto from = cellCentre (3);
    auto& row = *editor->rows[0];
    row.mouseDown (paneltest::eventAt (row, from, from, juce::ModifierKeys::leftButtonModifier));
    row.mouseDrag (paneltest::eventAt (row, from, cellCentre (4), juce::ModifierKeys::leftButtonModifier));
    editor.reset();

    processor->clearUndoHistory();
    processor->editLayer (2, [] (PlivenProcessor::Layer& l) { l.steps[9].on = 1; }, true);
    EXPECT_TRUE (processor->undoStep());
    EXPECT_EQ (processor->copyLayer (2).steps[9].on, 0);
}

} // namespace panelsineditortest
