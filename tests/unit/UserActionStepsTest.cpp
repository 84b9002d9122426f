// One user action is one undo step, a redo brings back exactly what the action left, a late load
// never writes over a slot that changed meanwhile, and files that are not regular files are never
// opened.

#include "ProcessorTestKit.h"

#include "SmfBuilder.h"
#include "StateTestKit.h"

#include <future>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace useractionstepstest
{

using slottest::ProcessorTest;

namespace
{
// Value-initialises every field, then marks the given step at full strength with note -1; this is
// the one capture the LEARN case feeds in.
pliven::LearnCapture capture (int step)
{
    pliven::LearnCapture c {};
    c.step = step;
    c.strength = 1.0f;
    c.note = -1.0f;
    return c;
}

/** Runs fn on another thread; a FIFO that blocks it is opened for writing so the test can end. */
bool returnsWithoutBlocking (const juce::File& fifo, const std::function<void()>& fn)
{
    // std::launch::async starts fn on its own thread at once, and the future's destructor would
    // wait for it, so a stuck fn has to be released before this returns.
    auto done = std::async (std::launch::async, fn);
    const bool returned = done.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    if (! returned)
    {
        // Opening the FIFO's write end releases a reader that is stuck opening the other end, so
        // fn can finish and done.wait() returns instead of hanging the test.
        const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY);
        ::close (fd);
        done.wait();
    }
    return returned;
}
} // namespace

