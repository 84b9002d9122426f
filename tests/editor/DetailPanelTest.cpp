// The detail panel driven with the mouse on a loaded sample: trims, cuts and the three menus, with
// the model read back through the processor and every gesture one undo step.

#include "DetailPanel.h"
#include "DetailTexts.h"
#include "PanelTestKit.h"
#include "SampleData.h"
#include "WaveformGestures.h"

#include <memory>

namespace detailpaneltest
{

namespace
{
// Fixture that builds a DetailPanel on the kit's view and processor before each test and destroys
// it after.
class DetailPanelTest : public paneltest::PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        panel = std::make_unique<DetailPanel> (view, *processor);
        panel->setBounds (16, 498, 1088, 196);
    }

    void TearDown() override
    {
        // The panel is released before the base teardown, since it was built on the view and
        // processor that the base set up.
        panel.reset();
        PanelTest::TearDown();
    }

    /** Loads a click file of `seconds` into layer 1 and shows it, with a clean undo history. */
    void loadSample (double seconds)
    {
        // Loads synchronously into slot 0, which is layer 1, so every test starts from a loaded
        // sample.
        ASSERT_TRUE (processor->loadFileSync (0, clickFile ("clicks.wav", seconds)));
        // The load's own undo history is dropped, so the first undo step a test sees comes from
        // its gesture.
        processor->clearUndoHistory();
        copyModel();
        panel->setLayer (0);
    }

    void editModel (const std::function<void (PlivenProcessor::Layer&)>& fn)
    {
        // A setup edit whose history is cleared straight away, so the later canUndo checks see
        // only what the panel itself recorded.
        processor->editLayer (0, fn, false);
        processor->clearUndoHistory();
        copyModel();
    }

    PlivenProcessor::Layer layer() const { return processor->copyLayer (0); }
    /** Layer 1 as the PROGRAM tree saves it. */
    juce::ValueTree savedLayer() const { return processor->writeProgram (false).getChildWithName ("LAYER"); }
    // Recomputed from the current layer on each call, so after a trim or cut it follows the new
    // mapping.
    float x (int frame) const { return WaveformMap (processor->copyLayer (0)).xOfSample (frame); }
    int frames() const { return processor->copyLayer (0).sample->frames; }

    std::unique_ptr<DetailPanel> panel;
};
} // namespace

TEST_F (DetailPanelTest, TrimsMoveTheRegionInsideTheSampleAsOneStepRegion)
{
    loadSample (2.0);
    const int total = frames();
    ASSERT_EQ (layer().start, 0);
    ASSERT_EQ (layer().end, total);
    const auto before = programXml();

    // Grabs just inside the start handle in the top band (y 30) and drags far to the right. The
    // start is clamped 512 frames short of the end.
    paneltest::gesture (*panel, { x (0) + 2.0f, 30.0f }, { { 300.0f, 30.0f }, { 900.0f, 30.0f } });
    EXPECT_EQ (layer().start, total - 512); // stops 512 frames before the end
    EXPECT_EQ ((int) savedLayer()["start"], total - 512);
    EXPECT_EQ ((int) savedLayer()["end"], total);
    // One drag, however many moves it has, is one undo step named Region. Undoing it restores the
    // saved program exactly and leaves nothing else to undo.
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Region");
    for (const auto cut : layer().slices)                  // re-sliced inside the new region
        EXPECT_GE (cut, layer().start);
    EXPECT_TRUE (processor->undoStep());
    EXPECT_EQ (programXml(), before);
    EXPECT_FALSE (processor->undoManager.canUndo());

    copyModel();
    // Grabs the end handle and drags to the far left. The end is clamped 512 frames after a start
    // of 0.
    paneltest::gesture (*panel, { x (total) - 1.0f, 30.0f }, { { 0.0f, 30.0f } });
    EXPECT_EQ (layer().end, 512); // stops 512 frames after the start
    // Both handles are within reach on a 512-frame region: the nearer one is taken, so the end
    // can be pulled out again from under the start.
    paneltest::gesture (*panel, { x (512) + 1.0f, 30.0f }, { { 300.0f, 30.0f }, { 2000.0f, 30.0f } });
    EXPECT_EQ (layer().start, 0);
    // The end is dragged far past the sample and is clamped to total, while the start stays at 0.
    EXPECT_EQ (layer().end, total); // never past the last frame
}

