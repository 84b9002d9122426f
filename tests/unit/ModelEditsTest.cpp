/*
 * Tests the processor's editing model: layer, pattern and recipe edits, undo steps grouped by
 * beginEdit/endEdit gestures, parameter changes folded into steps, the revision counter, and how a
 * state restore on another thread drops the open gesture and the undo history. Each test gets a
 * new PlivenProcessor in a scoped config home, with JUCE's GUI support initialised and its undo
 * history cleared. The helpers set and read single steps, or write a small two-note MIDI file into
 * that home. Most tests compare state read back through copyLayer, getPattern, getParamValue or
 * writeProgram around undoStep and redoStep.
 */
#include "PlivenProcessor.h"
#include "ScopedConfigHome.h"
#include "SmfBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

namespace modeleditstest
{

namespace
{
class ModelEdits : public ::testing::Test
{
protected:
    ModelEdits()
    {
        // Clearing the history first means that anything the constructor recorded cannot count as
        // a step in a test.
        processor->clearUndoHistory();
    }

    void stepOn (int slot, int step, bool undoable)
    {
        // The lambda runs on the slot's layer; undoable decides whether the change becomes its own
        // undo step.
        processor->editLayer (slot, [step] (PlivenProcessor::Layer& layer) { layer.steps[(size_t) step].on = 1; }, undoable);
    }

    bool isOn (int slot, int step) const { return processor->copyLayer (slot).steps[(size_t) step].on != 0; }

