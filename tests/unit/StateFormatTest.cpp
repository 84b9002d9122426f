// The saved state: byte-identical round trips, embedded samples, samples found by path, region
// scaling between rates, hostile and old blocks, and restores that come on another thread.

#include "ProcessorTestKit.h"
#include "StateTestKit.h"

#include "RenderSnapshot.h"
#include "ShiftBank.h"
#include "StoredSampleFile.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace stateformattest
{

using slottest::InstrumentProcessorTest;
using slottest::ProcessorTest;
using namespace statetest;

namespace
{
// Quiet NaN and infinity are written into stored properties throughout, so each reader has to turn
// a non-finite number into a clamp or a default rather than carry it into the model.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Equality of the whole blocks, so a round trip passes only when restoring and saving again gives
// back exactly the same bytes, not merely an equivalent tree.
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a == b;
}
} // namespace

//==============================================================================
// Round trips

class StateTest : public ProcessorTest
{
protected:
    // A second processor to restore into, so every round trip crosses instances instead of reading
    // back into the one that saved; the second constructor argument is 1 when instrument is set
    // and 0 otherwise.
    std::unique_ptr<PlivenProcessor> freshProcessor (bool instrument = false)
    {
        return std::unique_ptr<PlivenProcessor> (new PlivenProcessor (0, instrument ? 1 : 0));
    }

    /** A model with something in every part: parameters, pattern, steps, fill, recipe, clip. */
    void fillModel()
    {
        // Values chosen away from their defaults, so a round trip that drops any of them shows up
        // in the checks that follow.
        processor->setParamValue ("swing", 0.25f);
        processor->setParamValue ("l2level", -12.5f);
        processor->setParamValue ("mode", 2.0f);
        processor->editPattern ([] (pliven::Pattern& pattern, std::array<PlivenProcessor::Layer, 5>& layers, pliven::FillProgram& fill)
                                {
                                    // The pattern's two fields, read back later as stepsPerBar 12
                                    // and length 48.
                                    pattern = { 12, 48 };
                                    // Step fields in stored order: on, length, ratchet, velocity
                                    // and pitch; a velocity of 0.123 checks that the steps text
                                    // keeps three decimals.
                                    layers[0].steps[0] = { 1, 3, 2, 0.123f, -7 };
                                    // Step 63 is the last of the 64 steps that each layer's steps
                                    // text holds.
                                    layers[3].steps[63] = { 1, 16, 4, 1.0f, 24 };
                                    fill.count = 3;
                                    fill.segments[0] = { 5, 0.25f, -3.5f };
                                    fill.segments[2] = { 11, 1.0f, 2.0f };
                                    fill.segments[5] = { 7, 9.0f, 9.0f }; // beyond count: not stored
                                },
                                false);
        // Only the rules below the count are meant to matter, so rule 1 is changed inside a count
        // of 2.
        pliven::Recipe recipe;
        recipe.count = 2;
        recipe.rules[1].semis = -5;
        recipe.rules[1].reverse = true;
        processor->setRecipe (recipe);

        // The guide clip is set by writing the program out, editing its CLIP child as a tree and
        // reading it back in.
        juce::ValueTree program = processor->writeProgram (false);
        auto clip = program.getChildWithName ("CLIP");
        clip.setProperty ("length", 8.0, nullptr);
        clip.setProperty ("name", "groove", nullptr);
        clip.appendChild (juce::ValueTree ("NOTE", { { "beat", 0.5 }, { "duration", 0.25 }, { "pitch", 64 }, { "velocity", 0.7 } }), nullptr);
        // Pitch 128 is the top of the clip's pitch range: a stored 200 reads back as 128 in the
        // clamping test further down.
        clip.appendChild (juce::ValueTree ("NOTE", { { "beat", 3.0 }, { "duration", 1.0 }, { "pitch", 128 }, { "velocity", 1.0 } }), nullptr);
        processor->readProgram (program);
    }
};

// Beyond the round trip, this pins the block's layout: the root type, version 3, PARAMS before
// PROGRAM and the order of the four root properties.
TEST_F (StateTest, DefaultStateRoundTripsByteForByte)
{
    const auto first = stateOf (*processor);
    auto other = freshProcessor();
    restore (*other, first);
    EXPECT_TRUE (sameBytes (stateOf (*other), first));

    const auto root = treeOf (first);
    ASSERT_TRUE (root.hasType ("PLIVEN_STATE"));
    EXPECT_EQ ((int) root["version"], 3);
    EXPECT_EQ (root.getChild (0).getType().toString(), "PARAMS");
    EXPECT_EQ (root.getChild (1).getType().toString(), "PROGRAM");
    EXPECT_EQ (root.getPropertyName (0).toString(), "version");
    EXPECT_EQ (root.getPropertyName (1).toString(), "preset");
    EXPECT_EQ (root.getPropertyName (2).toString(), "userPreset");
    EXPECT_EQ (root.getPropertyName (3).toString(), "factory");
    // One PARAM entry per parameter, so adding or removing a parameter changes this count.
    EXPECT_EQ (root.getChild (0).getNumChildren(), 111);
}

TEST_F (StateTest, AFilledModelRoundTripsByteForByteAndComesBackWhole)
{
    fillModel();
    const auto first = stateOf (*processor);
    auto other = freshProcessor();
    restore (*other, first);
    EXPECT_TRUE (sameBytes (stateOf (*other), first));

    EXPECT_FLOAT_EQ (other->getParamValue ("swing"), 0.25f);
    EXPECT_FLOAT_EQ (other->getParamValue ("l2level"), -12.5f);
    EXPECT_EQ (other->getParamValue ("mode"), 2.0f);
    EXPECT_EQ (other->getPattern().stepsPerBar, 12);
    EXPECT_EQ (other->getPattern().length, 48);
    // copyLayer returns a copy of the layer, so these reads see the restored model without editing
    // it.
    const auto step = other->copyLayer (0).steps[0];
    EXPECT_EQ (step.on, 1);
    EXPECT_EQ (step.length, 3);
    EXPECT_EQ (step.ratchet, 2);
    EXPECT_FLOAT_EQ (step.velocity, 0.123f);
    EXPECT_EQ (step.pitch, -7);
    EXPECT_EQ (other->copyLayer (3).steps[63].pitch, 24);

    const auto fill = other->getFillProgram();
    EXPECT_EQ (fill.count, 3);
    EXPECT_EQ (fill.segments[0].op, 5);
    EXPECT_FLOAT_EQ (fill.segments[0].b, -3.5f);
    EXPECT_EQ (fill.segments[5].op, 0); // beyond the count: back as DRY 0 0
    EXPECT_EQ (fill.segments[5].a, 0.0f);

    EXPECT_EQ (other->getRecipe().count, 2);
    EXPECT_EQ (other->getRecipe().rules[1].semis, -5);
    EXPECT_TRUE (other->getRecipe().rules[1].reverse);

    const auto clip = other->getGuideClip();
    EXPECT_EQ (clip.length, 8.0);
    EXPECT_EQ (clip.name, "groove");
    ASSERT_EQ (clip.notes.size(), 2u);
    EXPECT_EQ (clip.notes[1].pitch, 128);
    // The notes written by fillModel carry no channel, and such a note reads back as channel 1.
    EXPECT_EQ (clip.notes[0].channel, 1);

    EXPECT_EQ (other->getPresetName(), processor->getPresetName());
}

// Each step is written as on:length:ratchet:velocity:pitch, with the 64 steps separated by commas.
TEST_F (StateTest, TheStepsTextIsFiveFieldsPerStepWithThreeDecimals)
{
    fillModel();
    const auto steps = storedLayer (stateOf (*processor), 0)["steps"].toString();
    const auto tokens = juce::StringArray::fromTokens (steps, ",", "");
    ASSERT_EQ (tokens.size(), 64);
    EXPECT_EQ (tokens[0], "1:3:2:0.123:-7");
    // An untouched step: off, length 1, ratchet 1, velocity 0.8 and pitch 0.
    EXPECT_EQ (tokens[1], "0:1:1:0.800:0");
}

