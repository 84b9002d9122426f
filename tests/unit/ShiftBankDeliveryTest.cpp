// A tonal loop plays as soon as it is decoded and analysed; its pitch-shift bank renders
// afterwards and arrives without touching the model (its warp, the saved state, the undo
// history), and a newer load, a clear, a restore or the processor's end cancels the render.

#include "PluckedMelody.h"
#include "ProcessorTestKit.h"
#include "ShiftBank.h"
#include "SampleDecoding.h"
#include "ShiftBankRenderer.h"
#include "StateTestKit.h"

#include <gtest/gtest.h>

namespace shiftbankdeliverytest
{

namespace
{
class ShiftBankDelivery : public slottest::ProcessorTest
{
protected:
    std::shared_ptr<pliven::SampleData> heldSample (int slot) const { return layer (slot).sample; }

    /** Runs the service routine until the slot's bank is complete. */
    bool bankCompletes (int slot)
    {
        return serviceUntil ([this, slot]
        {
            const auto s = heldSample (slot);
            return s != nullptr && s->shiftBank.complete();
        }, 300000);
    }

    /** Waits for the pool's loads without applying them. */
    void loadJobsEnd() const
    {
        while (processor->getPendingLoads() > 0)
            juce::Thread::sleep (2);
    }

    /** Runs the service routine (while there is a processor) until nothing renders. */
    void rendersEnd()
    {
        const auto until = juce::Time::getMillisecondCounter() + 120000;
        while (! renderer->isIdle() && juce::Time::getMillisecondCounter() < until)
        {
            if (processor != nullptr)
                processor->serviceNonRealtime();
            juce::Thread::sleep (2);
        }
    }

    juce::SharedResourcePointer<pliven::ShiftBankRenderer> renderer;
};
} // namespace

TEST_F (ShiftBankDelivery, ALoopPlaysBeforeItsBankAndTheBankChangesNothingTheUserOwns)
{
    processor->loadFile (0, writeWav ("melody.wav", pliventest::pluckedMelody (4.0)));
    finishLoads();
    const auto applied = layer (0);
    ASSERT_NE (applied.sample, nullptr) << processor->getStatus();
    EXPECT_FALSE (applied.loading);
    EXPECT_LT (applied.sample->shiftBank.count(), 14) << "the load was applied without waiting for its bank";
    EXPECT_TRUE (applied.sample->tonal);
    EXPECT_GT (applied.sample->bars, 0.0);
    EXPECT_EQ (applied.sample->defaultWarp, 5) << "a tonal loop with bars is Slice from the moment it lands";

    const auto warp = processor->getParamValue ("l1warp"), play = processor->getParamValue ("l1play");
    const auto undoSteps = processor->undoManager.getUndoDescriptions();
    const auto saved = statetest::stateOf (*processor);

    ASSERT_TRUE (bankCompletes (0));
    const auto banked = layer (0);
    EXPECT_EQ (banked.sample, applied.sample) << "the copies arrive in the very sample the layer holds";
    EXPECT_EQ (banked.sample->defaultWarp, 5);
    EXPECT_EQ (processor->getParamValue ("l1warp"), warp);
    EXPECT_EQ (processor->getParamValue ("l1play"), play);
    EXPECT_EQ (processor->undoManager.getUndoDescriptions(), undoSteps);
    EXPECT_TRUE (statetest::stateOf (*processor) == saved);
}

TEST_F (ShiftBankDelivery, ANewerLoadAClearARestoreOrTheEndCancelsTheRender)
{
    const auto loop = writeWav ("long.wav", pliventest::pluckedMelody (16.0));
    const auto clicks = writeWav ("clicks.wav", slottest::clickTrain (48000.0, 2.0));

    struct Case { const char* label; std::function<void()> cancel; };
    const Case cases[] {
        { "a newer load into the slot", [&] { processor->loadFile (0, clicks); } },
        { "a clear", [&] { processor->clearSlot (0); } },
        { "a restore", [&]
          {
              PlivenProcessor empty (0, 0);
              statetest::restore (*processor, statetest::stateOf (empty));
          } },
        { "the processor's end", [&] { processor.reset(); } },
    };
    for (const auto& c : cases)
    {
        processor.reset (new PlivenProcessor (0, 0));
        ASSERT_TRUE (processor->loadFileSync (0, loop)) << processor->getStatus();
        const auto sample = heldSample (0);
        ASSERT_TRUE (pliven::wantsShiftBank (*sample)) << c.label;
        processor->serviceNonRealtime(); // the render starts
        ASSERT_FALSE (renderer->isIdle()) << c.label;

        c.cancel();
        rendersEnd();
        const int copies = sample->shiftBank.count();
        EXPECT_LT (copies, 14) << c.label;
        juce::Thread::sleep (50);
        EXPECT_EQ (sample->shiftBank.count(), copies) << c.label << ": nothing arrives after the cancel";
    }
}

TEST_F (ShiftBankDelivery, ADroppedFilesBankRendersBeforeItIsAppliedAndOnlyWhileTheDropStands)
{
    const auto loop = writeWav ("long.wav", pliventest::pluckedMelody (16.0));
    const auto clicks = writeWav ("clicks.wav", slottest::clickTrain (48000.0, 2.0));

    // Decoded: the load itself starts the bank, before the service routine applies the sample,
    // and the layer keeps it until it is complete.
    processor->loadFile (0, loop);
    loadJobsEnd();
    EXPECT_FALSE (renderer->isIdle()) << "the copies render while the result waits to be applied";
    ASSERT_TRUE (bankCompletes (0));

    // The guide clip gets no bank.
    processor.reset (new PlivenProcessor (0, 0));
    processor->loadFile (pliven::guideClipSlot, loop);
    loadJobsEnd();
    EXPECT_TRUE (renderer->isIdle());

    // From the cache, and replaced by a newer drop before it was applied: the result that is
    // never applied takes its render with it.
    processor.reset (new PlivenProcessor (0, 0));
    juce::String message;
    const auto cached = pliven::decodeSampleFile (loop, 48000.0, 120.0, message);
    ASSERT_NE (cached, nullptr);
    processor->cacheInsert (cached);
    processor->loadFile (0, loop);
    loadJobsEnd();
    ASSERT_FALSE (renderer->isIdle());
    processor->loadFile (0, clicks);
    finishLoads();
    EXPECT_EQ (layer (0).name, "clicks");
    rendersEnd();
    const int copies = cached->shiftBank.count();
    EXPECT_LT (copies, 14);
    juce::Thread::sleep (50);
    EXPECT_EQ (cached->shiftBank.count(), copies) << "nothing arrives after the cancel";
}

} // namespace shiftbankdeliverytest