    juce::File midiFile (uint32_t endTick)
    {
        smf::Track track;
        // The second note runs from beat 1 to endTick on channel 2, key 64. With endTick 576 the
        // last event sits at beat 6, which rounds up to an 8-beat clip.
        track.note (0, 96, 1, 60).note (96, endTick - 96, 2, 64).end (endTick);
        const auto bytes = smf::file ({ track }, 96);
        auto file = configHome.folder().getChildFile ("riff.mid");
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // Members are built in declaration order, so the config home and JUCE's GUI support exist
    // before the processor is made, and undo binds only after it.
    pliventest::ScopedConfigHome configHome;
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<PlivenProcessor> processor = std::make_unique<PlivenProcessor> (0, 0);
    juce::UndoManager& undo = processor->undoManager;
};
} // namespace

TEST_F (ModelEdits, CopiesAndNonUndoableEdits)
{
    // A negative slot reads the same builtin value as slot 0.
    EXPECT_EQ (processor->copyLayer (-3).builtin, processor->copyLayer (0).builtin);
    EXPECT_EQ (processor->getPattern(), (pliven::Pattern { 16, 16 }));

    stepOn (2, 5, false);
    EXPECT_TRUE (isOn (2, 5));
    // A non-undoable edit still changes the model but records nothing.
    EXPECT_FALSE (undo.canUndo());

    // A slot outside 0..4 is ignored: nothing is opened, changed or recorded.
    const auto revision = processor->revision.load();
    // Each lambda fails the test if it is ever called, proving out-of-range slots skip the edit
    // entirely.
    processor->editLayer (5, [] (PlivenProcessor::Layer&) { FAIL() << "called for slot 5"; }, true);
    processor->editLayer (-1, [] (PlivenProcessor::Layer&) { FAIL() << "called for slot -1"; }, true);
    // An unchanged revision shows that nothing was published for the ignored slots.
    EXPECT_EQ (processor->revision.load(), revision);
    EXPECT_FALSE (undo.canUndo());

    pliven::Recipe recipe;
    recipe.count = 2;
    processor->setRecipe (recipe);
    EXPECT_EQ (processor->getRecipe().count, 2);
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (ModelEdits, UndoableEditsAndNesting)
{
    // An edit that changes nothing records nothing.
    processor->editLayer (0, [] (PlivenProcessor::Layer& layer) { layer.steps[0] = {}; }, true);
    EXPECT_FALSE (undo.canUndo());

    stepOn (0, 3, true);
    EXPECT_EQ (undo.getUndoDescription(), "Edit layer");

    processor->beginEdit();
    stepOn (1, 1, false);
    processor->beginEdit();
    processor->editPattern ([] (pliven::Pattern& p, auto&, pliven::FillProgram& f) { p.length = 12; f.count = 7; }, false);
    // The inner endEdit only closes its own level, so its name is never recorded and only the
    // outer gesture becomes a step.
    processor->endEdit ("Inner", false);
    stepOn (1, 2, false);
    processor->endEdit ("Pattern", false);
    EXPECT_EQ (undo.getUndoDescription(), "Pattern");

    // An unmatched endEdit does nothing.
    processor->endEdit ("Stray", false);
    EXPECT_EQ (undo.getUndoDescription(), "Pattern");

    // One undo reverts the whole gesture: both steps of slot 1, the pattern length and the fill
    // count, back to its default of 4. The earlier "Edit layer" step stays.
    ASSERT_TRUE (processor->undoStep());
    EXPECT_FALSE (isOn (1, 1));
    EXPECT_FALSE (isOn (1, 2));
    EXPECT_EQ (processor->getPattern().length, 16);
    EXPECT_EQ (processor->getFillProgram().count, 4);
    EXPECT_TRUE (isOn (0, 3));
    EXPECT_EQ (undo.getUndoDescription(), "Edit layer");

    ASSERT_TRUE (processor->redoStep());
    EXPECT_TRUE (isOn (1, 1) && isOn (1, 2));
    EXPECT_EQ (processor->getPattern().length, 12);
    EXPECT_EQ (processor->getFillProgram().count, 7);
}

TEST_F (ModelEdits, PatternLengthIsClamped)
{
    struct Case { int set, kept; };
    // Lengths are clamped to 1..64, with values at or inside the bounds kept as set.
    for (const auto c : { Case { 0, 1 }, Case { -7, 1 }, Case { 100, 64 }, Case { 64, 64 }, Case { 1, 1 }, Case { 33, 33 } })
    {
        processor->editPattern ([&c] (pliven::Pattern& p, auto&, auto&) { p.length = c.set; }, true);
        EXPECT_EQ (processor->getPattern().length, c.kept) << c.set;
    }
    // Each undoable pattern edit is recorded under the name "Edit pattern".
    EXPECT_EQ (undo.getUndoDescription(), "Edit pattern");
}

TEST_F (ModelEdits, UndoAndRedoRestoreTheWholeModelWithTheGuideClip)
{
    const auto before = processor->writeProgram (false);

    processor->beginEdit();
    // The guide clip is loaded inside the gesture, so one undo removes it together with the layer
    // and pattern edits.
    ASSERT_TRUE (processor->loadGuide (midiFile (96 * 6)));
    processor->editLayer (3, [] (PlivenProcessor::Layer& layer)
    {
        layer.source = pliven::sourceTrack;
        layer.name = "TRACK";
        layer.sliceMode = 4;
        layer.steps[63] = { 1, 4, 3, 0.25f, -12 };
    }, false);
    processor->editPattern ([] (pliven::Pattern& p, auto& layers, pliven::FillProgram& f)
    {
        p.stepsPerBar = 12;
        layers[0].steps[7].ratchet = 4;
        f.segments[2] = { 7, 0.5f, 0.25f };
    }, false);
    processor->endEdit ("Pattern", false);

    const auto after = processor->writeProgram (false);
    ASSERT_FALSE (after.isEquivalentTo (before));
    EXPECT_EQ (processor->getGuideClip().notes.size(), 2u);
    EXPECT_EQ (processor->getGuideClip().length, 8.0);

    ASSERT_TRUE (processor->undoStep());
    EXPECT_TRUE (processor->writeProgram (false).isEquivalentTo (before));
    EXPECT_TRUE (processor->getGuideClip().notes.empty());
    EXPECT_FALSE (undo.canUndo());

    ASSERT_TRUE (processor->redoStep());
    EXPECT_TRUE (processor->writeProgram (false).isEquivalentTo (after));
    const auto clip = processor->getGuideClip();
    ASSERT_EQ (clip.notes.size(), 2u);
    EXPECT_EQ (clip.notes[1].pitch, 64);
    // Redo rebuilds the clip from the stored tree, which keeps no channel, so the second note's
    // channel 2 comes back as 1.
    EXPECT_EQ (clip.notes[1].channel, 1); // the tree keeps no channels
    EXPECT_EQ (clip.name, "riff");
}

TEST_F (ModelEdits, RevisionRisesOnEveryPublishAndStatusChange)
{
    struct Case { const char* what; std::function<void()> action; uint64_t rise; };
    // Undo and a program read each publish twice, once for the model snapshot and once for the
    // guide clip; the other actions publish once.
    const Case cases[] = {
        { "status", [this] { processor->setStatus ("hello"); }, 1 },
        { "layer edit", [this] { stepOn (0, 1, false); }, 1 },
        { "pattern edit", [this] { processor->editPattern ([] (auto& p, auto&, auto&) { p.length = 5; }, true); }, 1 },
        { "undo: snapshot and clip", [this] { processor->undoStep(); }, 2 },
        { "program read", [this] { processor->readProgram (processor->writeProgram (false)); }, 2 },
    };
    for (const auto& c : cases)
    {
        const auto revision = processor->revision.load();
        c.action();
        EXPECT_EQ (processor->revision.load() - revision, c.rise) << c.what;
    }
    EXPECT_EQ (processor->getStatus(), "hello");
}

TEST_F (ModelEdits, AStepHoldsExactlyTheParameterChangesMadeInsideIt)
{
    const auto swingBefore = processor->getParamValue ("swing");
    const auto seedBefore = processor->getParamValue ("seed");
    const auto widthBefore = processor->getParamValue ("width");

    // A change before the step, one inside it (as a preset or a sample load makes them), one after.
    processor->setParamValue ("swing", 0.3f);
    // beginUndoStep opens the step before the seed change, so that parameter change joins the
    // pattern edit under "Preset".
    processor->beginUndoStep ("Preset");
    processor->setParamValue ("seed", 77.0f);
    processor->beginEdit();
    processor->editPattern ([] (auto& p, auto&, auto&) { p.length = 8; }, false);
    processor->endEdit ("Preset", true);
    processor->setParamValue ("width", 0.25f);
    ASSERT_NE (processor->getParamValue ("width"), widthBefore);

    // The change after the step is a step of its own.
    ASSERT_TRUE (processor->undoStep());
    EXPECT_EQ (processor->getParamValue ("width"), widthBefore);
    EXPECT_EQ (processor->getParamValue ("seed"), 77.0f);
    EXPECT_EQ (processor->getPattern().length, 8);
    EXPECT_EQ (undo.getUndoDescription(), "Preset");

    // Undoing the preset reverts its parameters and the model, and nothing before it.
    ASSERT_TRUE (processor->undoStep());
    EXPECT_EQ (processor->getParamValue ("seed"), seedBefore);
    EXPECT_EQ (processor->getPattern().length, 16);
    EXPECT_FLOAT_EQ (processor->getParamValue ("swing"), 0.3f);

    ASSERT_TRUE (processor->undoStep());
    EXPECT_EQ (processor->getParamValue ("swing"), swingBefore);

    // Two redos reapply swing and then Preset; width's step stays undone.
    ASSERT_TRUE (processor->redoStep());
    ASSERT_TRUE (processor->redoStep());
    EXPECT_EQ (processor->getParamValue ("seed"), 77.0f);
    EXPECT_EQ (processor->getPattern().length, 8);
    EXPECT_FLOAT_EQ (processor->getParamValue ("swing"), 0.3f);
    EXPECT_EQ (processor->getParamValue ("width"), widthBefore);
}

TEST_F (ModelEdits, ARestoreOnAnotherThreadDropsTheOpenEditAndTheHistory)
{
    stepOn (0, 0, true);
    ASSERT_TRUE (undo.canUndo());

    // The restored tree sets only length; the check on isOn (1, 9) shows the restore replaces the
    // gesture's in-progress edits too.
    juce::ValueTree restored ("PROGRAM", { { "length", 40 } });
    processor->beginEdit();
    stepOn (1, 9, false);

    std::thread host ([&]
    {
        // readProgram and noteStateRestored run off the message thread, as a host restoring state
        // would.
        processor->readProgram (restored);
        processor->noteStateRestored();
    });
    host.join();

    // Closing the gesture after the restore records no step, and the step made before it is gone
    // too.
    processor->endEdit ("Pattern", false);
    EXPECT_EQ (processor->getPattern().length, 40);
    EXPECT_FALSE (isOn (1, 9));
    EXPECT_FALSE (isOn (0, 0));
    EXPECT_FALSE (undo.canUndo()) << undo.getUndoDescription();
    EXPECT_FALSE (processor->undoStep());
    EXPECT_EQ (processor->getPattern().length, 40);
}

TEST_F (ModelEdits, AStepFromBeforeARestoreIsNeverApplied)
{
    stepOn (0, 0, true);
    std::thread host ([&]
    {
        processor->readProgram (juce::ValueTree ("PROGRAM", { { "length", 24 } }));
        processor->noteStateRestored();
    });
    host.join();

    // Even the undo manager called directly, before the pending history reset has run, leaves
    // the restored model alone.
    undo.undo();
    EXPECT_EQ (processor->getPattern().length, 24);
    EXPECT_FALSE (isOn (0, 0));

    // Running the pending restore on this thread then empties both the undo and the redo history.
    processor->applyPendingRestore();
    EXPECT_FALSE (undo.canUndo());
    EXPECT_FALSE (undo.canRedo());
}

TEST_F (ModelEdits, AnInstanceMadeOnAHostThreadStartsWithoutAStepOnceTheMessageThreadRuns)
{
    // A host creates the processor on its own thread while JUCE's message thread runs: the start
    // presets set parameters there, and the first look at the history on the message thread
    // must not find them as a step that undoes the start preset.
    std::unique_ptr<PlivenProcessor> started;
    // The processor is made on another thread, with arguments (1, 0) that load a start preset
    // rather than "INIT".
    std::thread host ([&] { started = std::make_unique<PlivenProcessor> (1, 0); });
    host.join();
    const auto pattern = started->getPattern();
    const auto level = started->getParamValue ("l1level");
    const auto presetName = started->getPresetName();
    ASSERT_NE (presetName, "INIT");

    // serviceNonRealtime processes the work left by the constructor; after it there must still be
    // no step to undo.
    started->serviceNonRealtime();
    EXPECT_FALSE (started->undoStep()) << started->undoManager.getUndoDescription();
    EXPECT_EQ (started->getParamValue ("l1level"), level);
    EXPECT_EQ (started->getPattern(), pattern);

    // The message thread's own steps work as ever afterwards.
    started->editLayer (0, [] (PlivenProcessor::Layer& l) { l.steps[3].on ^= 1; }, true);
    EXPECT_TRUE (started->undoStep());
    EXPECT_FALSE (started->undoStep());
    EXPECT_EQ (started->getPresetName(), presetName);
}

TEST_F (ModelEdits, StatusFromTwoThreadsIsOneWholeText)
{
    const juce::String first = juce::String::repeatedString ("first ", 200);
    const juce::String second = juce::String::repeatedString ("second ", 200);
    // Both threads write 2000 times with long texts, so a torn write would leave a mix of the two
    // strings.
    std::thread other ([&] { for (int i = 0; i < 2000; ++i) processor->setStatus (first); });
    for (int i = 0; i < 2000; ++i)
        processor->setStatus (second);
    other.join();
    const auto status = processor->getStatus();
    EXPECT_TRUE (status == first || status == second);
}

TEST_F (ModelEdits, UndoDuringAGestureKeepsTheUndoneStateWhenTheGestureEnds)
{
    stepOn (0, 4, true);
    processor->beginEdit();
    stepOn (1, 1, false);
    // Undo in the middle of a gesture restores the whole model before the last step, dropping the
    // gesture's own edit to slot 1 as well.
    ASSERT_TRUE (processor->undoStep()); // undo restores the whole model of the step before
    EXPECT_FALSE (isOn (0, 4));
    EXPECT_FALSE (isOn (1, 1));
    stepOn (1, 2, false);
    // The gesture's step starts from the undone state, so it holds only step 1/2 and cannot bring
    // back step 0/4.
    processor->endEdit ("Pattern", false);
    EXPECT_FALSE (isOn (0, 4)); // the gesture's step does not bring the undone edit back

    ASSERT_TRUE (processor->undoStep());
    EXPECT_FALSE (isOn (1, 2));
    EXPECT_FALSE (isOn (0, 4));
    // Redo reapplies only the gesture's step; the undone edit on slot 0 stays off.
    ASSERT_TRUE (processor->redoStep());
    EXPECT_TRUE (isOn (1, 2));
    EXPECT_FALSE (isOn (0, 4));
}

} // namespace modeleditstest