TEST_F (StateTest, LayersWithSamplesRoundTripByteForByte)
{
    // Slot 0 gets a two-second click train written to disk and slot 1 a built-in sound, so the
    // block holds both an embedded sample and a built-in one.
    ASSERT_TRUE (processor->loadFileSync (0, writeWav ("clicks.wav", slottest::clickTrain (48000.0, 2.0))));
    processor->loadBuiltin (1, 8);
    ASSERT_NE (layer (1).sample, nullptr);

    // Slot 3: a file that is gone.
    auto program = processor->writeProgram (false);
    // Source 1 is a sample from a file; pointing it at a path that does not exist leaves slot 3
    // missing when the program is read.
    program.getChild (3).setProperty ("source", 1, nullptr);
    program.getChild (3).setProperty ("name", "gone", nullptr);
    program.getChild (3).setProperty ("path", folder.getChildFile ("gone.wav").getFullPathName(), nullptr);
    processor->readProgram (program);

    // Slot 2: made the track after it held a sound, it keeps that sound's region in the model.
    processor->loadBuiltin (2, 3);
    // setSelf turns slot 2 into the track, which restores as source 2 while keeping the region set
    // by the sound it held.
    processor->setSelf (2);
    ASSERT_GT (layer (2).end, 0);

    const auto first = stateOf (*processor);
    auto other = freshProcessor();
    restore (*other, first);
    EXPECT_TRUE (sameBytes (stateOf (*other), first));

    // The embedded copy is the sample's own compressed copy; built-in sounds carry none.
    const auto sample = layer (0).sample;
    ASSERT_NE (sample, nullptr);
    const auto storedSample = storedLayer (first, 0);
    const auto* audio = storedSample["audio"].getBinaryData();
    ASSERT_NE (audio, nullptr);
    // The stored audio property is exactly the sample's flacCopy, not a fresh encoding, which is
    // what lets the bytes match after a restore.
    EXPECT_TRUE (*audio == sample->flacCopy);
    EXPECT_EQ (storedLayer (first, 0)["hash"].toString(), sample->hash);
    EXPECT_FALSE (storedLayer (first, 1).hasProperty ("audio"));
    EXPECT_EQ (storedLayer (first, 1)["hash"].toString(), layer (1).sample->hash);
    EXPECT_EQ (other->copyLayer (2).source, 2);
    // A layer whose file is gone comes back with no sample, and describeLayer names the file's
    // name as missing.
    EXPECT_EQ (other->copyLayer (3).sample, nullptr);
    EXPECT_EQ (other->describeLayer (3), "Missing: gone.wav");
}

//==============================================================================
// Samples

TEST_F (StateTest, AnEmbeddedSampleRestoresWithoutItsFileAndSavesTheSameBytes)
{
    const auto file = writeWav ("tone.wav", slottest::sine (48000.0, 1.0));
    ASSERT_TRUE (processor->loadFileSync (0, file));
    const auto first = stateOf (*processor);
    const auto stored = storedLayer (first, 0);
    ASSERT_TRUE (stored["audio"].isBinaryData());

    const auto path = file.getFullPathName();
    const auto hash = stored["hash"].toString();
    // Deleting the file after dropping the processor leaves the embedded bytes as the only thing
    // that can supply the sample.
    processor.reset();        // nothing holds the sample, so the cache cannot give it back
    ASSERT_TRUE (file.deleteFile());

    auto other = freshProcessor();
    restore (*other, first);
    const auto restored = other->copyLayer (0);
    ASSERT_NE (restored.sample, nullptr);
    EXPECT_EQ (restored.source, 1);
    // The restored sample keeps the path it was saved with, even though no file is there any more.
    EXPECT_EQ (restored.sample->path, path);
    EXPECT_EQ (restored.sample->hash, hash);
    EXPECT_TRUE (restored.sample->flacCopy == *stored["audio"].getBinaryData());

    const auto again = stateOf (*other);
    // Saving the restored processor stores the same compressed copy again, so the bytes do not
    // drift across repeated save and restore.
    EXPECT_TRUE (*storedLayer (again, 0)["audio"].getBinaryData() == *stored["audio"].getBinaryData());
    EXPECT_TRUE (sameBytes (again, first));
}

TEST_F (StateTest, ARestoredTonalLoopPlaysAtOnceAndSavesTheSameBlockBeforeAndAfterItsBankArrives)
{
    // The bank takes seconds per second of audio: a host's restore never waits for it.
    juce::AudioBuffer<float> tone (1, 96000);
    // Two seconds of a 220 Hz sine at 0.4, a tonal loop for which wantsShiftBank is true.
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / 48000.0)));
    // loadFile works in the background; finishLoads waits for it before the layer is read.
    processor->loadFile (0, writeWav ("loop.wav", tone));
    finishLoads();
    const auto loaded = layer (0).sample;
    ASSERT_NE (loaded, nullptr) << processor->getStatus();
    ASSERT_TRUE (pliven::wantsShiftBank (*loaded));
    const auto saved = stateOf (*processor);

    auto other = freshProcessor();
    restore (*other, saved);
    const auto restored = other->copyLayer (0);
    ASSERT_NE (restored.sample, nullptr);
    // The restore returns before the bank is built, yet the saved block already matches, so the
    // bank never becomes part of the state.
    EXPECT_FALSE (restored.sample->shiftBank.complete());
    EXPECT_TRUE (sameBytes (stateOf (*other), saved)) << "before the bank";

    // Polls for up to 120 seconds, running serviceNonRealtime every 5 ms, until the bank is
    // complete.
    const auto until = juce::Time::getMillisecondCounter() + 120000;
    while (! restored.sample->shiftBank.complete() && juce::Time::getMillisecondCounter() < until)
    {
        other->serviceNonRealtime();
        juce::Thread::sleep (5);
    }
    ASSERT_TRUE (restored.sample->shiftBank.complete());
    // Completing the bank keeps the same sample object in the layer rather than replacing it.
    EXPECT_EQ (other->copyLayer (0).sample, restored.sample);
    EXPECT_FALSE (other->undoManager.canUndo()) << "the bank is no edit of the user's";
    EXPECT_TRUE (sameBytes (stateOf (*other), saved)) << "after the bank";
}

TEST_F (StateTest, ASampleOverThirtySecondsIsSavedByItsPath)
{
    // 30.5 seconds at 8 kHz is 244000 frames, fewer than 30 seconds at 48 kHz; the file is still
    // stored by path, so the limit follows duration, not frame count.
    const auto file = writeWav ("long.wav", slottest::clickTrain (8000.0, 30.5), 8000.0);
    ASSERT_TRUE (processor->loadFileSync (0, file));
    const auto first = stateOf (*processor);
    const auto stored = storedLayer (first, 0);
    EXPECT_FALSE (stored.hasProperty ("audio"));
    EXPECT_EQ (stored["path"].toString(), file.getFullPathName());
    // Even with no embedded audio the block carries a 32-character hash for the sample.
    EXPECT_EQ (stored["hash"].toString().length(), 32);

    processor.reset();
    auto other = freshProcessor();
    restore (*other, first);
    ASSERT_NE (other->copyLayer (0).sample, nullptr); // found again on disk
    EXPECT_TRUE (sameBytes (stateOf (*other), first));

    // Without the file the layer is missing: source 1, its path, and no hash when saved again.
    other.reset();
    ASSERT_TRUE (file.deleteFile());
    auto third = freshProcessor();
    restore (*third, first);
    const auto missing = third->copyLayer (0);
    EXPECT_EQ (missing.source, 1);
    EXPECT_EQ (missing.sample, nullptr);
    EXPECT_EQ (missing.path, file.getFullPathName());
    EXPECT_EQ (third->describeLayer (0), "Missing: long.wav");
    const auto resaved = storedLayer (stateOf (*third), 0);
    EXPECT_EQ (resaved["path"].toString(), file.getFullPathName());
    EXPECT_FALSE (resaved.hasProperty ("hash"));
    EXPECT_FALSE (resaved.hasProperty ("audio"));
    // Source 1 with no sample still saves its path, so a later restore that finds the file again
    // can load it.
    EXPECT_EQ ((int) resaved["source"], 1);
}

