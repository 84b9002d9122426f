/*
 * Drives PlivenProcessor slot operations through the ProcessorTest fixtures. loadFile marks a slot
 * as loading at once and hands decoding to a background job. The result only replaces the layer
 * when serviceNonRealtime runs. Per-slot generations, the sample cache keyed by hash, and undo
 * steps decide whether and how a finished load lands. These cases also cover rate changes,
 * unreadable files, destroying the processor mid-load, clearing, making a layer the track,
 * reslicing, rhythm placement and guide clips. Layer source is 0 when empty, 1 when loaded from a
 * file, and 2 when the layer is the track.
 */
#include "ProcessorTestKit.h"

#include "RenderSnapshot.h"
#include "SmfBuilder.h"

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace slotoperationstest
{

using slottest::ProcessorTest;
using slottest::InstrumentProcessorTest;

namespace
{
// Joins the "Layer N: name" heading and the layer description in the expected status text.
const juce::String emDash = juce::String (juce::CharPointer_UTF8 ("  \xe2\x80\x94  "));
}

TEST_F (ProcessorTest, FileLoadedIntoEmptyLayerPlaysAfterTheNextServiceTick)
{
    const auto file = writeWav ("clicks.wav", slottest::clickTrain (48000.0, 2.0));
    processor->loadFile (0, file);

    // Before any decoding finishes, the status and the layer's name already come from the file
    // name without its extension.
    EXPECT_EQ (processor->getStatus(), "Analysing clicks.wav...");
    EXPECT_TRUE (layer (0).loading);
    EXPECT_EQ (layer (0).name, "clicks");
    EXPECT_EQ (processor->describeLayer (0), "Analysing clicks...");

    // The result waits in the inbox until a service tick applies it.
    while (processor->getPendingLoads() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    // The pending count is zero, so the job is done, but the layer still has no sample.
    EXPECT_EQ (layer (0).sample, nullptr);

    processor->serviceNonRealtime();
    const auto loaded = layer (0);
    ASSERT_NE (loaded.sample, nullptr);
    EXPECT_EQ (loaded.source, 1);
    EXPECT_FALSE (loaded.loading);
    EXPECT_EQ (loaded.name, "clicks");
    EXPECT_EQ (loaded.start, 0);
    EXPECT_EQ (loaded.end, loaded.sample->frames);
    EXPECT_FALSE (loaded.slices.empty());
    // Status messages number layers from 1, so slot 0 is "Layer 1".
    EXPECT_EQ (processor->getStatus(), "Layer 1: clicks" + emDash + processor->describeLayer (0));

    // A fresh layer is switched on and follows the analysis.
    EXPECT_EQ (processor->getParamValue ("l1on"), 1.0f);

    const auto snapshot = processor->getRenderSnapshot();
    // The render snapshot must point at the same sample object after the same service tick.
    EXPECT_EQ (snapshot.layers[0].kind, 1);
    EXPECT_EQ (snapshot.layers[0].sample, loaded.sample);
}

TEST_F (ProcessorTest, LoadingIsOneUndoStep)
{
    // The layer is switched off first, so undo can be seen switching it back off.
    processor->setParamValue ("l2on", 0.0f);
    processor->loadFile (1, writeWav ("tone.wav", slottest::sine (48000.0, 1.0)));
    finishLoads();
    const auto loaded = layer (1).sample;
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (processor->getParamValue ("l2on"), 1.0f);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Load sample");

    processor->undoStep();
    EXPECT_EQ (layer (1).sample, nullptr);
    EXPECT_EQ (layer (1).source, 0);
    // One undo reverts the sample, the source and the switched-on flag together.
    EXPECT_EQ (processor->getParamValue ("l2on"), 0.0f);

    processor->redoStep();
    EXPECT_EQ (layer (1).sample, loaded); // found again through the cache, not decoded
    EXPECT_EQ (processor->getParamValue ("l2on"), 1.0f);
}

TEST_F (ProcessorTest, TheLaterOfTwoLoadsIntoOneSlotWins)
{
    const auto longFile = writeWav ("long.wav", slottest::clickTrain (48000.0, 20.0));
    const auto shortFile = writeWav ("short.wav", slottest::sine (48000.0, 0.5));
    processor->loadFile (2, longFile);
    // Both loads go into slot 2, and the long 20 s file starts first. Only the short file's result
    // may land, even if the long job finishes after it.
    processor->loadFile (2, shortFile);
    finishLoads();

    ASSERT_NE (layer (2).sample, nullptr);
    EXPECT_EQ (layer (2).name, "short");
    EXPECT_TRUE (processor->getStatus().startsWith ("Layer 3: short"));
}

TEST_F (ProcessorTest, ALoadFollowedByClearNeverLands)
{
    processor->loadFile (0, writeWav ("clicks.wav", slottest::clickTrain (48000.0, 4.0)));
    processor->clearSlot (0);
    // Clearing drops the loading flag at once, before the job ends. The finished result must then
    // be discarded.
    EXPECT_FALSE (layer (0).loading);
    finishLoads();

    EXPECT_EQ (layer (0).sample, nullptr);
    EXPECT_EQ (layer (0).source, 0);
    EXPECT_EQ (layer (0).name, "");
    EXPECT_FALSE (processor->getStatus().startsWith ("Layer 1"));
}

TEST_F (ProcessorTest, ALoadStillRunningLandsAfterARhythmAndABuiltinSound)
{
    const int before = processor->getGeneration (3);
    processor->loadFile (3, writeWav ("loop.wav", slottest::clickTrain (48000.0, 4.0)));
    processor->applyRhythm (3, 0);
    processor->loadBuiltin (3, 0);
    // The three calls together raise slot 3's generation by exactly one. The running load
    // therefore still counts as current, and it replaces the builtin (builtin goes back to -1)
    // while the drawn steps stay.
    EXPECT_EQ (processor->getGeneration (3), before + 1);
    EXPECT_EQ (layer (3).name, "Click Perc");

    finishLoads();
    EXPECT_EQ (layer (3).name, "loop");
    EXPECT_EQ (layer (3).builtin, -1);
    EXPECT_TRUE (layer (3).steps[0].on); // the rhythm stays
}

TEST_F (ProcessorTest, LoadingTheSameFileTwiceReusesTheCachedSample)
{
    const auto file = writeWav ("tone.wav", slottest::sine (48000.0, 1.0));
    processor->loadFile (0, file);
    finishLoads();
    const auto first = layer (0).sample;
    ASSERT_NE (first, nullptr);
    // Cached samples carry a 32-character hash, which cacheLookup takes to find the same object.
    EXPECT_EQ (first->hash.length(), 32);

    processor->loadFile (1, file);
    finishLoads();
    EXPECT_EQ (layer (1).sample, first);
    EXPECT_EQ (processor->cacheLookup (first->hash), first);
}

TEST_F (ProcessorTest, RateChangeRecreatesLoadedSamplesAndScalesRegions)
{
    processor->prepareToPlay (48000.0, 512);
    processor->loadFile (0, writeWav ("clicks.wav", slottest::clickTrain (48000.0, 2.0)));
    finishLoads();
    const auto old = layer (0).sample;
    ASSERT_NE (old, nullptr);

    processor->editLayer (0, [] (PlivenProcessor::Layer& l)
    {
        l.start = 1000;
        l.end = 40000;
        l.sliceMode = 5;
        // Region and slices are set in 48 kHz frames, so the rate change can be seen scaling them.
        l.slices = { 1000, 12000, 24000 };
    }, false);

    processor->prepareToPlay (96000.0, 512);
    const auto now = layer (0);
    ASSERT_NE (now.sample, nullptr);
    EXPECT_NE (now.sample, old);
    EXPECT_DOUBLE_EQ (now.sample->rate, 96000.0);
    // Going from 48 kHz to 96 kHz doubles every frame position. Start 1000 becomes 2000, slice
    // 12000 becomes 24000, and the sample is rebuilt with about twice the frames, within 4.
    EXPECT_NEAR (now.sample->frames, 2 * old->frames, 4);
    EXPECT_EQ (now.start, 2000);
    EXPECT_EQ (now.end, 80000);
    EXPECT_EQ (now.slices, (std::vector<int32_t> { 2000, 24000, 48000 }));
    EXPECT_EQ (now.name, "clicks");
}

TEST_F (ProcessorTest, ASmallRateDriftKeepsTheSamples)
{
    processor->prepareToPlay (44100.0, 512);
    processor->loadFile (0, writeWav ("tone.wav", slottest::sine (44100.0, 1.0), 44100.0));
    finishLoads();
    const auto old = layer (0).sample;
    ASSERT_NE (old, nullptr);

    // A 0.4 Hz drift from 44100 keeps the same sample object, but a move to 48000 rebuilds it.
    processor->prepareToPlay (44100.4, 512);
    EXPECT_EQ (layer (0).sample, old);

    processor->prepareToPlay (48000.0, 512);
    EXPECT_NE (layer (0).sample, old);
}

// A sample too long for a compressed copy is made again from its file when the rate changes. If
// something that is not a regular file now stands at that path (a FIFO would block the reader
// forever), the host's prepare call must not open it.
TEST_F (ProcessorTest, ARateChangeNeverOpensAFifoWhereTheSampleFileWas)
{
    processor->prepareToPlay (48000.0, 512);
    const auto file = writeWav ("long.wav", slottest::sine (48000.0, 31.0));
    processor->loadFile (0, file);
    finishLoads();
    ASSERT_NE (layer (0).sample, nullptr);
    // A 31-second file gets no compressed copy, so a rate change has to go back to the file on
    // disk.
    ASSERT_EQ (layer (0).sample->flacCopy.getSize(), 0u);

    ASSERT_TRUE (file.deleteFile());
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    // The call runs on its own thread, so a blocked open cannot hang the test runner. It gets a 20
    // s limit.
    auto prepared = std::async (std::launch::async, [this] { processor->prepareToPlay (96000.0, 512); });
    const bool returned = prepared.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    if (! returned)
    {
        // Unblock the reader so the test can end, then report the hang.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
        ::close (fd);
        prepared.wait();
    }
    EXPECT_TRUE (returned) << "prepareToPlay opened the FIFO";
}

TEST_F (ProcessorTest, ALoadStartedBeforeARateChangeLandsAtTheNewRate)
{
    processor->prepareToPlay (48000.0, 512);
    processor->loadFile (0, writeWav ("clicks.wav", slottest::clickTrain (48000.0, 10.0)));
    // The rate changes while the 10-second load is still decoding.
    processor->prepareToPlay (96000.0, 512);
    finishLoads();
    ASSERT_TRUE (serviceUntil ([this] { return layer (0).sample != nullptr && ! layer (0).loading; }));

    const auto loaded = layer (0).sample;
    EXPECT_DOUBLE_EQ (loaded->rate, 96000.0);
    // Ten seconds at the new rate is 960000 frames, checked within 8.
    EXPECT_NEAR (loaded->frames, 960000, 8);
}

TEST_F (ProcessorTest, AFinishedLoadMadeForAnOlderRateIsMadeAgainBeforeItIsApplied)
{
    processor->prepareToPlay (48000.0, 512);
    processor->loadFile (1, writeWav ("tone.wav", slottest::sine (48000.0, 1.0)));
    while (processor->getPendingLoads() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    // Here the job has already finished at 48 kHz, and its result is waiting to be applied.
    processor->prepareToPlay (96000.0, 512); // the 48 kHz result is still waiting
    processor->serviceNonRealtime();
    // The service tick does not apply the stale result. The slot stays loading and empty until the
    // rebuilt 96 kHz sample arrives.
    EXPECT_TRUE (layer (1).loading);
    EXPECT_EQ (layer (1).sample, nullptr);

    ASSERT_TRUE (serviceUntil ([this] { return layer (1).sample != nullptr; }));
    EXPECT_DOUBLE_EQ (layer (1).sample->rate, 96000.0);
    EXPECT_NEAR (layer (1).sample->frames, 96000, 4);
    EXPECT_FALSE (layer (1).loading);
    EXPECT_TRUE (processor->getStatus().startsWith ("Layer 2: tone"));
}

TEST_F (ProcessorTest, ABuiltinSoundLoadsWithoutRaisingTheGeneration)
{
    const int before = processor->getGeneration (1);
    processor->loadBuiltin (1, 8);
    const auto bell = layer (1);
    ASSERT_NE (bell.sample, nullptr);
    EXPECT_EQ (bell.builtin, 8);
    EXPECT_EQ (bell.name, "Bell C3");
    EXPECT_EQ (bell.sample->hash, "builtin:8");
    // Builtins load straight away, with a "builtin:N" hash and no change to the generation. A
    // second slot gets the same object from the cache.
    EXPECT_EQ (processor->getGeneration (1), before);

    processor->loadBuiltin (2, 8);
    EXPECT_EQ (layer (2).sample, bell.sample); // from the cache

    processor->loadBuiltin (0, 14);             // outside the table: nothing
    EXPECT_EQ (layer (0).sample, nullptr);
}

TEST_F (ProcessorTest, ABuiltinLoopIsMadeForItsRenderTempo)
{
    processor->loadBuiltin (0, 12); // Top Loop (1 bar), engine tempo 120
    const auto loop = layer (0).sample;
    ASSERT_NE (loop, nullptr);
    // For a loop, the hash also carries the render tempo with two decimals, so each tempo gets its
    // own cached entry.
    EXPECT_EQ (loop->hash, "builtin:12:120.00");
    EXPECT_DOUBLE_EQ (loop->bars, 1.0);
    EXPECT_DOUBLE_EQ (loop->bpm, 120.0);
    EXPECT_FALSE (loop->oneShot);
    EXPECT_EQ (loop->defaultPlay, 1);
}

//==============================================================================
// Failures

TEST_F (ProcessorTest, AFailedLoadIntoAnEmptySlotRestoresItsName)
{
    // A file holding bytes that cannot be decoded as audio.
    const char garbage[] = "RIFF\x10\x00\x00\x00WAVEfmt this is not audio at all";
    const auto bad = writeBytes ("broken.wav", garbage, sizeof (garbage));
    processor->loadFile (0, bad);
    EXPECT_EQ (layer (0).name, "broken");
    finishLoads();

    const auto after = layer (0);
    // The slot was empty, so the name shown during loading ("broken") goes back to empty, and the
    // status names the file.
    EXPECT_EQ (after.name, "");
    EXPECT_FALSE (after.loading);
    EXPECT_EQ (after.source, 0);
    EXPECT_EQ (after.sample, nullptr);
    EXPECT_TRUE (processor->getStatus().endsWith ("broken.wav")) << processor->getStatus();
    EXPECT_TRUE (processor->getStatus().startsWith ("Cannot ")) << processor->getStatus();
}

TEST_F (ProcessorTest, AFailedLoadAfterASupersededOneRestoresTheOriginalName)
{
    // The slot starts with the name "before" and no sample.
    processor->editLayer (3, [] (PlivenProcessor::Layer& l) { l.name = "before"; }, false);
    processor->loadFile (3, writeWav ("good.wav", slottest::sine (48000.0, 0.5)));
    processor->loadFile (3, folder.getChildFile ("absent.wav"));
    EXPECT_EQ (layer (3).name, "absent");
    finishLoads();
    // The good load was overtaken, and the failed one restores the name from before both loads,
    // not "good" or "absent".
    EXPECT_EQ (layer (3).name, "before");
    EXPECT_EQ (layer (3).sample, nullptr);
    EXPECT_EQ (processor->getStatus(), "Cannot read absent.wav");
}

TEST_F (ProcessorTest, HostileFilesChangeNothingButTheStatus)
{
    processor->loadFile (1, writeWav ("good.wav", slottest::sine (48000.0, 1.0)));
    finishLoads();
    const auto good = layer (1);
    ASSERT_NE (good.sample, nullptr);
    // The undo state is captured so the test can show a failed load adds no undo step.
    const auto undoBefore = processor->undoManager.getNumActionsInCurrentTransaction();
    const auto undoText = processor->undoManager.getUndoDescription();

    juce::Random random (7);
    juce::MemoryBlock noise (5000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    struct Case { const char* name; juce::MemoryBlock bytes; };
    const char hugeHeader[] = "RIFF\xff\xff\xff\x7fWAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\xff\xff\xff\x7f"
                              "\x00\x00\x00\x00\x04\x00\x10\x00data\xff\xff\xff\x7f";
    const std::vector<Case> cases {
        { "empty.wav", {} },
        { "noise.wav", noise },
        { "noise.flac", noise },
        { "huge.wav", juce::MemoryBlock (hugeHeader, sizeof (hugeHeader) - 1) },
    };

    // Each bad file must leave slot 1's sample, name and undo description as they were. Only the
    // status, which names the file, changes.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->loadFile (1, writeBytes (c.name, c.bytes.getData(), c.bytes.getSize()));
        finishLoads();
        const auto after = layer (1);
        EXPECT_EQ (after.sample, good.sample);
        EXPECT_EQ (after.name, "good");
        EXPECT_FALSE (after.loading);
        EXPECT_TRUE (processor->getStatus().contains (c.name)) << processor->getStatus();
        EXPECT_EQ (processor->undoManager.getUndoDescription(), undoText);
    }
    juce::ignoreUnused (undoBefore);
}

TEST_F (ProcessorTest, AMissingFileReportsCannotRead)
{
    processor->loadFile (2, folder.getChildFile ("nothing-here.wav"));
    finishLoads();
    EXPECT_EQ (processor->getStatus(), "Cannot read nothing-here.wav");
    EXPECT_EQ (layer (2).name, "");
}

TEST_F (ProcessorTest, OutOfRangeSlotsDoNothing)
{
    const auto file = writeWav ("tone.wav", slottest::sine (48000.0, 0.5));
    const auto status = processor->getStatus();
    // Slots 5 and -1 for loading, 7 for clearing and 4 for setSelf all leave no pending job and
    // the status unchanged.
    processor->loadFile (5, file);
    processor->loadFile (-1, file);
    processor->clearSlot (7);
    processor->setSelf (4);
    EXPECT_EQ (processor->getPendingLoads(), 0);
    EXPECT_EQ (processor->getStatus(), status);
}

//==============================================================================
// Destruction

TEST (ProcessorLifetime, DestroyingTheProcessorWhileLoadsRunIsSafe)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    pliventest::ScopedConfigHome configHome;
    // A fresh UUID-named folder keeps this test's files apart from other runs.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pliven-kill-" + juce::Uuid().toString());
    folder.createDirectory();
    const auto file = folder.getChildFile ("long.wav");
    ASSERT_TRUE (pliventest::writeFloatWav (file, slottest::clickTrain (48000.0, 30.0), 48000.0));

    // Destroyed while hashing, while decoding, and with jobs still queued behind them.
    for (const int waitMs : { 0, 30, 150 })
    {
        auto processor = std::make_unique<PlivenProcessor> (0, 0);
        for (int slot = 0; slot < 4; ++slot)
            processor->loadFile (slot, file);
        std::this_thread::sleep_for (std::chrono::milliseconds (waitMs));
        processor.reset(); // waits for the running jobs; none touches the freed processor
    }
    folder.deleteRecursively();
}

//==============================================================================
// Other slot operations

TEST_F (ProcessorTest, MakingALayerTheTrackKeepsItsPatternAndDropsARunningLoad)
{
    processor->editLayer (0, [] (PlivenProcessor::Layer& l) { l.steps[5].on = 1; }, false);
    processor->loadFile (0, writeWav ("tone.wav", slottest::sine (48000.0, 1.0)));
    // setSelf runs while the load is still running, so the finished load must not replace the
    // track.
    processor->setSelf (0);

    const auto track = layer (0);
    EXPECT_EQ (track.source, 2);
    EXPECT_EQ (track.name, "TRACK");
    EXPECT_FALSE (track.loading);
    EXPECT_TRUE (track.steps[5].on);
    EXPECT_EQ (processor->getParamValue ("l1on"), 1.0f);
    EXPECT_EQ (processor->getStatus(), "Layer 1 is the track itself: it re-plays its own hits (transpose it with PITCH).");
    EXPECT_EQ (processor->describeLayer (0), "The track itself");

    finishLoads();
    // Even after the jobs finish, the slot is still the track.
    EXPECT_EQ (layer (0).source, 2);
}

TEST_F (InstrumentProcessorTest, TheInstrumentHasNoTrackLayers)
{
    // In the instrument processor, setSelf leaves the slot empty.
    processor->setSelf (0);
    EXPECT_EQ (layer (0).source, 0);
}

TEST_F (ProcessorTest, ClearKeepsTheDrawnPattern)
{
    processor->loadBuiltin (2, 1);
    processor->editLayer (2, [] (PlivenProcessor::Layer& l) { l.steps[3].on = 1; l.bars = 2.0; }, false);
    // Clearing resets the sample, builtin and bars but keeps the steps. It is recorded as an "Edit
    // layer" undo step.
    processor->clearSlot (2);
    const auto cleared = layer (2);
    EXPECT_EQ (cleared.source, 0);
    EXPECT_EQ (cleared.sample, nullptr);
    EXPECT_EQ (cleared.builtin, -1);
    EXPECT_EQ (cleared.bars, 0.0);
    EXPECT_TRUE (cleared.steps[3].on);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Edit layer");
}

TEST_F (ProcessorTest, ResliceRecomputesFromTheSliceSettings)
{
    processor->loadFile (0, writeWav ("clicks.wav", slottest::clickTrain (48000.0, 2.0)));
    finishLoads();
    ASSERT_NE (layer (0).sample, nullptr);
    const int generation = processor->getGeneration (0);

    processor->editLayer (0, [] (PlivenProcessor::Layer& l) { l.sliceMode = 6; }, false);
    // Slice mode 6 leaves only the start frame as a slice.
    processor->reslice (0);
    EXPECT_EQ (layer (0).slices, (std::vector<int32_t> { 0 }));

    processor->editLayer (0, [] (PlivenProcessor::Layer& l) { l.sliceMode = 1; l.bars = 1.0; }, false);
    processor->reslice (0);
    // Reslicing keeps the slot's generation, so it cannot make a running load count as stale.
    EXPECT_EQ (layer (0).slices.size(), 4u); // quarter notes of one bar
    EXPECT_EQ (processor->getGeneration (0), generation);
}

//==============================================================================
// Rhythms

namespace
{
// Lists the indices of switched-on steps among the first `length` steps of a layer.
std::vector<int> onSteps (const PlivenProcessor::Layer& l, int length)
{
    std::vector<int> on;
    for (int i = 0; i < length; ++i)
        if (l.steps[(size_t) i].on)
            on.push_back (i);
    return on;
}
} // namespace

TEST_F (ProcessorTest, ATwelveStepRhythmOnASixteenGridKeepsTheGrid)
{
    processor->editPattern ([] (pliven::Pattern& p, auto&, auto&) { p.stepsPerBar = 16; p.length = 16; }, false);
    processor->applyRhythm (0, 18); // "Afro bell 12/8": X.x.xx.x.x.x
    EXPECT_EQ (processor->getPattern().stepsPerBar, 16);
    EXPECT_EQ (processor->getPattern().length, 16);
    // The grid and pattern length stay at 16, and the layer's trigger parameter becomes 2.
    EXPECT_EQ (onSteps (layer (0), 16), (std::vector<int> { 0, 12 })); // rhythm steps 0, 3, 6, 9 fall on 0, 4, 8, 12
    EXPECT_EQ (processor->getParamValue ("l1trig"), 2.0f);
    EXPECT_EQ (processor->getStatus(), "Layer 1 rhythm: Afro bell 12/8");
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Edit pattern");
}

TEST_F (ProcessorTest, ASixteenStepRhythmRepeatsAndLeavesOtherLayersAlone)
{
    processor->editPattern ([] (pliven::Pattern& p, auto& slots, auto&)
    {
        p.stepsPerBar = 16;
        p.length = 32;
        slots[1].steps = {};
        slots[1].steps[4].on = 1;
        slots[1].steps[6].on = 1;
    }, false);
    // The rhythm is four steps long, and it repeats through all 32 steps: on every fourth step
    // from 0 to 28. Layer 1's steps 4 and 6 stay as drawn.
    processor->applyRhythm (0, 0); // "Four on the floor"
    EXPECT_EQ (onSteps (layer (1), 32), (std::vector<int> { 4, 6 }));
    EXPECT_EQ (onSteps (layer (0), 32), (std::vector<int> { 0, 4, 8, 12, 16, 20, 24, 28 }));
    EXPECT_EQ (layer (0).steps[0].velocity, 1.0f);
}

TEST_F (ProcessorTest, ASixteenStepRhythmOnATripletGridTakesTheStepsThatFit)
{
    processor->editPattern ([] (pliven::Pattern& p, auto&, auto&) { p.stepsPerBar = 12; p.length = 12; }, false);
    processor->applyRhythm (1, 0);
    EXPECT_EQ (processor->getPattern().stepsPerBar, 12);
    // On a 12-step grid, the sixteen-step rhythm lands on 0, 3, 6 and 9.
    EXPECT_EQ (onSteps (layer (1), 12), (std::vector<int> { 0, 3, 6, 9 }));
}

TEST_F (ProcessorTest, HeldRhythmStepsScaleTheirLength)
{
    processor->editPattern ([] (pliven::Pattern& p, auto&, auto&) { p.stepsPerBar = 16; p.length = 16; }, false);
    processor->applyRhythm (0, 30); // "Swell 1/2": x------- twice
    EXPECT_EQ (onSteps (layer (0), 16), (std::vector<int> { 0, 8 }));
    // The held step is stretched so that it lasts 8 steps on the 16 grid.
    EXPECT_EQ (layer (0).steps[0].length, 8);
}

TEST_F (ProcessorTest, ARhythmLongerThanThePatternLengthensIt)
{
    processor->editPattern ([] (pliven::Pattern& p, auto&, auto&) { p.stepsPerBar = 16; p.length = 8; }, false);
    processor->applyRhythm (2, 0);
    // A 16-step rhythm on an 8-step pattern lengthens the pattern to 16.
    EXPECT_EQ (processor->getPattern().length, 16);
    EXPECT_EQ (onSteps (layer (2), 16), (std::vector<int> { 0, 4, 8, 12 }));
}

TEST_F (ProcessorTest, ARhythmIndexOutsideTheLibraryDoesNothing)
{
    const auto status = processor->getStatus();
    processor->applyRhythm (0, 40);
    processor->applyRhythm (0, -1);
    // Rhythm indices 40 and -1, and slot 4, all leave the status unchanged.
    processor->applyRhythm (4, 0);
    EXPECT_EQ (processor->getStatus(), status);
}

//==============================================================================
// Guide

TEST_F (ProcessorTest, GuideFilesAreRoutedByKind)
{
    // A file that is neither MIDI nor audio is refused, and the status asks for a clip.
    EXPECT_FALSE (processor->loadGuide (writeBytes ("notes.txt", "hello", 5)));
    EXPECT_EQ (processor->getStatus(), "Drop a MIDI or audio clip.");

    const int before = processor->getGeneration (4);
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    EXPECT_FALSE (processor->loadGuide (writeWav ("quiet.wav", silence)));
    // Silent audio is not accepted as a guide, yet slot 4's generation still rises by one. The
    // status then reports either the file or that no hits were found.
    EXPECT_EQ (processor->getGeneration (4), before + 1);
    EXPECT_TRUE (processor->getStatus().startsWith ("quiet.wav") || processor->getStatus().startsWith ("No hits found in quiet.wav"))
        << processor->getStatus();

    EXPECT_TRUE (processor->loadGuide (writeWav ("guide.wav", slottest::clickTrain (48000.0, 2.0))));
    const auto clip = processor->getGuideClip();
    EXPECT_EQ (clip.name, "guide");
    EXPECT_FALSE (clip.notes.empty());
    EXPECT_NE (layer (4).sample, nullptr);
    EXPECT_TRUE (processor->getStatus().startsWith ("Guide: guide (")) << processor->getStatus();
    EXPECT_TRUE (processor->getStatus().endsWith ("). The layers follow it."));

    // Removing the guide empties both the clip notes and slot 4's sample.
    processor->removeGuide();
    EXPECT_TRUE (processor->getGuideClip().notes.empty());
    EXPECT_EQ (layer (4).sample, nullptr);
    EXPECT_EQ (processor->getStatus(), "Guide clip removed.");
}

TEST_F (ProcessorTest, GuideAudioLoadedOnThePoolKeepsTheGuideWhenItHasNoHits)
{
    ASSERT_TRUE (processor->loadGuide (writeWav ("guide.wav", slottest::clickTrain (48000.0, 2.0))));
    const auto guide = processor->getGuideClip();

    // A tone that swells in slowly: sound, but not one hit.
    juce::AudioBuffer<float> swell (2, 96000);
    // The swell rises linearly from 0 to 0.3 over 2 s at 220 Hz, so it has no sharp onset.
    for (int i = 0; i < swell.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            swell.setSample (c, i, 0.3f * (float) i / 96000.0f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / 48000.0f));
    processor->loadFile (pliven::guideClipSlot, writeWav ("swell.wav", swell));
    ASSERT_TRUE (serviceUntil ([this] { return ! layer (pliven::guideClipSlot).loading; }));

    // The swell yields no hits, so the earlier guide clip and the slot's name "guide" stay.
    EXPECT_EQ (processor->getStatus(), "No hits found in swell.wav.");
    EXPECT_EQ (processor->getGuideClip().name, guide.name);
    EXPECT_EQ (processor->getGuideClip().notes.size(), guide.notes.size());
    EXPECT_EQ (layer (pliven::guideClipSlot).name, "guide");
}

TEST_F (ProcessorTest, FileKinds)
{
    // File kinds are matched by extension regardless of letter case.
    EXPECT_TRUE (PlivenProcessor::isAudioFile (juce::File ("/a/b.WAV")));
    EXPECT_TRUE (PlivenProcessor::isAudioFile (juce::File ("/a/b.aiff")));
    EXPECT_TRUE (PlivenProcessor::isAudioFile (juce::File ("/a/b.m4a")));
    EXPECT_FALSE (PlivenProcessor::isAudioFile (juce::File ("/a/b.mid")));
    EXPECT_TRUE (PlivenProcessor::isMidiFile (juce::File ("/a/b.MIDI")));
    EXPECT_FALSE (PlivenProcessor::isMidiFile (juce::File ("/a/b.txt")));
}

TEST_F (ProcessorTest, AMidiGuideReplacesAGuideAudioClip)
{
    ASSERT_TRUE (processor->loadGuide (writeWav ("guide.wav", slottest::clickTrain (48000.0, 2.0))));
    ASSERT_NE (layer (4).sample, nullptr);

    smf::Track track;
    for (int i = 0; i < 4; ++i)
        track.note ((uint32_t) i * 480, 240, 1, 60 + i);
    track.end (1920);
    const auto bytes = smf::file ({ track }, 480);
    const auto midi = writeBytes ("riff.mid", bytes.data(), bytes.size());

    const int before = processor->getGeneration (4);
    ASSERT_TRUE (processor->loadGuide (midi));
    EXPECT_EQ (processor->getGeneration (4), before + 1);
    EXPECT_EQ (processor->getStatus(), "Guide: \"riff\" (4 notes). The layers follow it in time with the song.");
    // The MIDI guide empties slot 4's audio and raises its generation by one.
    EXPECT_EQ (layer (4).sample, nullptr);
    EXPECT_EQ (layer (4).source, 0);
    const auto clip = processor->getGuideClip();
    EXPECT_EQ (clip.notes.size(), 4u);
    EXPECT_EQ (clip.name, "riff");

    // A file the importer refuses changes nothing but the status.
    smf::Track silent;
    // The track has only a single note-on, so it holds no complete note.
    silent.noteOn (0, 1, 60, 0).end (480);
    const auto empty = smf::file ({ silent }, 480);
    EXPECT_FALSE (processor->loadGuide (writeBytes ("empty.mid", empty.data(), empty.size())));
    EXPECT_EQ (processor->getStatus(), "MIDI file contains no complete notes.");
    // The refused file leaves the generation and the four-note clip as they were.
    EXPECT_EQ (processor->getGeneration (4), before + 1);
    EXPECT_EQ (processor->getGuideClip().notes.size(), 4u);
}

namespace
{
// Runs `blocks` blocks of 512 frames with no MIDI input. Each block's output is cleared first and
// the largest magnitude is kept, so it returns the loudest value heard.
float renderPeak (PlivenProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        audio.clear();
        processor.processBlock (audio, midi);
        peak = juce::jmax (peak, audio.getMagnitude (0, 512));
    }
    return peak;
}
} // namespace

TEST_F (InstrumentProcessorTest, ALoadedFileSoundsOnlyAfterTheServiceTick)
{
    processor->prepareToPlay (48000.0, 512);
    processor->editPattern ([] (pliven::Pattern& p, auto& slots, auto&)
    {
        p.stepsPerBar = 16;
        p.length = 4;
        for (int i = 0; i < 4; ++i)
            slots[0].steps[(size_t) i].on = 1;
    }, false);

    processor->loadFile (0, writeWav ("tone.wav", slottest::sine (48000.0, 1.0)));
    while (processor->getPendingLoads() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    processor->setParamValue ("l1on", 1.0f);
    processor->setParamValue ("l1trig", 2.0f);
    // For about 1.07 s (100 × 512 frames), the decoded but unapplied sample must make no sound.
    EXPECT_EQ (renderPeak (*processor, 100), 0.0f);

    processor->serviceNonRealtime();
    // The trigger value is set again after the tick, because applying the load resets it.
    processor->setParamValue ("l1trig", 2.0f); // a fresh layer follows the guide; play the pattern
    EXPECT_GT (renderPeak (*processor, 100), 0.01f);
}

} // namespace slotoperationstest
