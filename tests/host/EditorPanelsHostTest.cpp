// The panels in the plug-in's own window, opened through the VST3 view as a DAW opens it: a
// session with four loaded layers, a guide clip and a drawn pattern, read back from the screen.
// The picture is kept as editor-pictures/host-layers.png under the build folder.

#include "HostRunner.h"
#include "PlivenProcessor.h"
#include "ScopedConfigHome.h"
#include "SmfBuilder.h"
#include "WavFiles.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace editorpanelshosttest
{

namespace
{
/** A session saved by the processor itself: a click loop on layer 1, built-in sounds on 2 to 4,
    a rising four-note guide clip, layer 2 drawing a pattern of every other sixteenth. */
juce::File writeSession (const juce::File& folder)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PlivenProcessor processor (0, 0);

    juce::AudioBuffer<float> clicks (2, 96000);
    clicks.clear();
    for (int start = 0; start < 96000; start += 12000)
        for (int i = 0; i < 400; ++i)
            for (int ch = 0; ch < 2; ++ch)
                clicks.setSample (ch, start + i, 0.9f * std::exp (-(float) i / 80.0f) * (i % 2 == 0 ? 1.0f : -1.0f));
    const auto wav = folder.getChildFile ("loop.wav");
    EXPECT_TRUE (pliventest::writeFloatWav (wav, clicks, 48000.0));
    EXPECT_TRUE (processor.loadFileSync (0, wav));
    for (int slot = 1; slot < 4; ++slot)
        processor.loadBuiltin (slot, slot * 4 - 2);

    smf::Track track;
    track.note (0, 72, 1, 48).note (96, 72, 1, 55).note (192, 72, 1, 60).note (288, 72, 1, 64).end (384);
    const auto midi = smf::file ({ track }, 96);
    const auto mid = folder.getChildFile ("guide.mid");
    mid.replaceWithData (midi.data(), midi.size());
    EXPECT_TRUE (processor.loadGuide (mid));

    processor.editPattern ([] (pliven::Pattern& pattern, auto& layers, auto&)
    {
        pattern = { 16, 16 };
        for (auto& layer : layers)
            layer.steps = {};
        for (int s = 0; s < 16; s += 2)
            layers[1].steps[(size_t) s] = { 1, 1, 1, 1.0f, 0 };
    }, false);
    processor.setParamValue ("l2trig", 2.0f);
    processor.setParamValue ("l2on", 1.0f);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto file = folder.getChildFile ("session.pliven");
    file.replaceWithData (state.getData(), state.getSize());
    return file;
}

float brightness (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getBrightness();
}
} // namespace

TEST (EditorPanelsHostTest, RowsStepsAndWaveformSitWhereTheWindowPutsThem)
{
    pliventest::ScopedConfigHome config;
    const auto session = writeSession (config.folder());
    const auto png = juce::File (PLIVEN_BUILD_DIR).getChildFile ("editor-pictures").getChildFile ("host-layers.png");
    png.getParentDirectory().createDirectory();
    png.deleteFile();
    const auto result = pliventest::runHost (PLIVEN_HOST_TOOL, { "editor", PLIVEN_EFFECT_BUNDLE, "--state-in",
                                                                 session.getFullPathName(), "--png", png.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_EQ (image.getWidth(), 1120);

    // Row 2 (y 272..342): a lit step in cell 0 and 2, nothing in cell 1 (cells of 890 / 16 pixels from x 214).
    const auto cellX = [] (int cell) { return 214 + (int) ((cell + 0.5f) * 890.0f / 16.0f); };
    for (int cell : { 0, 2, 14 })
        EXPECT_GT (image.getPixelAt (cellX (cell), 330).getBlue(), 170) << "step " << cell;
    EXPECT_LT (brightness (image, cellX (1), 330), 0.3f) << "empty cell 1";
    // Row 3 draws no steps: its cells are the empty cell colour.
    EXPECT_LT (brightness (image, cellX (2), 400), 0.3f);

    // The detail panel shows layer 1: its waveform area (window x 28..674, y 524..628) holds tall
    // bright columns where the clicks are, and only the zero line between them.
    int clickColumns = 0;
    for (int x = 28; x < 674; ++x)
    {
        int bright = 0;
        for (int y = 530; y < 620; ++y)
            bright += brightness (image, x, y) > 0.7f ? 1 : 0;
        clickColumns += bright > 10 ? 1 : 0;
    }
    EXPECT_GE (clickColumns, 8);
    EXPECT_LT (clickColumns, 60);

    // The guide strip (y 92..166) draws the clip's rising notes in the accent: the first low in
    // the lane, the last high.
    const auto noteTop = [&] (int x)
    {
        for (int y = 100; y < 162; ++y)
            if (image.getPixelAt (x, y).getBlue() > 150 && image.getPixelAt (x, y).getRed() < 150)
                return y;
        return -1;
    };
    const int first = noteTop (214 + 40), last = noteTop (214 + 3 * 221 + 40);
    ASSERT_GT (first, 0);
    ASSERT_GT (last, 0);
    EXPECT_GT (first, last + 20);
}

} // namespace editorpanelshosttest