TEST_F (StateTest, AMissingSampleWithoutAPathIsNamedAfterTheLayer)
{
    // A builtin of -1 marks a layer that holds no built-in sound; the hash alone cannot bring the
    // sample back.
    juce::ValueTree layerTree ("LAYER", { { "source", 1 }, { "builtin", -1 }, { "name", "kick" }, { "hash", "00112233445566778899aabbccddeeff" } });
    restore (*processor, blockOf (stateRoot (3, { juce::ValueTree ("PROGRAM", {}, { layerTree }) })));
    EXPECT_EQ (layer (0).source, 1);
    // With no path stored, the layer's name stands in as its path, so the missing layer is
    // described by that name.
    EXPECT_EQ (layer (0).path, "kick");
    EXPECT_EQ (processor->describeLayer (0), "Missing: kick");
}

// One restore case: a stored rate, region and slices text, and the region and slices expected
// after scaling to the sample.
struct ScaleCase
{
    const char* label;
    juce::var rate;           // stored "rate"; void = absent
    double start, end;
    // Comma-separated frame positions, as the slices property is stored.
    const char* slices;
    int wantStart, wantEnd;
    std::vector<int> wantSlices;
};

// Runs the same restore once for each ScaleCase listed below.
class RegionScaling : public StateTest, public ::testing::WithParamInterface<ScaleCase>
{
};

// Positions are scaled by the sample's rate of 48000 over the stored rate, then clamped to the
// sample's frames.
TEST_P (RegionScaling, RegionsAndSlicesFollowTheRatioOfTheRates)
{
    const auto& c = GetParam();
    const int frames = 96000; // two seconds at the processor's 48 kHz
    const auto audio = slottest::clickTrain (48000.0, 2.0);
    juce::ValueTree program ("PROGRAM");
    // For the rateAbsent case the property is left out altogether rather than stored empty.
    if (! c.rate.isVoid())
        program.setProperty ("rate", c.rate, nullptr);
    // The path points nowhere, so only the embedded copy can supply the sample.
    program.appendChild (embeddedLayer (audio, 48000.0, "scale-" + juce::String (c.label), "/nowhere/loop.wav",
                                        c.start, c.end, c.slices), nullptr);
    restore (*processor, blockOf (stateRoot (3, { program })));

    const auto restored = layer (0);
    ASSERT_NE (restored.sample, nullptr);
    ASSERT_EQ (restored.sample->frames, frames);
    EXPECT_EQ (restored.start, c.wantStart);
    EXPECT_EQ (restored.end, c.wantEnd);
    EXPECT_EQ (restored.slices, c.wantSlices);
}

// Traces: 4410 times 48000 over 44100 is 4800. From 96 kHz, slice 3 becomes 1.5 and rounds to 2,
// and 96001 becomes 48001. A stored rate of 1000, NaN, infinity or none leaves positions unscaled.
// In the clamped case -50 becomes 0, 1e12 becomes 96000, 99999999 becomes 95999, -3 becomes 0, the
// empty token is skipped and the duplicate 5 is kept. NaN and -inf read as 0, and inf and 1e300 as
// 95999. A region of 1000 to 1008 spans 8 frames and widens to the whole sample, while 1000 to
// 1009 stays.
INSTANTIATE_TEST_SUITE_P (
    StateFormat, RegionScaling,
    ::testing::Values (
        // 48000 / 44100: 4410 -> 4800, 44100 -> 48000, 441 -> 480
        ScaleCase { "from44k1", juce::var (44100.0), 4410, 44100, "0,441,44100", 4800, 48000, { 0, 480, 48000 } },
        // halves away from zero: 4411 * 0.5 = 2205.5 -> 2206
        ScaleCase { "from96k", juce::var (96000.0), 4411, 96000, "3,96001", 2206, 48000, { 2, 48001 } },
        ScaleCase { "rate1000", juce::var (1000.0), 4410, 44100, "441", 4410, 44100, { 441 } },
        ScaleCase { "rateAbsent", juce::var(), 4410, 44100, "441", 4410, 44100, { 441 } },
        ScaleCase { "rateNaN", juce::var (notANumber), 4410, 44100, "441", 4410, 44100, { 441 } },
        ScaleCase { "rateInfinite", juce::var (infinity), 4410, 44100, "", 4410, 44100, {} },
        // clamps: start to frames - 1, end to frames, slices to 0..frames - 1 in stored order
        ScaleCase { "clamped", juce::var (48000.0), -50, 1.0e12, "99999999,-3,,5,5", 0, 96000, { 95999, 0, 5, 5 } },
        ScaleCase { "absurd", juce::var (48000.0), notANumber, infinity, "nan,inf,-inf,1e300", 0, 96000, { 0, 95999, 0, 95999 } },
        // a region of 8 frames or less plays the whole sample
        ScaleCase { "eightFrames", juce::var (48000.0), 1000, 1008, "", 0, 96000, {} },
        ScaleCase { "nineFrames", juce::var (48000.0), 1000, 1009, "", 1000, 1009, {} }),
    [] (const auto& info) { return std::string (info.param.label); });

// Each stored path here is something other than a regular audio file, and a restore must leave
// those layers missing without reading from them.
TEST_F (StateTest, AStoredPathIsOpenedOnlyWhenItIsARegularAudioFile)
{
    const auto fifo = folder.getChildFile ("pipe.wav");
    // Opening a FIFO for reading blocks until a writer opens it, so a restore that tried to open
    // this one would hang.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto text = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    const auto folderWav = folder.getChildFile ("folder.wav");
    ASSERT_TRUE (folderWav.createDirectory().wasOk());

    const juce::String paths[] = { fifo.getFullPathName(), "/dev/zero", "/dev/urandom", text.getFullPathName(),
                                   folderWav.getFullPathName(), "relative/loop.wav", "" };
    juce::ValueTree program ("PROGRAM");
    for (int slot = 0; slot < 5; ++slot)
        program.appendChild (juce::ValueTree ("LAYER", { { "source", 1 }, { "builtin", -1 }, { "name", "x" }, { "path", paths[slot] } }), nullptr);
    const auto block = blockOf (stateRoot (3, { program }));

    // The restore runs on its own thread, and this thread waits up to 500 times 10 ms, about five
    // seconds, for it to finish.
    std::atomic<bool> done { false };
    std::thread restoring ([&] { restore (*processor, block); done = true; });
    for (int i = 0; i < 500 && ! done; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    if (! done)
    {
        // Release the blocked open so the test can end, then fail.
        const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY);
        if (fd >= 0)
            ::close (fd);
    }
    restoring.join();
    ASSERT_TRUE (done.load());

    for (int slot = 0; slot < 5; ++slot)
    {
        EXPECT_EQ (layer (slot).sample, nullptr) << slot;
        EXPECT_EQ (layer (slot).source, 1) << slot;
        // Each layer keeps its stored path, so it reports as missing rather than empty.
        EXPECT_EQ (layer (slot).path, paths[slot]) << slot;
    }
}

