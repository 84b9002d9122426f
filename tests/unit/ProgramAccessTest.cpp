/*
 * Checks the processor's load, undo and program paths against real files. A helper writes a 48 kHz
 * click WAV into the scoped config folder, and loadFileSync puts it in slot 0. The tests then undo
 * and redo that load, round-trip the program through writeProgram and readProgram, and rescale
 * stored frame positions written at another rate. A last test reads a track layer with the second
 * constructor argument set to 1. Fixture members are built in declaration order, so the config
 * home and the JUCE GUI initialiser exist before the processor and outlive it.
 */
#include "PlivenProcessor.h"
#include "ScopedConfigHome.h"
#include "SampleData.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace programaccesstest
{

namespace
{

/** A two-second 48 kHz WAV of decaying clicks, so the analysis finds onsets. */
juce::File writeClickTrain (const juce::File& file)
{
    const int rate = 48000, frames = rate * 2;
    juce::AudioBuffer<float> buffer (1, frames);
    buffer.clear();
    // Hits start every rate / 4 = 12000 frames, so the eighth begins at 84000 and its 2000-frame
    // burst ends at 86000, inside the 96000-frame buffer.
    for (int hit = 0; hit < 8; ++hit)
        for (int i = 0; i < 2000; ++i)
            buffer.setSample (0, hit * rate / 4 + i, 0.8f * std::exp (-i / 300.0f) * std::sin (i * 0.3f));

    // Deleted first because a JUCE FileOutputStream opened on an existing file appends to it
    // instead of replacing it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    // The writer is destroyed when the function returns, which completes the WAV before the file
    // is handed back.
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

class ProgramAccess : public ::testing::Test
{
protected:
    pliventest::ScopedConfigHome configHome;
    juce::ScopedJuceInitialiser_GUI gui;
    // The second constructor argument is 0 here; the track test at the end passes 1 and then finds
    // a track layer read as empty.
    std::unique_ptr<PlivenProcessor> processor = std::make_unique<PlivenProcessor> (0, 0);
};
} // namespace

TEST_F (ProgramAccess, UndoOfASampleLoadEmptiesTheLayerAndRedoBringsTheSameSampleBack)
{
    // Cleared so the load is the only undoable action, which the description check and the single
    // undoStep rely on.
    processor->clearUndoHistory();
    const auto file = writeClickTrain (configHome.folder().getChildFile ("clicks.wav"));
    ASSERT_TRUE (processor->loadFileSync (0, file)) << processor->getStatus();
    // Kept so the redo can be shown to bring back this very object, not a reloaded copy.
    const auto loaded = processor->copyLayer (0).sample;
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Load sample");

    ASSERT_TRUE (processor->undoStep());
    EXPECT_EQ (processor->copyLayer (0).source, pliven::sourceEmpty);
    EXPECT_EQ (processor->copyLayer (0).sample, nullptr);

    file.deleteFile(); // redo must not need the file
    ASSERT_TRUE (processor->redoStep());
    const auto layer = processor->copyLayer (0);
    EXPECT_EQ (layer.sample, loaded);
    EXPECT_EQ (layer.end, loaded->frames);
}

TEST_F (ProgramAccess, WriteReadWriteKeepsEveryLayer)
{
    const auto file = writeClickTrain (configHome.folder().getChildFile ("loop.wav"));
    ASSERT_TRUE (processor->loadFileSync (0, file));
    processor->editLayer (0, [] (PlivenProcessor::Layer& layer)
    {
        layer.start = 4800;
        layer.end = 90000;
        layer.slices = { 4800, 24000, 48000 };
        layer.sliceMode = 5;
        layer.steps[2] = { 1, 2, 3, 0.5f, 7 };
    }, false);
    processor->setSelf (1);
    processor->editLayer (2, [] (PlivenProcessor::Layer& layer)
    {
        // A sample layer whose path does not exist: after the round trip it keeps the path text
        // but has no sample.
        layer.source = pliven::sourceSample;
        layer.name = "vanished";
        layer.path = "/no/such/folder/vanished.wav";
    }, false);

    const auto first = processor->writeProgram (false);
    const auto sample = processor->copyLayer (0).sample;
    processor->readProgram (first);
    // Writing again after the read must give an equivalent tree, so every written layer field
    // survives readProgram.
    EXPECT_TRUE (processor->writeProgram (false).isEquivalentTo (first));
    EXPECT_EQ (processor->copyLayer (0).sample, sample); // found again in the cache
    EXPECT_EQ (processor->copyLayer (0).slices, (std::vector<int32_t> { 4800, 24000, 48000 }));
    EXPECT_EQ (processor->copyLayer (2).path, "/no/such/folder/vanished.wav");
    EXPECT_EQ (processor->copyLayer (2).sample, nullptr);

    // Every slot's generation rose, so loads started before are dropped.
    const int generation = processor->getGeneration (3);
    processor->readProgram (first);
    EXPECT_EQ (processor->getGeneration (3), generation + 1);
}

TEST_F (ProgramAccess, StoredFramesAreScaledToTheCurrentRate)
{
    const auto file = writeClickTrain (configHome.folder().getChildFile ("scaled.wav"));
    ASSERT_TRUE (processor->loadFileSync (0, file));
    auto program = processor->writeProgram (false);
    // Stored at 24000, the positions come back doubled: 1000 → 2000, 20000 → 40000 and the slice
    // 5000.5 → 10001, while the trailing comma's empty token adds no slice.
    program.setProperty ("rate", 24000.0, nullptr);
    auto layer = program.getChild (0);
    layer.setProperty ("start", 1000, nullptr);
    layer.setProperty ("end", 20000, nullptr);
    layer.setProperty ("slices", "1000,5000.5,", nullptr);

    processor->readProgram (program);
    const auto read = processor->copyLayer (0);
    EXPECT_EQ (read.start, 2000);
    EXPECT_EQ (read.end, 40000);
    EXPECT_EQ (read.slices, (std::vector<int32_t> { 2000, 10001 }));

    // A missing file without a stored path is described by its name.
    juce::ValueTree missing ("PROGRAM");
    // Source 1 with a hash but no path: no sample is found, so the path falls back to the name and
    // the region stays empty with end 0.
    missing.appendChild (juce::ValueTree ("LAYER", { { "source", 1 }, { "name", "gone" }, { "hash", "abc" } }), nullptr);
    processor->readProgram (missing);
    EXPECT_EQ (processor->copyLayer (0).path, "gone");
    EXPECT_EQ (processor->copyLayer (0).source, pliven::sourceSample);
    EXPECT_EQ (processor->copyLayer (0).end, 0);
}

TEST (ProgramAccessInstrument, TheTrackItselfOpensEmpty)
{
    pliventest::ScopedConfigHome configHome;
    juce::ScopedJuceInitialiser_GUI gui;
    auto processor = std::make_unique<PlivenProcessor> (0, 1);
    juce::ValueTree program ("PROGRAM");
    program.appendChild (juce::ValueTree ("LAYER", { { "source", 2 }, { "name", "TRACK" } }), nullptr);
    // In this mode a layer with source 2 is not restored, so slot 0 reads as empty.
    processor->readProgram (program);
    EXPECT_EQ (processor->copyLayer (0).source, pliven::sourceEmpty);
}

} // namespace programaccesstest