TEST_F (DetailPanelTest, TrimsOfASampleShorterThanTheShortestRegionKeepTheWholeSample)
{
    // 300 frames at 48 kHz is fewer than the 512-frame minimum, so no trim can move either handle.
    loadSample (300.0 / 48000.0);
    const int total = frames();
    ASSERT_LT (total, 512);
    paneltest::gesture (*panel, { x (total) - 1.0f, 30.0f }, { { 20.0f, 30.0f } });
    EXPECT_EQ (layer().start, 0);
    EXPECT_EQ (layer().end, total);
    paneltest::gesture (*panel, { x (0) + 1.0f, 30.0f }, { { 600.0f, 30.0f } });
    EXPECT_EQ (layer().start, 0);
    EXPECT_EQ (layer().end, total);

    const auto snapshot = processor->getRenderSnapshot();
    // The render snapshot's region must not reach past the sample either.
    EXPECT_LE (snapshot.layers[0].end, total);
}

TEST_F (DetailPanelTest, ClickAddsACutAndDragsItAsOneStepSlice)
{
    loadSample (2.0);
    // Starts with no cuts in mode 6, so a press in the lower band (y 80) adds a cut.
    editModel ([] (PlivenProcessor::Layer& l) { l.slices.clear(); l.sliceMode = 6; });
    const auto before = programXml();

    paneltest::gesture (*panel, { 300.0f, 80.0f }, { { 310.0f, 80.0f }, { 320.0f, 90.0f } });
    const auto l = layer();
    ASSERT_EQ (l.slices.size(), 1u);
    // The cut ends where the drag ends (320), not where the press was (300). The slice mode
    // changes from 6 to 5.
    EXPECT_EQ (l.slices[0], WaveformMap (l).sampleAt (320.0f));
    EXPECT_EQ (savedLayer()["slices"].toString(), juce::String (l.slices[0]));
    EXPECT_EQ (l.sliceMode, 5);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Slice");
    EXPECT_TRUE (processor->undoStep());
    EXPECT_EQ (programXml(), before);

    // A region of 129 frames or fewer accepts no cut.
    editModel ([] (PlivenProcessor::Layer& l) { l.start = 1000; l.end = 1129; });
    // A single press in the middle of the 1000..1129 region, with no drag.
    paneltest::gesture (*panel, { x (1064), 80.0f });
    EXPECT_TRUE (layer().slices.empty());
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (DetailPanelTest, CutsMoveWithinTheirNeighboursAndRightClickRemovesThem)
{
    loadSample (2.0);
    editModel ([] (PlivenProcessor::Layer& l) { l.slices = { 0, 20000, 40000, 60000 }; l.sliceMode = 0; });

    // Dragging the cut at 40000 far left stops at its left neighbour plus 64 frames: 20000 + 64 =
    // 20064.
    paneltest::gesture (*panel, { x (40000), 80.0f }, { { x (10000), 80.0f } });
    EXPECT_EQ (layer().slices, (std::vector<int32_t> { 0, 20000, 20064, 60000 }));
    EXPECT_EQ (layer().sliceMode, 5);

    // A right-click on a cut removes it as one step named "Remove slice".
    paneltest::gesture (*panel, { x (60000), 80.0f }, {}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (layer().slices, (std::vector<int32_t> { 0, 20000, 20064 }));
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Remove slice");

    processor->clearUndoHistory();
    paneltest::gesture (*panel, { x (80000), 80.0f }, {}, juce::ModifierKeys::rightButtonModifier); // no cut there
    EXPECT_EQ (layer().slices.size(), 3u);
    // A right-click that hits no cut records no undo step.
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (DetailPanelTest, CutsOutsideTheRegionCannotBeGrabbedOrRemoved)
{
    loadSample (2.0);
    // The region is 10000..48000. The cuts at 5000 and 70000 lie outside it, and 10000 is the
    // region start itself.
    editModel ([] (PlivenProcessor::Layer& l) { l.start = 10000; l.end = 48000; l.slices = { 5000, 10000, 30000, 70000 }; l.sliceMode = 5; });
    const auto before = layer().slices;

    for (const int frame : { 70000, 5000, 10000 })
    {
        // Each frame gets both a right-click and a 30-pixel drag. Neither may change the cuts or
        // leave an undo step.
        paneltest::gesture (*panel, { x (frame), 80.0f }, {}, juce::ModifierKeys::rightButtonModifier);
        paneltest::gesture (*panel, { x (frame), 80.0f }, { { x (frame) + 30.0f, 80.0f } });
        EXPECT_EQ (layer().slices, before) << frame;
    }
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (DetailPanelTest, GestureClosesItsEditWhenTheSampleGoesMidDrag)
{
    loadSample (2.0);
    const auto from = juce::Point<float> (x (0) + 1.0f, 30.0f);
    panel->mouseDown (paneltest::eventAt (*panel, from, from, juce::ModifierKeys::leftButtonModifier));
    panel->mouseDrag (paneltest::eventAt (*panel, from, { 200.0f, 30.0f }, juce::ModifierKeys::leftButtonModifier));
    // The sample is cleared while the button is still held. The release below must still close the
    // open edit.
    processor->clearSlot (0); // a program change while the mouse is held
    panel->mouseUp (paneltest::eventAt (*panel, from, { 200.0f, 30.0f }, {}));

    processor->clearUndoHistory();
    // The final true records this edit for undo. If it is undoable and its undo reverts the step,
    // the interrupted gesture did not leave undo stuck.
    processor->editLayer (2, [] (PlivenProcessor::Layer& l) { l.steps[0].on = 1; }, true);
    EXPECT_TRUE (processor->undoManager.canUndo()); // undo is alive for the edits that follow
    EXPECT_TRUE (processor->undoStep());
    EXPECT_EQ (processor->copyLayer (2).steps[0].on, 0);
}

TEST_F (DetailPanelTest, PanelDestroyedMidGestureClosesItsEdit)
{
    loadSample (2.0);
    const auto from = juce::Point<float> (300.0f, 80.0f);
    // The press in the cut band has already added a cut. Destroying the panel must commit it as
    // the "Slice" step.
    panel->mouseDown (paneltest::eventAt (*panel, from, from, juce::ModifierKeys::leftButtonModifier));
    panel.reset();
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Slice");
}

TEST_F (DetailPanelTest, MenusSetLoopSlicesAndRoot)
{
    loadSample (2.0);

    const auto before = programXml();
    // Loop item 6 sets two bars, and the whole change is one step named "Edit layer".
    panel->chooseLoop (6);
    EXPECT_EQ (layer().bars, 2.0);
    EXPECT_EQ (panel->loop.text, "LOOP  2 BAR");
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Edit layer");
    EXPECT_TRUE (processor->undoStep()); // the length and its re-slicing are one step
    EXPECT_EQ (programXml(), before);
    EXPECT_FALSE (processor->undoManager.canUndo());
    panel->chooseLoop (6);
    // Item 4 after item 6 gives 2 beats.
    panel->chooseLoop (4);
    EXPECT_EQ (panel->loop.text, "LOOP  2 BEAT");

    // Item 8 is "No slices": mode 6, with the region start kept as the only cut.
    panel->chooseSlices (8);
    EXPECT_EQ (layer().sliceMode, 6);
    EXPECT_EQ (layer().slices, (std::vector<int32_t> { 0 })); // only the region start
    panel->chooseSlices (5); // a grid after "No slices" re-slices
    EXPECT_EQ (layer().sliceMode, 2);
    EXPECT_GT (layer().slices.size(), 1u);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Slices");
    // The label shows the grid and then the number of cuts.
    EXPECT_EQ (panel->slices.text, "SLICES  1/8  " + juce::String ((int) layer().slices.size()));

    juce::StringArray ticked;
    const auto menu = panel->slicesMenuItems();
    // Walks the slices menu. Only the chosen grid item may be ticked.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isTicked)
            ticked.add (it.getItem().text);
    EXPECT_EQ (ticked.joinIntoString ("|"), "Grid 1/8");

    // Root item ids are offset by 2, so 2 + 57 sets root 57, which the label shows as A2.
    panel->chooseRoot (2 + 57);
    EXPECT_EQ (layer().root, 57);
    EXPECT_EQ (panel->root.text, "ROOT  A2");
    // Item 1 is Auto, stored as root -1 and shown first with the detected note.
    panel->chooseRoot (1);
    EXPECT_EQ (layer().root, -1);
    const auto rootMenu = panel->rootMenuItems();
    juce::PopupMenu::MenuItemIterator first (rootMenu);
    ASSERT_TRUE (first.next());
    EXPECT_EQ (first.getItem().text, "Auto (" + detailTexts::detectedRoot (layer()) + ")");
    EXPECT_TRUE (first.getItem().isTicked);
    // The root menu holds one Auto item plus 73 notes.
    EXPECT_EQ (rootMenu.getNumItems(), 1 + 73);

    panel->chooseLoop (0); // dismissed
    // Id 0 changes nothing, so bars keep the 2 beats set above: 2 / 4 = 0.5 of a bar in 4/4.
    EXPECT_EQ (layer().bars, 0.5);
}

TEST_F (DetailPanelTest, ControlsFollowTheLayersSource)
{
    // Layer index 1 is switched to the track itself. Only the controls that need no sample of
    // their own stay enabled.
    processor->setSelf (1);
    copyModel();
    panel->setLayer (1);
    for (auto* c : std::initializer_list<juce::Component*> { &panel->level, &panel->pan, &panel->glide, &panel->warp, &panel->reverse, &panel->hits })
        EXPECT_TRUE (c->isEnabled());
    for (auto* c : std::initializer_list<juce::Component*> { &panel->tune, &panel->formant, &panel->start, &panel->loop, &panel->slices,
                                                              &panel->root, &panel->keyMatch, &panel->chop })
        EXPECT_FALSE (c->isEnabled());
    EXPECT_TRUE (panel->hits.isVisible());
    EXPECT_EQ (panel->loop.text, "LOOP  AUTO");
    EXPECT_EQ (panel->play.paramId, "l2play");
}

class InstrumentDetailPanelTest : public DetailPanelTest
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which builds the panel.
        instrument = true;
        DetailPanelTest::SetUp();
    }
};

TEST_F (InstrumentDetailPanelTest, HitsChipIsHidden)
{
    panel->setLayer (0);
    EXPECT_FALSE (panel->hits.isVisible());
}

TEST_F (DetailPanelTest, CursorShowsWhatAPressWouldDo)
{
    // The pointer is moved over the cut band before any sample is loaded.
    panel->mouseMove (editortest::mouseAt (*panel, { 300.0f, 80.0f }, {}));
    EXPECT_TRUE (panel->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor)); // no layer shown yet

    loadSample (2.0);
    editModel ([] (PlivenProcessor::Layer& l) { l.slices = { 0, 30000 }; });
    struct Case { juce::Point<float> at; juce::MouseCursor::StandardCursorType cursor; };
    for (const auto c : { Case { { 300.0f, 80.0f }, juce::MouseCursor::CrosshairCursor },          // adds a cut
                          Case { { x (30000), 80.0f }, juce::MouseCursor::LeftRightResizeCursor }, // moves a cut
                          Case { { 300.0f, 30.0f }, juce::MouseCursor::LeftRightResizeCursor },    // the handles' band
                          Case { { 700.0f, 80.0f }, juce::MouseCursor::NormalCursor } })          // the knobs' side
    {
        panel->mouseMove (editortest::mouseAt (*panel, c.at, {}));
        EXPECT_TRUE (panel->getMouseCursor() == juce::MouseCursor (c.cursor)) << c.at.toString();
    }
}

} // namespace detailpaneltest