TEST_F (StateTest, ACompressedCopyWhoseHeaderClaimsMoreThanThirtySecondsIsNotDecoded)
{
    const auto audio = slottest::clickTrain (48000.0, 1.0);
    // A real one-second encoding that the plausibility check accepts, used as the base for the
    // patched headers below.
    auto flac = pliven::encodeFlac (audio, 48000.0);
    ASSERT_TRUE (pliven::plausibleCompressedCopy (flac));

    // STREAMINFO's 36-bit frame count: 30 s is the most a copy holds.
    const auto withFrames = [&flac] (uint64_t frames)
    {
        juce::MemoryBlock patched (flac);
        auto* info = static_cast<uint8_t*> (patched.getData()) + 8;
        // The high nibble of byte 13 belongs to the preceding field, so only its low nibble takes
        // the top four bits of the count.
        info[13] = (uint8_t) ((info[13] & 0xf0) | ((frames >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            info[14 + i] = (uint8_t) (frames >> (24 - 8 * i));
        return patched;
    };
    // Exactly 30 seconds at 48 kHz, 1440000 frames, is accepted; two frames more are refused, and
    // so is a count of zero.
    EXPECT_TRUE (pliven::plausibleCompressedCopy (withFrames (48000 * 30)));
    EXPECT_FALSE (pliven::plausibleCompressedCopy (withFrames (48000 * 30 + 2)));
    EXPECT_FALSE (pliven::plausibleCompressedCopy (withFrames (0)));
    // A block that begins like a WAV header is refused, so only compressed copies pass the check.
    EXPECT_FALSE (pliven::plausibleCompressedCopy (juce::MemoryBlock ("RIFF0000WAVEfmt 0000000000000000000000000000", 44)));

    auto layerTree = embeddedLayer (audio, 48000.0, "liar", "/nowhere/liar.wav", 0, 48000, "");
    // A header that claims 100000 seconds: the restore must reject it without decoding, within two
    // seconds, and keep the layer's path.
    layerTree.setProperty ("audio", juce::var (withFrames (48000ull * 100000)), nullptr);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    restore (*processor, blockOf (stateRoot (3, { juce::ValueTree ("PROGRAM", {}, { layerTree }) })));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
    EXPECT_EQ (layer (0).sample, nullptr);
    EXPECT_EQ (layer (0).path, "/nowhere/liar.wav");
}

//==============================================================================
// Hostile blocks

class HostileState : public StateTest
{
protected:
    void SetUp() override
    {
        // Each hostile test starts from a filled model with the status "before", saved once, so
        // any change other than the status is caught.
        StateTest::SetUp();
        fillModel();
        processor->setStatus ("before");
        before = stateOf (*processor);
    }

    // A rejected block sets the given status and leaves the saved bytes exactly as they were
    // before.
    void expectRejected (const juce::MemoryBlock& block, const juce::String& status)
    {
        restore (*processor, block);
        EXPECT_EQ (processor->getStatus(), status);
        EXPECT_TRUE (sameBytes (stateOf (*processor), before));
    }

    juce::MemoryBlock before;
};

TEST_F (HostileState, EmptyNullAndOversizedBlocksAreInvalid)
{
    // A null pointer with a positive size must be refused without being read.
    processor->setStateInformation (nullptr, 10);
    EXPECT_EQ (processor->getStatus(), "Invalid PLIVEN state.");
    // Every rejection overwrites the status, so it is reset before each one to show that this
    // particular block set it.
    processor->setStatus ("before");
    expectRejected ({}, "Invalid PLIVEN state.");
    processor->setStatus ("before");
    const char byte = 0;
    // A negative size is refused without reading the byte.
    processor->setStateInformation (&byte, -5);
    EXPECT_EQ (processor->getStatus(), "Invalid PLIVEN state.");
    processor->setStatus ("before");
    // The claimed size is far beyond the real block, so it has to be refused on size alone, before
    // anything is read.
    processor->setStateInformation (before.getData(), 0x10000001); // refused before it is read
    EXPECT_EQ (processor->getStatus(), "Invalid PLIVEN state.");
    EXPECT_TRUE (sameBytes (stateOf (*processor), before));
}

TEST_F (HostileState, UnreadableBytesWrongRootsAndTruncatedTreesAreUnknown)
{
    juce::Random random (7);
    for (int size : { 1, 3, 64, 4096 })
    {
        // Random bytes of several lengths, seeded with 7 so each run sees the same ones.
        juce::MemoryBlock noise ((size_t) size);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        noise[0] = 0x01; // not a plausible type name either
        processor->setStatus ("before");
        expectRejected (noise, "Unknown state.");
    }

    processor->setStatus ("before");
    // A readable tree whose root is not the state's root type is still unknown.
    expectRejected (blockOf (juce::ValueTree ("PROGRAM")), "Unknown state.");

    // Cuts at 5 bytes, a third, a half and one byte short of the whole block.
    for (size_t cut : { (size_t) 5, before.getSize() / 3, before.getSize() / 2, before.getSize() - 1 })
    {
        processor->setStatus ("before");
        expectRejected (juce::MemoryBlock (before.getData(), cut), "Unknown state.");
    }

    // A count that claims more than the block holds.
    juce::MemoryOutputStream hostile;
    hostile.writeString ("PLIVEN_STATE");
    hostile.writeCompressedInt (0);
    hostile.writeCompressedInt (0x7fffffff);
    processor->setStatus ("before");
    expectRejected (hostile.getMemoryBlock(), "Unknown state.");
}

TEST_F (StateTest, AStateWithoutVersionOrAnOldVersionStartsFromInit)
{
    // No version, 0, 1, a negative, a text, NaN and -infinity are all taken as an old session.
    for (const juce::var& version : { juce::var(), juce::var (0), juce::var (1), juce::var (-7), juce::var ("abc"), juce::var (notANumber), juce::var (-infinity) })
    {
        processor->setParamValue ("swing", 0.4f);
        auto root = stateRoot (3, { juce::ValueTree ("PARAMS", {}, { juce::ValueTree ("PARAM", { { "id", "swing" }, { "value", 0.1 } }) }) });
        if (version.isVoid())
            root.removeProperty ("version", nullptr);
        else
            root.setProperty ("version", version, nullptr);
        restore (*processor, blockOf (root));
        EXPECT_EQ (processor->getStatus(), "Old PLIVEN instrument session: started from INIT.") << version.toString();
        // The stored swing of 0.1 is ignored; the processor starts from INIT instead.
        EXPECT_EQ (processor->getParamValue ("swing"), 0.0f) << version.toString(); // INIT, not the stored 0.1
        EXPECT_EQ (processor->getPresetName(), "INIT");
    }
}

TEST_F (StateTest, APresetWithoutNameIsRestoredAndTheStoredFieldsAreTaken)
{
    // A version 3 block with no preset property restores under the name "Restored".
    restore (*processor, blockOf (stateRoot (3)));
    EXPECT_EQ (processor->getPresetName(), "Restored");

    auto root = stateRoot (3);
    root.setProperty ("preset", "Mine", nullptr);
    root.setProperty ("userPreset", true, nullptr);
    // 1e300 saturates to the largest 32-bit integer when the state is saved again.
    root.setProperty ("factory", 1.0e300, nullptr);
    processor->setStatus ("kept");
    restore (*processor, blockOf (root));
    EXPECT_EQ (processor->getPresetName(), "Mine");
    EXPECT_EQ (processor->getStatus(), "kept"); // a successful restore says nothing
    const auto saved = treeOf (stateOf (*processor));
    EXPECT_TRUE ((bool) saved["userPreset"]);
    EXPECT_EQ ((int) saved["factory"], std::numeric_limits<int32_t>::max());
}

// A version 3 block without PROGRAM replaces only the parameters it names and keeps the rest of
// the model.
TEST_F (StateTest, AVersionThreeStateWithoutProgramKeepsTheModel)
{
    fillModel();
    const auto program = processor->writeProgram (false);
    restore (*processor, blockOf (stateRoot (3, { juce::ValueTree ("PARAMS", {}, { juce::ValueTree ("PARAM", { { "id", "swing" }, { "value", 0.5 } }) }) })));
    EXPECT_TRUE (processor->writeProgram (false).isEquivalentTo (program));
    EXPECT_EQ (processor->getParamValue ("swing"), 0.5f);
    EXPECT_FLOAT_EQ (processor->getParamValue ("l2level"), -12.5f); // not in the block: kept
}

struct ParamCase
{
    const char* id;
    // A value of 1e300 or infinity clamps to the parameter's limit, and NaN, a text or no value
    // gives the default.
    juce::var value; // void: the entry has no value
    float want;
};

TEST_F (StateTest, StoredParameterValuesAreMadeFiniteAndKeptInRange)
{
    const ParamCase cases[] = {
        { "swing", juce::var (notANumber), 0.0f },          // NaN: the default
        { "mix", juce::var (-infinity), 0.0f },           // -infinity: the lower limit
        { "l1level", juce::var (infinity), 12.0f },       // +infinity: the upper limit
        { "l2level", juce::var (1.0e300), 12.0f },
        { "l3level", juce::var (-1.0e300), -60.0f },
        { "output", juce::var ("notANumber"), 0.0f },
        { "seed", juce::var (5000.0), 999.0f },
        { "width", juce::var(), 0.6f },              // no value: the default
        { "rollPitch", juce::var (3.4), 3.0f },      // snapped by the parameter
    };
    juce::ValueTree params ("PARAMS");
    for (const auto& c : cases)
    {
        // Setting each to 0.3 first means a value left unchanged by the restore would show as 0.3.
        processor->setParamValue (c.id, 0.3f);
        juce::ValueTree entry ("PARAM", { { "id", c.id } });
        if (! c.value.isVoid())
            entry.setProperty ("value", c.value, nullptr);
        params.appendChild (entry, nullptr);
    }
    // An entry for a parameter that does not exist is skipped without disturbing the others.
    params.appendChild (juce::ValueTree ("PARAM", { { "id", "noSuchParameter" }, { "value", 1.0 } }), nullptr);
    restore (*processor, blockOf (stateRoot (3, { params })));

    for (const auto& c : cases)
    {
        const float value = processor->getParamValue (c.id);
        EXPECT_TRUE (std::isfinite (value)) << c.id;
        EXPECT_FLOAT_EQ (value, c.want) << c.id;
    }
}

TEST_F (StateTest, ARestoreGivesTheHostBackEverySavedValueAsTheHostSawIt)
{
    // A host may leave a switch or a choice between its steps (0.8 on a switch reads as on, as
    // the 1 that was saved does). The restore must still hand back exactly what was saved.
    const auto saved = stateOf (*processor);
    std::map<juce::String, float> before;
    // Each parameter is moved by 0.2 toward the middle of its normalised range, so it stays within
    // 0 to 1 while differing from the saved value.
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            before[ranged->getParameterID()] = ranged->getValue();
            ranged->setValueNotifyingHost (ranged->getValue() < 0.5f ? ranged->getValue() + 0.2f : ranged->getValue() - 0.2f);
        }

    restore (*processor, saved);
    for (auto* p : processor->getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            // The restore must hand back each normalised value within 1e-6 of the one saved.
            EXPECT_NEAR (ranged->getValue(), before[ranged->getParameterID()], 1.0e-6f) << ranged->getParameterID();
        }
    }
}

//==============================================================================
// The reader's clamps, through a whole restore

TEST_F (StateTest, EveryNumberOfTheProgramIsClampedOrDefaulted)
{
    // Steps, traced: length 40 becomes 16, ratchet 0 becomes 1, velocity 0 becomes 0.05 and pitch
    // -30 becomes -24; then length 0 becomes 1, ratchet 9 becomes 4, velocity 2 becomes 1 and
    // pitch 30 becomes 24. "1" alone is a single field, and ":::nan:" and "inf" must come back
    // finite.
    juce::String steps = "1:40:0:0:-30,1:0:9:2:30,1,:::nan:,1:3:2:inf:5";
    // stepsPerBar 1e300 becomes 32 and length -infinity becomes 1.
    juce::ValueTree program ("PROGRAM", { { "stepsPerBar", 1.0e300 }, { "length", -infinity } });
    // Source 7 becomes 2, a NaN builtin becomes -1, sliceMode -3 becomes 0, a NaN sliceSense
    // becomes 0.6 and root 1e300 becomes the largest 32-bit integer.
    program.appendChild (juce::ValueTree ("LAYER", { { "source", 7 }, { "builtin", notANumber }, { "name", "t" }, { "bars", infinity },
                                                     { "root", 1.0e300 }, { "sliceMode", -3 }, { "sliceSense", notANumber }, { "steps", steps } }),
                         nullptr);
    // A count of 99 becomes 16, op 99 becomes 11 and op -5 becomes 0, with every a and b finite.
    juce::ValueTree fill ("FILL", { { "count", 99 } });
    fill.appendChild (juce::ValueTree ("SEG", { { "op", 99 }, { "a", notANumber }, { "b", infinity } }), nullptr);
    fill.appendChild (juce::ValueTree ("SEG", { { "op", -5 }, { "a", 1.0e300 }, { "b", -2.5 } }), nullptr);
    program.appendChild (fill, nullptr);
    // Six rules with a count of 1 read back as a count of 4; the next test shows a count of 3 with
    // no rules reading back as 0.
    juce::ValueTree recipe ("RECIPE", { { "count", 1 } });
    for (int i = 0; i < 6; ++i)
        recipe.appendChild (juce::ValueTree ("RULE", { { "semis", 1.0e300 }, { "prob", notANumber }, { "level", infinity }, { "reverse", true } }), nullptr);
    program.appendChild (recipe, nullptr);
    // Length 10000 becomes 4096, and 1102 valid notes are cut to 1024. The first note's pitch 200
    // becomes 128 and its velocity 0 becomes 0.01; the checks then expect the pitch -4 note,
    // raised to 0, right after it.
    juce::ValueTree clip ("CLIP", { { "length", 10000.0 }, { "name", "c" } });
    clip.appendChild (juce::ValueTree ("NOTE", { { "beat", 1.0 }, { "duration", 0.5 }, { "pitch", 200 }, { "velocity", 0.0 } }), nullptr);
    clip.appendChild (juce::ValueTree ("NOTE", { { "beat", notANumber }, { "duration", 0.5 }, { "pitch", 60 }, { "velocity", 0.5 } }), nullptr);
    clip.appendChild (juce::ValueTree ("NOTE", { { "beat", 2.0 }, { "duration", 0.0 }, { "pitch", 60 }, { "velocity", 0.5 } }), nullptr);
    clip.appendChild (juce::ValueTree ("NOTE", { { "beat", 2.0 }, { "duration", infinity }, { "pitch", 60 }, { "velocity", 0.5 } }), nullptr);
    clip.appendChild (juce::ValueTree ("NOTE", { { "beat", 3.0 }, { "duration", 1.0 }, { "pitch", -4 }, { "velocity", notANumber } }), nullptr);
    for (int i = 0; i < 1100; ++i)
        clip.appendChild (juce::ValueTree ("NOTE", { { "beat", 4.0 + i }, { "duration", 1.0 }, { "pitch", 60 }, { "velocity", 0.5 } }), nullptr);
    program.appendChild (clip, nullptr);
    restore (*processor, blockOf (stateRoot (3, { program })));

    EXPECT_EQ (processor->getPattern().stepsPerBar, 32);
    EXPECT_EQ (processor->getPattern().length, 1);

    const auto l = layer (0);
    EXPECT_EQ (l.source, 2);
    EXPECT_EQ (l.builtin, -1);
    EXPECT_EQ (l.sliceMode, 0);
    EXPECT_FLOAT_EQ (l.sliceSense, 0.6f);
    EXPECT_TRUE (std::isfinite (l.bars));
    EXPECT_EQ (l.root, std::numeric_limits<int32_t>::max());
    // length 40 -> 16, ratchet 0 -> 1, velocity 0 -> 0.05, pitch -30 -> -24
    EXPECT_EQ (l.steps[0].length, 16);
    EXPECT_EQ (l.steps[0].ratchet, 1);
    EXPECT_FLOAT_EQ (l.steps[0].velocity, 0.05f);
    EXPECT_EQ (l.steps[0].pitch, -24);
    EXPECT_EQ (l.steps[1].length, 1);
    EXPECT_EQ (l.steps[1].ratchet, 4);
    EXPECT_FLOAT_EQ (l.steps[1].velocity, 1.0f);
    EXPECT_EQ (l.steps[1].pitch, 24);
    // a single field: on, length 1, ratchet 1, velocity 0.05, pitch 0
    EXPECT_EQ (l.steps[2].on, 1);
    EXPECT_FLOAT_EQ (l.steps[2].velocity, 0.05f);
    EXPECT_TRUE (std::isfinite (l.steps[3].velocity));
    EXPECT_TRUE (std::isfinite (l.steps[4].velocity));
    EXPECT_EQ (l.steps[5].on, 0); // fewer than 64 entries: the rest are default steps
    EXPECT_FLOAT_EQ (l.steps[5].velocity, 0.8f);

    const auto f = processor->getFillProgram();
    EXPECT_EQ (f.count, 16);
    EXPECT_EQ (f.segments[0].op, 11);
    EXPECT_EQ (f.segments[1].op, 0);
    for (const auto& segment : f.segments)
        EXPECT_TRUE (std::isfinite (segment.a) && std::isfinite (segment.b));

    const auto r = processor->getRecipe();
    EXPECT_EQ (r.count, 4);
    for (const auto& rule : r.rules)
        EXPECT_TRUE (std::isfinite (rule.prob) && std::isfinite (rule.level) && std::isfinite (rule.tone));

    const auto c = processor->getGuideClip();
    EXPECT_EQ (c.length, 4096.0);
    ASSERT_EQ (c.notes.size(), 1024u);
    EXPECT_EQ (c.notes[0].pitch, 128);
    EXPECT_FLOAT_EQ (c.notes[0].velocity, 0.01f);
    EXPECT_EQ (c.notes[1].pitch, 0);
    EXPECT_TRUE (std::isfinite (c.notes[1].velocity));

    // The engine renders the absurd model to finite audio.
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}

TEST_F (StateTest, ClipLengthsAndRecipesAtTheirLimits)
{
    const auto clipLength = [this] (double stored)
    {
        restore (*processor, blockOf (stateRoot (3, { juce::ValueTree ("PROGRAM", {}, { juce::ValueTree ("CLIP", { { "length", stored } }) }) })));
        return processor->getGuideClip().length;
    };
    // The clip length is held between 0.25 and 4096, and NaN gives 4.
    EXPECT_EQ (clipLength (0.1), 0.25);
    EXPECT_EQ (clipLength (10000.0), 4096.0);
    EXPECT_EQ (clipLength (notANumber), 4.0);
    EXPECT_EQ (clipLength (-infinity), 0.25);

    restore (*processor, blockOf (stateRoot (3, { juce::ValueTree ("PROGRAM", {}, { juce::ValueTree ("RECIPE", { { "count", 3 } }) }) })));
    EXPECT_EQ (processor->getRecipe().count, 0);
}

// A text field that holds a number reads as its digits; one that holds a NaN or an infinity
// reads as no text (the framework's own conversion of those is undefined).
TEST_F (StateTest, TextFieldsHoldingNumbersReadAsTextsAndNonFiniteOnesAsNone)
{
    juce::ValueTree program ("PROGRAM");
    // A number in a text field reads as its digits, so name 5 becomes "5"; NaN steps read as no
    // text, which leaves every step off.
    program.appendChild (juce::ValueTree ("LAYER", { { "source", 2 }, { "name", 5 }, { "steps", notANumber } }), nullptr);
    program.appendChild (juce::ValueTree ("LAYER", { { "source", 1 }, { "name", infinity }, { "hash", notANumber },
                                                     { "path", -infinity }, { "slices", notANumber } }), nullptr);
    program.appendChild (juce::ValueTree ("LANE", { { "steps", infinity } }), nullptr);
    program.appendChild (juce::ValueTree ("CLIP", { { "name", notANumber } }), nullptr);
    auto root = stateRoot (3, { program, juce::ValueTree ("PARAMS", {}, { juce::ValueTree ("PARAM", { { "id", notANumber }, { "value", 1.0 } }) }) });
    root.setProperty ("preset", notANumber, nullptr);
    restore (*processor, blockOf (root));

    EXPECT_EQ (layer (0).name, "5");
    EXPECT_EQ (layer (1).name, "");
    // The first three slots all end up with every step off, whatever their steps field held.
    for (int slot = 0; slot < 3; ++slot)
        for (const auto& step : layer (slot).steps)
            EXPECT_EQ (step.on, 0) << slot;
    EXPECT_EQ (processor->getGuideClip().name, "");
    // A NaN preset name reads as no text, and the PARAM whose id is NaN is ignored.
    EXPECT_EQ (processor->getPresetName(), "");
}

TEST_F (InstrumentProcessorTest, ATrackLayerOpensEmptyInTheInstrument)
{
    juce::ValueTree program ("PROGRAM");
    // In the instrument a stored track layer, source 2, opens as source 0 while its steps are
    // kept.
    program.appendChild (juce::ValueTree ("LAYER", { { "source", 2 }, { "name", "TRACK" }, { "steps", "1" } }), nullptr);
    restore (*processor, blockOf (stateRoot (3, { program })));
    EXPECT_EQ (layer (0).source, 0);
    EXPECT_EQ (layer (0).steps[0].on, 1);
}

//==============================================================================
// Version 2

class Version2 : public StateTest
{
protected:
    // Builds a version 2 PARAMS tree from id and value pairs, one PARAM entry per pair.
    juce::ValueTree params (std::initializer_list<std::pair<const char*, juce::var>> values)
    {
        juce::ValueTree tree ("PARAMS");
        for (const auto& [id, value] : values)
            tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
        return tree;
    }

    // A version 2 LANE with the fields that are mapped onto a layer's parameters.
    static juce::ValueTree lane (bool on, int semis, double level, double pan, double tone, double decay, int trigger,
                                 bool reverse, bool tape, const char* steps = "1,0,1")
    {
        return juce::ValueTree ("LANE", { { "steps", steps }, { "on", on }, { "semis", semis }, { "level", level }, { "pan", pan },
                                          { "tone", tone }, { "decay", decay }, { "trigger", trigger }, { "reverse", reverse },
                                          { "tape", tape } });
    }
};

// In version 2, mode 0 keeps the lanes as layers: the first and third become tracks, and the off
// lane, with steps "0,1", becomes an empty layer that keeps its steps.
TEST_F (Version2, ModeZeroLanesBecomeTrackLayers)
{
    processor->setParamValue ("width", 0.9f);
    juce::ValueTree program ("PROGRAM");
    program.appendChild (lane (true, 7, 0.5, -0.25, 1.5, 0.6, 0, true, true), nullptr);
    program.appendChild (juce::ValueTree ("FILL"), nullptr); // not a lane: skipped when counting
    program.appendChild (lane (false, -3, 0.001, 0.0, 1.0, 0.3, 2, false, false, "0,1"), nullptr);
    program.appendChild (lane (true, 0, notANumber, infinity, notANumber, infinity, 99, false, false), nullptr);
    auto root = stateRoot (2, { params ({ { "mode", 0.0 }, { "depth", 0.5 }, { "swing", 0.2 }, { "keyRoot", 3.0 } }), program });
    root.setProperty ("preset", "Old one", nullptr);
    restore (*processor, blockOf (root));

    EXPECT_EQ (processor->getPresetName(), "Old one");
    // A version 2 block with a preset name restores as a user preset.
    EXPECT_TRUE ((bool) treeOf (stateOf (*processor))["userPreset"]);
    EXPECT_FLOAT_EQ (processor->getParamValue ("swing"), 0.2f);
    EXPECT_EQ (processor->getParamValue ("keyRoot"), 3.0f);
    EXPECT_FLOAT_EQ (processor->getParamValue ("width"), 0.6f); // not stored: INIT's value
    EXPECT_EQ (processor->getParamValue ("mode"), 0.0f);

    EXPECT_EQ (layer (0).source, 2);
    EXPECT_EQ (layer (0).name, "TRACK");
    EXPECT_EQ (layer (0).steps[0].on, 1);
    EXPECT_EQ (layer (1).source, 0);
    EXPECT_EQ (layer (1).steps[1].on, 1);
    EXPECT_EQ (layer (2).source, 2);

    EXPECT_EQ (processor->getParamValue ("l1on"), 1.0f);
    EXPECT_EQ (processor->getParamValue ("l1pitch"), 7.0f);
    // A lane level of 0.5 maps to about 20 log10 of 0.25, near -12 dB; tone 1.5 reads as 0.5,
    // decay 0.6 sets the length, and trigger 0 becomes trigger 3.
    EXPECT_NEAR (processor->getParamValue ("l1level"), 20.0 * std::log10 (0.25), 0.06);
    EXPECT_FLOAT_EQ (processor->getParamValue ("l1pan"), -0.25f);
    EXPECT_FLOAT_EQ (processor->getParamValue ("l1tone"), 0.5f);
    EXPECT_FLOAT_EQ (processor->getParamValue ("l1length"), 0.6f);
    EXPECT_EQ (processor->getParamValue ("l1trig"), 3.0f);
    EXPECT_EQ (processor->getParamValue ("l1reverse"), 1.0f);
    // Setting both reverse and tape sets l1reverse and l1warp, and the play mode reads as 3.
    EXPECT_EQ (processor->getParamValue ("l1warp"), 1.0f);
    EXPECT_EQ (processor->getParamValue ("l1play"), 3.0f);
    EXPECT_EQ (processor->getParamValue ("l2on"), 0.0f);
    EXPECT_NEAR (processor->getParamValue ("l2level"), -40.0f, 0.06); // 0.0005 is held at 0.01
    EXPECT_EQ (processor->getParamValue ("l2trig"), 4.0f);
    EXPECT_EQ (processor->getParamValue ("l3trig"), 4.0f);            // 99 clamped to 2
    // The third lane's non-finite level, pan, tone and decay all come back finite.
    for (const char* id : { "l3level", "l3pan", "l3tone", "l3length" })
        EXPECT_TRUE (std::isfinite (processor->getParamValue (id))) << id;
}

TEST_F (Version2, ModeOneMakesLayerOneTheTrack)
{
    // In version 2, mode 1 makes layer 0 the track: mix 0.3 sets dry to 0.7 and mix to 1, mChop
    // selects play mode 2, and octave -1 gives pitch -12.
    restore (*processor, blockOf (stateRoot (2, { params ({ { "mode", 1.0 }, { "mix", 0.3 }, { "mChop", 1.0 }, { "octave", -1.0 }, { "mSource", 2.5 } }),
                                                   juce::ValueTree ("PROGRAM") })));
    EXPECT_EQ (layer (0).source, 2);
    EXPECT_EQ (processor->getParamValue ("l1on"), 1.0f);
    EXPECT_NEAR (processor->getParamValue ("l1level"), -4.4f, 1.0e-4);
    EXPECT_NEAR (processor->getParamValue ("dry"), 0.7f, 1.0e-6);
    EXPECT_EQ (processor->getParamValue ("mix"), 1.0f);
    EXPECT_EQ (processor->getParamValue ("l1trig"), 1.0f);    // mRhythm absent: 1
    EXPECT_EQ (processor->getParamValue ("l1play"), 2.0f);    // chop
    EXPECT_EQ (processor->getParamValue ("l1notes"), 1.0f);
    EXPECT_FLOAT_EQ (processor->getParamValue ("l1attack"), 3.0f);
    EXPECT_FLOAT_EQ (processor->getParamValue ("l1release"), 40.0f);
    EXPECT_FLOAT_EQ (processor->getParamValue ("l1glide"), 15.0f);
    EXPECT_EQ (processor->getParamValue ("l1pitch"), -12.0f);
    EXPECT_EQ (processor->getParamValue ("guide"), 3.0f);     // 2.5 rounds to 2 (halves to even) -> Clip
    EXPECT_EQ (processor->getParamValue ("mode"), 0.0f);
    // A block with no preset property is named "Restored" here too.
    EXPECT_EQ (processor->getPresetName(), "Restored");
}

TEST_F (Version2, ModesTwoAndThreeSelectThePages)
{
    // Old mode 2 opens page 1 and mode 3 page 2, while 7 and NaN fall back to page 0; none of them
    // creates a track.
    for (const auto& [oldMode, page] : { std::pair { 2.0, 1.0f }, std::pair { 3.0, 2.0f }, std::pair { 7.0, 0.0f }, std::pair { notANumber, 0.0f } })
    {
        restore (*processor, blockOf (stateRoot (2, { params ({ { "mode", oldMode } }) })));
        EXPECT_EQ (processor->getParamValue ("mode"), page) << oldMode;
        EXPECT_EQ (layer (0).source, 0) << oldMode;
    }
}

TEST_F (InstrumentProcessorTest, VersionTwoModeOneKeepsLayersInTheInstrument)
{
    // The instrument does not turn layer 0 into a track for an old mode 1, and l1level is not
    // given the track's -4.4.
    juce::ValueTree params ("PARAMS");
    params.appendChild (juce::ValueTree ("PARAM", { { "id", "mode" }, { "value", 1.0 } }), nullptr);
    restore (*processor, blockOf (stateRoot (2, { params, juce::ValueTree ("PROGRAM") })));
    EXPECT_EQ (layer (0).source, 0);
    EXPECT_NE (processor->getParamValue ("l1level"), -4.4f);
}

TEST (LegacyParam, FirstMatchingEntryOrTheFallback)
{
    juce::ValueTree params ("PARAMS");
    params.appendChild (juce::ValueTree ("PARAM", { { "id", "a" }, { "value", 2.5 } }), nullptr);
    params.appendChild (juce::ValueTree ("PARAM", { { "id", "a" }, { "value", 9.0 } }), nullptr);
    params.appendChild (juce::ValueTree ("PARAM", { { "id", "b" } }), nullptr);
    params.appendChild (juce::ValueTree ("PARAM", { { "id", "c" }, { "value", notANumber } }), nullptr);
    params.appendChild (juce::ValueTree ("PARAM", { { "id", "d" }, { "value", 1.0e300 } }), nullptr);
    // Only the first entry with a matching id counts, so the later 9.0 is ignored.
    EXPECT_EQ (PlivenProcessor::legacyParam (params, "a", 0.0f), 2.5f);
    // A matching entry with no value, or with a NaN value, gives the fallback.
    EXPECT_EQ (PlivenProcessor::legacyParam (params, "b", 4.0f), 4.0f);
    EXPECT_EQ (PlivenProcessor::legacyParam (params, "c", 4.0f), 4.0f);
    // 1e300 saturates to the largest float rather than becoming infinity.
    EXPECT_EQ (PlivenProcessor::legacyParam (params, "d", 4.0f), std::numeric_limits<float>::max());
    EXPECT_EQ (PlivenProcessor::legacyParam (params, "zz", -1.0f), -1.0f);
    // An invalid tree holds no entries, so only the fallback can come back.
    EXPECT_EQ (PlivenProcessor::legacyParam ({}, "a", 3.0f), 3.0f);
}

//==============================================================================
// Undo and threads

TEST_F (StateTest, ARestoreClearsTheUndoHistory)
{
    // A true final argument records the edit for undo, as the assertion below confirms.
    processor->editLayer (0, [] (PlivenProcessor::Layer& l) { l.steps[0].on = 1; }, true);
    ASSERT_TRUE (processor->undoManager.canUndo());
    restore (*processor, stateOf (*processor));
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (StateTest, AStateSavedOnAnotherThreadIsTheSameBlock)
{
    fillModel();
    const auto here = stateOf (*processor);
    juce::MemoryBlock there;
    // The same model saved from a thread other than this one must give identical bytes.
    std::thread ([&] { processor->getStateInformation (there); }).join();
    EXPECT_TRUE (sameBytes (here, there));
}

TEST_F (StateTest, ARestoreOnAnotherThreadNeverLetsAnOpenEditRecordTheOldModel)
{
    fillModel();
    // This block has layer 1's step 9 off; the undoable edit below turns it on, after the save.
    const auto saved = stateOf (*processor);
    processor->editLayer (1, [] (PlivenProcessor::Layer& l) { l.steps[9].on = 1; }, true);
    ASSERT_TRUE (processor->undoManager.canUndo());

    // An edit is opened before the restore and closed after it, so the transaction spans the
    // restore and must not record the model that was there before.
    processor->beginEdit();
    std::thread ([&] { restore (*processor, saved); }).join();
    processor->editLayer (2, [] (PlivenProcessor::Layer& l) { l.steps[1].on = 1; }, false);
    processor->endEdit ("Pattern", false);

    // The history is gone and no step from before the restore can bring the old model back.
    processor->serviceNonRealtime();
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_EQ (layer (1).steps[9].on, 0);
}

TEST_F (StateTest, RestoresOnAHostThreadWhileTheMessageThreadEditsAndUndoes)
{
    // Two states the host thread switches between, while this thread edits, undoes, saves and
    // runs the service routine. Every model seen is whole, and the history is empty at the end.
    fillModel();
    // State a has pattern length 48 and state b length 32, so any other length seen would mean a
    // model that was only partly restored.
    const auto a = stateOf (*processor);
    processor->editPattern ([] (pliven::Pattern& pattern, std::array<PlivenProcessor::Layer, 5>&, pliven::FillProgram&) { pattern = { 16, 32 }; }, false);
    const auto b = stateOf (*processor);

    std::atomic<bool> stop { false };
    std::thread host ([&]
                      {
                          for (int i = 0; ! stop; ++i)
                          {
                              restore (*processor, i % 2 == 0 ? a : b);
                              juce::MemoryBlock saved;
                              processor->getStateInformation (saved);
                          }
                      });
    for (int i = 0; i < 300; ++i)
    {
        // Each pass flips one step on one of slots 0 to 3 as an undoable edit, then sometimes
        // undoes or redoes while the host thread keeps restoring.
        processor->editLayer (i % 4, [i] (PlivenProcessor::Layer& l) { l.steps[(size_t) (i % 64)].on ^= 1; }, true);
        if (i % 3 == 0)
            processor->undoStep();
        if (i % 7 == 0)
            processor->redoStep();
        processor->serviceNonRealtime();
        const auto pattern = processor->getPattern();
        EXPECT_TRUE (pattern.length == 48 || pattern.length == 32) << pattern.length;
    }
    stop = true;
    host.join();

    // A final restore of a after both threads stop must leave no history and save exactly a's
    // bytes.
    restore (*processor, a);
    processor->serviceNonRealtime();
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_TRUE (sameBytes (stateOf (*processor), a));
}

TEST_F (StateTest, AFileLoadStartedBeforeARestoreOnAnotherThreadNeverLands)
{
    const auto saved = stateOf (*processor); // slot 0 empty
    // The three-second load is still in flight when the restore runs, so its result arrives after
    // the model has been replaced.
    processor->loadFile (0, writeWav ("late.wav", slottest::clickTrain (48000.0, 3.0)));
    std::thread ([&] { restore (*processor, saved); }).join();
    // Once finishLoads returns, slot 0 is as the restored block left it: empty, not loading, and
    // saving the same bytes.
    finishLoads();
    EXPECT_EQ (layer (0).sample, nullptr);
    EXPECT_EQ (layer (0).source, 0);
    EXPECT_FALSE (layer (0).loading);
    EXPECT_TRUE (sameBytes (stateOf (*processor), saved));
}

TEST_F (StateTest, AnOldStateFromAnotherThreadIsRestoredByTheMessageThread)
{
    juce::ValueTree params ("PARAMS");
    params.appendChild (juce::ValueTree ("PARAM", { { "id", "mode" }, { "value", 3.0 } }), nullptr);
    const auto block = blockOf (stateRoot (2, { params }));
    // A version 2 block restored off the message thread is not applied at once; it waits for the
    // timer.
    std::thread ([&] { restore (*processor, block); }).join();
    EXPECT_EQ (processor->getParamValue ("mode"), 0.0f); // not yet
    processor->timerCallback();
    // The timer applies it, and old mode 3 becomes page 2.
    EXPECT_EQ (processor->getParamValue ("mode"), 2.0f);

    // A newer block from the host replaces one still waiting.
    std::thread ([&] { restore (*processor, blockOf (stateRoot (1))); }).join();
    // This version 3 block replaces the waiting version 1 block, so the timer applies only this
    // one and the old-session status never appears.
    std::thread ([&] { restore (*processor, blockOf (stateRoot (3, { juce::ValueTree ("PARAMS", {}, { juce::ValueTree ("PARAM", { { "id", "mode" }, { "value", 1.0 } }) }) }))); }).join();
    processor->timerCallback();
    EXPECT_EQ (processor->getParamValue ("mode"), 1.0f);
    EXPECT_NE (processor->getStatus(), "Old PLIVEN instrument session: started from INIT.");
}

//==============================================================================
// The default preset

TEST_F (StateTest, TheDefaultPresetFileLivesInTheApplicationDataFolder)
{
    // The default preset file sits in a folder named for the plugin, one level below another
    // folder, all under the test's config home.
    const auto file = PlivenProcessor::defaultPresetFile();
    EXPECT_EQ (file.getFileName(), "default.pliven");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Pliven");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "Orlenby Audio");
    EXPECT_TRUE (file.isAChildOf (configHome.folder()));
}

TEST_F (StateTest, ANewInstanceStartsFromTheDefaultPresetFile)
{
    auto root = treeOf (stateOf (*processor));
    root.setProperty ("preset", "My default", nullptr);
    auto file = PlivenProcessor::defaultPresetFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    const auto block = blockOf (root);
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

    // Constructed with a first argument of 1, where the fixtures use 0, and it opens with the
    // preset stored in the default file and no undo history.
    std::unique_ptr<PlivenProcessor> started (new PlivenProcessor (1, 0));
    EXPECT_EQ (started->getPresetName(), "My default");
    EXPECT_FALSE (started->undoManager.canUndo());

    // A default file that is not a regular file is never opened.
    ASSERT_TRUE (file.deleteFile());
    // A FIFO in place of the default file would block on open, so constructing a processor must
    // skip it without reading it.
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    std::unique_ptr<PlivenProcessor> unblocked (new PlivenProcessor (1, 0));
    EXPECT_NE (unblocked->getPresetName(), "My default");
}

} // namespace stateformattest