TEST_F (ProcessorTest, OneUserActionIsOneUndoStepWithItsParameters)
{
    // Each case names a parameter, its value before the action, the action, and a check that tells
    // whether the layer model shows the action's effect.
    struct Case
    {
        const char* name;
        const char* paramId;
        float start; // the parameter's value before the action, which the action changes
        std::function<void (PlivenProcessor&)> action;
        std::function<bool (const PlivenProcessor&)> modelChanged;
    };

    // The three cases act on slots 0, 1 and 2, and each checks the parameter whose id carries the
    // slot number one higher.
    const Case cases[] {
        { "the track itself", "l1on", 0.0f,
          [] (PlivenProcessor& p) { p.setSelf (0); },
          [] (const PlivenProcessor& p) { return p.copyLayer (0).source == pliven::sourceTrack; } },
        { "a rhythm", "l2trig", 1.0f,
          [] (PlivenProcessor& p) { p.applyRhythm (1, 0); },
          [] (const PlivenProcessor& p) { return p.copyLayer (1).steps[0].on != 0; } },
        { "a LEARN take", "l3trig", 1.0f,
          [] (PlivenProcessor& p)
          {
              // Arms slot 2, puts one capture for step 5 into the engine's learn ring and flags
              // the take done, so serviceNonRealtime commits it as the model change.
              p.armLearn (2);
              p.engine.learnRing.push (capture (5));
              p.engine.learnDone.store (true);
              p.serviceNonRealtime();
          },
          [] (const PlivenProcessor& p) { return p.copyLayer (2).steps[5].on != 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The start value is set before the history is cleared, so setting up is not itself a step
        // that undo could reach.
        processor->setParamValue (c.paramId, c.start);
        processor->clearUndoHistory();
        const float before = c.start;

        c.action (*processor);
        // The parameter tree records late: flush it, or a split step cannot be seen.
        processor->parameters.copyState();
        ASSERT_TRUE (c.modelChanged (*processor));
        ASSERT_NE (processor->getParamValue (c.paramId), before);

        // A single undo must revert both the model and the parameter; if the action had split into
        // two steps, canUndo would still be true and the leftover step's description is printed.
        ASSERT_TRUE (processor->undoStep());
        EXPECT_FALSE (c.modelChanged (*processor));
        EXPECT_EQ (processor->getParamValue (c.paramId), before);
        EXPECT_FALSE (processor->undoManager.canUndo()) << processor->undoManager.getUndoDescription();

        ASSERT_TRUE (processor->redoStep());
        EXPECT_TRUE (c.modelChanged (*processor));
        EXPECT_NE (processor->getParamValue (c.paramId), before);
    }
}

TEST_F (ProcessorTest, RedoOfAClearedGuideAudioSlotLeavesTheClipCleared)
{
    ASSERT_TRUE (processor->loadGuide (writeWav ("guide.wav", slottest::clickTrain (48000.0, 2.0))));
    ASSERT_FALSE (processor->getGuideClip().notes.empty());
    processor->clearUndoHistory();

    // Clearing the guide slot must drop the clip's notes as well as the sample.
    processor->clearSlot (pliven::guideClipSlot);
    EXPECT_TRUE (processor->getGuideClip().notes.empty());

    ASSERT_TRUE (processor->undoStep());
    EXPECT_NE (layer (pliven::guideClipSlot).sample, nullptr);
    EXPECT_FALSE (processor->getGuideClip().notes.empty());

    ASSERT_TRUE (processor->redoStep());
    EXPECT_EQ (layer (pliven::guideClipSlot).sample, nullptr);
    EXPECT_TRUE (processor->getGuideClip().notes.empty());
    // The hand-off state's pending clip must also hold no notes, not only the clip the processor
    // returns.
    EXPECT_EQ (processor->getHandOffState().pendingClip->noteCount, 0);
}

TEST_F (ProcessorTest, ALoadWhoseSlotChangedMeanwhileWritesNothing)
{
    processor->loadFile (0, writeWav ("tone.wav", slottest::sine (48000.0, 0.5)));
    finishLoads();
    // A second sample that is ready at once, offered as the result of a late load.
    const auto late = processor->builtinSample (1);
    ASSERT_NE (layer (0).sample, nullptr);
    ASSERT_NE (late, nullptr);

    // A restore on a host thread raises the generation between the service routine's check and
    // the write: the load that was started before it must leave the restored slot alone.
    const int started = processor->getGeneration (0);
    // Restoring the processor's own state raises slot 0's generation, so started is now stale.
    statetest::restore (*processor, statetest::stateOf (*processor));
    ASSERT_NE (processor->getGeneration (0), started);
    // Undo history, status and program are captured after the restore, so any change made by the
    // late loads below would show.
    processor->clearUndoHistory();
    const auto status = processor->getStatus();
    const auto program = processor->writeProgram (false);

    processor->applyLoadedSample (0, late, true, {}, started);
    // One below the current generation is always stale: the guide slot must also refuse a sample.
    processor->applyLoadedSample (pliven::guideClipSlot, late, false, {}, processor->getGeneration (pliven::guideClipSlot) - 1);
    // A failed load carrying an error message must not set the status when its generation is
    // stale.
    processor->applyLoadedSample (2, nullptr, true, "Cannot read late.wav", processor->getGeneration (2) - 1);

    EXPECT_TRUE (processor->writeProgram (false).isEquivalentTo (program));
    EXPECT_EQ (processor->getStatus(), status);
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (ProcessorTest, FifosAreNeverOpened)
{
    const auto fifoAudio = folder.getChildFile ("pipe.wav");
    const auto fifoMidi = folder.getChildFile ("pipe.mid");
    // Opening a FIFO for reading blocks until a writer appears, so any attempt to open it would
    // hang the load.
    ASSERT_EQ (mkfifo (fifoAudio.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (mkfifo (fifoMidi.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE (returnsWithoutBlocking (fifoAudio, [this, fifoAudio]
    {
        // The asynchronous load returns at once; polling getPendingLoads waits until its worker
        // has given up.
        processor->loadFile (0, fifoAudio);
        while (processor->getPendingLoads() > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }));
    // Delivers the finished load's failure to the status and slot.
    processor->serviceNonRealtime();
    EXPECT_EQ (layer (0).sample, nullptr);
    EXPECT_EQ (processor->getStatus(), "Cannot read pipe.wav");

    EXPECT_TRUE (returnsWithoutBlocking (fifoAudio, [this, fifoAudio] { EXPECT_FALSE (processor->loadFileSync (1, fifoAudio)); }));
    EXPECT_EQ (processor->getStatus(), "Cannot read pipe.wav");

    EXPECT_TRUE (returnsWithoutBlocking (fifoAudio, [this, fifoAudio] { EXPECT_FALSE (processor->loadGuide (fifoAudio)); }));
    EXPECT_EQ (processor->getStatus(), "Cannot read pipe.wav");

    // A failed guide load must not count as a change to the guide slot, so its generation must
    // stay the same.
    const int guideGeneration = processor->getGeneration (pliven::guideClipSlot);
    EXPECT_TRUE (returnsWithoutBlocking (fifoMidi, [this, fifoMidi] { EXPECT_FALSE (processor->loadGuide (fifoMidi)); }));
    EXPECT_EQ (processor->getStatus(), "Cannot read Standard MIDI File.");
    EXPECT_EQ (processor->getGeneration (pliven::guideClipSlot), guideGeneration);
}

} // namespace useractionstepstest
